/*
 * Plays a list of segments one after another. OnPlay has the view build the list,
 * StartCurrentSegment opens the player on the segment at m_playIndex, and the timer tick either
 * moves the play line or closes the segment and starts the next. m_pausePos hands a byte position
 * to the next start, with -1 for none. Positions are bytes in a recording's data, while segments
 * and the play line count samples.
 */
#include "curveview/WavePlayback.h"

#include "document/DocServices.h"
#include "foundation/StringTable.h"

#include <algorithm>

WavePlayback::WavePlayback(IPlaybackView& view) : m_view(view) {}

WavePlayback::~WavePlayback() { m_player.Destroy(); }

bool WavePlayback::InPlayMode() const {
  return KindOf(m_view.PlayViewMode()).Curves();
}

// Stays true during a pause, since pausing clears m_playing; Play is then the way to resume.
bool WavePlayback::CanPlay() const { return m_view.HasPlayableWaves() && !m_playing; }
bool WavePlayback::CanPlayLoop() const { return m_view.HasPlayableWaves() && !m_playLoop; }
bool WavePlayback::CanPlayNext() const {
  return m_view.HasPlayableWaves() && m_playing && m_segments.Size() > 1;
}
bool WavePlayback::CanPauseOrStop() const { return InPlayMode() && m_playing; }
bool WavePlayback::CanVolume() const { return m_view.HasPlayableWaves(); }

void WavePlayback::SetInitialVolume(int volume) { m_volume = std::clamp(volume, 0, 100); }

std::int64_t WavePlayback::SegmentStart(std::size_t k) const {
  const PlaySegment& s = m_segments[k];
  // Widened before multiplying, so long recordings do not overflow: sample 48000 with 4-byte
  // frames is byte 192000.
  return std::int64_t(s.start) * m_view.PlayFrameBytes(s.channel);
}

std::int64_t WavePlayback::SegmentLength(std::size_t k) const {
  const PlaySegment& s = m_segments[k];
  return std::int64_t(s.length) * m_view.PlayFrameBytes(s.channel);
}

void WavePlayback::ClearPlaySegments() {
  m_segments.Clear();
  m_paused = false;
}

void WavePlayback::CloseSegment() {
  if (m_player.IsOpen()) {
    m_player.StopBuffer();
    m_player.Close();
  }
}

void WavePlayback::OnPlay() {
  // A pause keeps the list, the index and m_pausePos, so playing resumes there without asking the
  // view for new segments.
  if (m_paused && m_playIndex < m_segments.Size()) {
    StartCurrentSegment(false);
    return;
  }
  ClearPlaySegments();
  CloseSegment();
  m_playing = false;
  m_pausePos = -1;
  m_view.SetPlayTimer(false);

  const int made = m_view.BuildPlaySegments(m_segments);
  if (made < 0) return;
  if (made == 0 || m_segments.Size() == 0) {
    m_segments.Clear();
    DocMessageBox(LoadStr(4080));
    m_playLoop = false;
    m_playing = false;
    return;
  }
  m_pausePos = 0;
  m_playIndex = 0;
  StartCurrentSegment(true);
}

void WavePlayback::OnPlayLoop() {
  // Set before OnPlay, which clears it again when no data is found or the first segment fails to
  // start. During a pause this resumes with looping turned on.
  m_playLoop = true;
  OnPlay();
}

bool WavePlayback::StartCurrentSegment(bool clearLoopOnFailure) {
  const std::size_t k = m_playIndex;
  const unsigned channel = m_segments[k].channel;
  const std::int64_t start = SegmentStart(k);
  const std::int64_t length = SegmentLength(k);
  bool ok = m_view.OpenPlayer(m_player, channel, length, m_segments[k].name) &&
            m_player.Setup(WavePlayer::AttenuationFromVolume(m_volume));
  // The stored position counts only inside this segment: with start 1000 and length 500, 1000 to
  // 1499 are taken and anything else begins at 1000.
  const std::int64_t from =
      (m_pausePos >= start && m_pausePos < start + length) ? m_pausePos : start;
  m_playPos = from;
  ok = ok && m_player.PlayBuffer(from);
  m_pausePos = -1;
  // Without the timer nothing would notice the end of the segment, so a timer that cannot start
  // counts as a failed start.
  if (ok && !m_view.SetPlayTimer(true)) {
    DocMessageBox(LoadStr(4085));
    ok = false;
  }
  if (ok) {
    m_playing = true;
    m_paused = false;
    return true;
  }
  // A segment that cannot play has been reported; the view does not stay "playing".
  CloseSegment();
  m_view.SetPlayTimer(false);
  m_playing = false;
  if (clearLoopOnFailure) m_playLoop = false;
  return false;
}

