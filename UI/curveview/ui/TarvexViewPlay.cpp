// The curve view's playback: the commands and the play timer go to WavePlayback, which reads
// the view through the host below and draws the play line over the stored picture.
#include "curveview/ui/TarvexView.h"

#include <wx/timer.h>

#include "curveview/WavePlayback.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

using tarvex::canvas::Canvas;

class CTarvexView::PlaybackHost final : public IPlaybackView {
 public:
  explicit PlaybackHost(CTarvexView& view) : m_view(view) {}

  CurveContent PlayViewMode() const override { return m_view.m_state.Shows(); }
  bool HasPlayableWaves() const override { return m_view.m_state.HasRecordings(); }

  int BuildPlaySegments(PlaySegmentList& list) override {
    if (m_view.m_state.Kind().levels) {
      for (int slot = 0; slot < 8; ++slot) {
        if (m_view.m_state.LogCopies()[slot].StoreCount() <= 0) continue;
        if (!m_view.m_state.LogCopies()[slot].GetLogPlaySegments(m_view.m_state.Recordings(), list))
          return 0;
        return slot >= 4 ? -1 : 1;
      }
      return -1;
    }
    if (m_view.m_state.Kind().waveforms && m_view.m_state.HasRecordings())
      return m_view.m_state.Recordings()[0].left.copy.GetWavePlaySegment(m_view.m_state.Recordings(), list)
                 ? 1
                 : 0;
    return -1;
  }

  int PlayFrameBytes(unsigned channel) const override {
    const NoiseDataCore* d = m_view.m_state.PlayedChannel(channel);
    if (d == nullptr) return 1;
    return std::max(1, d->m_bytesPerSample * std::max(1, d->m_store.GetChannels()));
  }

  // What is heard is what the view shows: the segments are found on the view's copy of the
  // recording, with its deleted ranges taken out, so the frames come from that copy too. A
  // recording without a mapped copy plays from its own store.
  bool OpenPlayer(WavePlayer& player, unsigned channel, std::int64_t length, const std::string& path) override {
    return m_view.m_state.OpenPlayer(channel, player, length, path);
  }

  bool SetPlayTimer(bool on) override {
    if (!on) {
      m_view.m_playTimer->Stop();
      return true;
    }
    return m_view.m_playTimer->Start(WavePlayback::kTimerMilliseconds);
  }

  void DrawPlayPosition(unsigned channel, std::int64_t sample) override {
    if (channel >= m_view.m_state.Recordings().size()) return;
    Canvas* dc = m_view.NewDisplayBitmap();
    if (!dc) return;
    m_view.m_state.DrawPlayPosition(channel, sample, m_view.ClientBand(), *dc);
    m_view.ShowPicture();
  }

  void RefreshPlayPicture() override {
    if (m_view.NewDisplayBitmap()) m_view.ShowPicture();
  }

 private:
  CTarvexView& m_view;
};

void CTarvexView::BindPlayback() {
  m_playbackHost = std::make_unique<PlaybackHost>(*this);
  m_playback = std::make_unique<WavePlayback>(*m_playbackHost);
  m_playback->SetInitialVolume(m_state.Settings().m_volume);
  m_playTimer = std::make_unique<wxTimer>(this, WavePlayback::kTimerId);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_playback->OnTimer(); }, WavePlayback::kTimerId);

  auto command = [this](int id, void (WavePlayback::*handler)(), bool (WavePlayback::*enabled)() const) {
    Bind(wxEVT_MENU, [this, handler](wxCommandEvent&) { ((*m_playback).*handler)(); }, WxId(id));
    Bind(wxEVT_UPDATE_UI, [this, enabled](wxUpdateUIEvent& e) { e.Enable(((*m_playback).*enabled)()); },
         WxId(id));
  };
  command(ID_PLAY, &WavePlayback::OnPlay, &WavePlayback::CanPlay);
  command(ID_LOOP, &WavePlayback::OnPlayLoop, &WavePlayback::CanPlayLoop);
  command(ID_PLAY_NEXT, &WavePlayback::OnPlayNext, &WavePlayback::CanPlayNext);
  command(ID_PAUSE, &WavePlayback::OnPlayPause, &WavePlayback::CanPauseOrStop);
  command(ID_STOP, &WavePlayback::OnPlayStop, &WavePlayback::CanPauseOrStop);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnVolume(); }, WxId(ID_VOLUME));
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(m_playback->CanVolume()); },
       WxId(ID_VOLUME));
}

void CTarvexView::OnVolume() {
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!main) return;
  const int position = main->SetVolumnControlShow(m_state.Settings().m_volume);
  if (position < 0) return;  // the slider is shown now
  m_state.SetVolume(position);
  m_playback->SetVolume(m_state.Settings().m_volume);
}

void CTarvexView::EndPlayback() {
  if (m_playback) m_playback->Shutdown();
}