void WavePlayback::OnPlayNext() {
  if (m_segments.Size() == 0) return;
  CloseSegment();
  m_playing = false;
  // Wraps around: with 3 segments, index 2 goes to 0.
  m_playIndex = (m_playIndex + 1) % m_segments.Size();
  m_playLoop = false;
  m_pausePos = m_playPos = SegmentStart(m_playIndex);
  m_view.SetPlayTimer(false);
  StartCurrentSegment(false);
}

void WavePlayback::OnPlayPause() {
  if (!InPlayMode() || !m_playing) return;
  // Held first, so that no frame is heard after the position is taken.
  m_player.Pause();
  // Read before closing, because a player without an output reports only the position where it
  // started.
  m_pausePos = m_player.GetPlayedBytes();
  CloseSegment();
  // The timer is left running; its ticks return at once while the player is closed.
  m_playing = false;
  m_paused = true;
}

void WavePlayback::OnPlayStop() {
  if (!InPlayMode() || !m_playing) return;
  EndPlayback();
}

void WavePlayback::EndPlayback() {
  CloseSegment();
  m_playing = false;
  m_playLoop = false;
  m_pausePos = -1;
  ClearPlaySegments();
  m_view.SetPlayTimer(false);
}

void WavePlayback::Shutdown() {
  CloseSegment();
  m_view.SetPlayTimer(false);
  m_playing = false;
}

void WavePlayback::SetVolume(int volume) {
  m_volume = std::clamp(volume, 0, 100);
  // The player refuses this when nothing is set up, but m_volume is kept and the next segment
  // starts with it.
  m_player.SetVolume(WavePlayer::AttenuationFromVolume(m_volume));
}

void WavePlayback::OnTimer() {
  if (!InPlayMode() || !m_player.IsOpen()) return;
  const auto* output = m_player.Output();
  if (output && !output->IsHealthy()) {
    // The device went away during playback: say so and end, rather than retrying forever.
    DocMessageBox(LoadStr(4084) + "\n" + output->DeviceName());
    EndPlayback();
    return;
  }
  const std::int64_t p = m_player.GetPlayedBytes();
  const std::size_t k = m_playIndex;
  const std::int64_t start = SegmentStart(k);
  const std::int64_t length = SegmentLength(k);
  // The segment is over once the position leaves it or falls behind the last one drawn. With start
  // 1000 and length 500, 1499 still draws and 1500 ends it.
  if (p >= m_playPos && p >= start && p - start < length) {
    m_playPos = p;
    const unsigned channel = m_segments[k].channel;
    m_view.DrawPlayPosition(channel, p / std::max(1, m_view.PlayFrameBytes(channel)));
    return;
  }
  CloseSegment();
  m_playing = false;
  m_pausePos = -1;
  m_view.SetPlayTimer(false);
  if (k + 1 >= m_segments.Size()) {
    // Looping goes through OnPlay, which builds the list afresh, so a changed selection takes
    // effect in the next round.
    if (m_playLoop) OnPlay();
    else m_view.RefreshPlayPicture();
    return;
  }
  m_pausePos = 0;
  m_playIndex = k + 1;
  StartCurrentSegment(true);
  m_view.RefreshPlayPicture();
  const std::int64_t nextStart = SegmentStart(m_playIndex);
  // p was measured in the segment that just ended. When the next one adjoins it, p may already lie
  // there, and the line is drawn now rather than a tick later.
  if (p >= nextStart && p - nextStart < SegmentLength(m_playIndex)) {
    const unsigned channel = m_segments[m_playIndex].channel;
    m_view.DrawPlayPosition(channel, p / std::max(1, m_view.PlayFrameBytes(channel)));
  }
}
