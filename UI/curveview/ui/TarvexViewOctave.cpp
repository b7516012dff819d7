// The curve view's octave analysis: the commands of context menu 4095, the three runners and
// the workers behind the progress dialog. Each analysed segment is sent to the main frame as
// an OctResult, which opens a spectrum view for it.
#include <wx/menu.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstddef>

#include "curveview/OctAnalysis.h"
#include "curveview/ui/TarvexView.h"

#include "foundation/AppMessages.h"
#include "platform/gui/AppMessage.h"
#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "platform/sync/ModalWait.h"
#include "platform/sync/SideBySidePool.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "foundation/ExceptionText.h"

namespace {

// One menu item. The id serves both for appending the item and for binding its handler, and
// fraction is the n of a 1/n octave band, 1 being the whole octave.
struct OctCommand {
  int id;
  const char* text;
  OctKind kind;
  int fraction;
};

// Menu 4095: one popup per bandwidth, each with spectrum, time domain and waterfall.
const OctCommand kOctCommands[] = {
    {5066, "OCT频谱分析", OctKind::Spectrum, 1},      {5068, "OCT时域图", OctKind::TimeDomain, 1},
    {5069, "OCT瀑布图", OctKind::Waterfall, 1},       {5079, "1/3OCT频谱分析", OctKind::Spectrum, 3},
    {5084, "1/3OCT时域图", OctKind::TimeDomain, 3},   {32823, "1/3OCT瀑布图", OctKind::Waterfall, 3},
    {5080, "1/6OCT频谱分析", OctKind::Spectrum, 6},   {5085, "1/6OCT时域图", OctKind::TimeDomain, 6},
    {32825, "1/6OCT瀑布图", OctKind::Waterfall, 6},   {5081, "1/12OCT频谱分析", OctKind::Spectrum, 12},
    {5086, "1/12OCT时域图", OctKind::TimeDomain, 12}, {32826, "1/12OCT瀑布图", OctKind::Waterfall, 12},
    {5082, "1/24OCT频谱分析", OctKind::Spectrum, 24}, {5087, "1/24OCT时域图", OctKind::TimeDomain, 24},
    {32827, "1/24OCT瀑布图", OctKind::Waterfall, 24}, {5083, "1/48OCT频谱分析", OctKind::Spectrum, 48},
    {5088, "1/48OCT时域图", OctKind::TimeDomain, 48}, {32828, "1/48OCT瀑布图", OctKind::Waterfall, 48},
};
// Title p belongs to the rows p * 3 to p * 3 + 2 of kOctCommands, so both tables must keep the
// same bandwidth order.
const char* const kOctPopups[] = {"OCT分析", "1/3OCT分析", "1/6OCT分析", "1/12OCT分析", "1/24OCT分析", "1/48OCT分析"};

constexpr int kStrNoWavSelected = 4165;  // "无法分析，没有选中wav数据"

// String id of the progress dialog's caption. The default branch serves the waterfall, and would
// also take a kind added later without a case of its own.
int CaptionOf(OctKind kind) {
  switch (kind) {
    case OctKind::Spectrum: return 4134;
    case OctKind::TimeDomain: return 4135;
    default: return 4136;
  }
}

}  // namespace

// Binds each row of the command table to its runner. The lambda holds its own copies of kind and
// fraction, so it doesn't depend on the loop variables once this method has returned.
void CTarvexView::BindOctave() {
  for (const OctCommand& c : kOctCommands) {
    const OctKind kind = c.kind;
    const int fraction = c.fraction;
    Bind(wxEVT_MENU, [this, kind, fraction](wxCommandEvent&) {
      switch (kind) {
        case OctKind::Spectrum: RunOctSpectrum(fraction); break;
        case OctKind::TimeDomain: RunOctTimeDomain(fraction); break;
        case OctKind::Waterfall: RunOctWaterfall(fraction); break;
      }
    }, WxId(c.id));
  }
}

// Builds the six popups by position alone: p = 1, k = 2 gives row 5, the 1/3 octave waterfall. A
// row inserted or moved in the table would shift items into the wrong popup. Each popup is owned
// by the menu it is appended to.
void CTarvexView::AppendOctaveMenu(wxMenu& menu) {
  for (int p = 0; p < 6; ++p) {
    auto* popup = new wxMenu;
    for (int k = 0; k < 3; ++k) {
      const OctCommand& c = kOctCommands[p * 3 + k];
      popup->Append(WxId(c.id), wxString::FromUTF8(c.text));
    }
    menu.AppendSubMenu(popup, wxString::FromUTF8(kOctPopups[p]));
  }
}

void CTarvexView::RunOctSpectrum(int fraction) { RunOct(int(OctKind::Spectrum), fraction); }
void CTarvexView::RunOctTimeDomain(int fraction) { RunOct(int(OctKind::TimeDomain), fraction); }
void CTarvexView::RunOctWaterfall(int fraction) { RunOct(int(OctKind::Waterfall), fraction); }

// Shared body of the three runners: find the segments, plan them, compute them in parallel, then
// finish and send the results in segment order. Planning and sending stay on the calling thread;
// only RunOctWorker runs side by side.
void CTarvexView::RunOct(int kindNumber, int fraction) {
  const OctKind kind = static_cast<OctKind>(kindNumber);
  try {
    // 1. The segments of the selection.
    std::vector<OctSegment> segments;
    // An error is reported and ends the command, while an empty list without an error ends it
    // silently.
    const OctPlanError found = FindOctSegments(kind, m_state.Shows(), m_state.Recordings(), m_state.LogSlots(), segments);
    if (!found.Ok()) {
      DocMessageBox(LoadStr(unsigned(found.stringId)));
      return;
    }
    if (segments.empty()) return;

    // 2. Each segment checked and planned in order; a refusal ends the command there.
    struct Job {
      // Jobs sit on the heap because param holds a raw pointer to source, and planning is handed
      // result and param by reference; their addresses must not change as the vector grows. The
      // copy pointer is not owned and refers into the view's recordings.
      OctSegment segment;
      OctResult result;
      OctThreadParam param;
      std::unique_ptr<StoreOctSampleSource> source;
      const NoiseViewData* copy = nullptr;
    };
    std::vector<std::unique_ptr<Job>> jobs;
    std::string refusal;
    const int slot = OctBandSlot(fraction);
    // A refusal stops the planning but keeps the jobs already made. With three segments and the
    // second refused, the first is still analysed and sent, the third is never looked at, and the
    // message comes last.
    for (const OctSegment& segment : segments) {
      const int ch = segment.channel;
      // Tested before the cast to size_t, where a negative channel would turn into a huge index.
      if (ch < 0 || ch >= int(m_state.Recordings().size())) {
        refusal = LoadStr(kStrNoWavSelected);
        break;
      }
      // The worker reads a copy of the channel's settings; the channel shows the normalised
      // sensitivity from now on.
      m_state.NormaliseRecordingSensitivity(std::size_t(ch));
      const CurveRecording& recording = m_state.Recordings()[std::size_t(ch)];
      const NoiseData& left = recording.left.samples;
      const OctChannelSettings settings = OctChannelSettings::From(left);
      auto job = std::make_unique<Job>();
      job->segment = segment;
      const OctPlanError error = PlanOctSegment(kind, fraction, segment, settings, m_state.Settings().m_octIntervalMs,
                                                m_state.Settings().m_octBand[std::size_t(slot)], job->result, job->param);
      if (!error.Ok()) {
        // String id 0 means that the error carries its text in literal instead.
        refusal = error.stringId ? LoadStr(unsigned(error.stringId)) : error.literal;
        break;
      }
      // The right channel is used only when it is chosen and the recording has one; otherwise the
      // left one is. The settings come from the left channel in both cases.
      const bool right = m_state.Settings().m_octChannel == 1 && recording.right;
      const NoiseViewData& copy = right ? recording.right->copy : recording.left.copy;
      job->source = std::make_unique<StoreOctSampleSource>(copy, settings);
      job->copy = &copy;
      job->param.source = job->source.get();
      jobs.push_back(std::move(job));
    }

    // 3. The workers: one thread per segment (this one included), behind one progress dialog.
    if (!jobs.empty()) {
      tarvex::sync::RunModalWait(LoadStr(unsigned(CaptionOf(kind))), [&](tarvex::sync::ProgressSink& sink) {
        std::mutex lock;
        std::vector<int> percents(jobs.size(), 0);
        int shown = 0;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
          // Called from several threads, hence the lock. The dialog gets the mean of all segments
          // and only when it has risen: 100, 50 and 0 percent give 150 / 3 = 50. The index i is
          // captured by value because the loop changes it.
          jobs[i]->param.progress = [&, i](int p) {
            std::lock_guard<std::mutex> guard(lock);
            percents[i] = p;
            int sum = 0;
            for (int v : percents) sum += v;
            const int whole = sum / int(percents.size());
            if (whole > shown) {
              shown = whole;
              sink.SetPercent(whole);
            }
          };
        }
        // One thread fewer than there are jobs, as the calling thread takes a share; a single job
        // needs no extra thread.
        tarvex::sync::SideBySidePool workers(unsigned(jobs.size() - 1));
        workers.Run(jobs.size(), [&](std::size_t i) { RunOctWorker(kind, jobs[i]->param); });
      });
    }

    // 4. The results, in the order of the segments, each to a spectrum view of its own.
    CMainFrame* main = m_mainFrame ? m_mainFrame : wxGetApp().GetMainFrame();
    for (auto& job : jobs) {
      // The callback refers to the lock, percents and shown of the progress lambda, which are gone
      // by now, so it is dropped before param is used again.
      job->param.progress = nullptr;
      FinishOctResult(kind, job->param, m_state.Settings().m_octIntervalMs, job->segment.fileName, job->result, job->copy);
      // The message carries a pointer into the job, which lives only until RunOct returns, so it
      // is sent and not posted.
      if (main) SendAppMessage(main, WM_OCT_RESULT, 0, reinterpret_cast<AppLParam>(&job->result));
    }
    if (!refusal.empty()) DocMessageBox(refusal);
  } catch (const std::exception& e) {
    DocMessageBox("RunOct:" + ExceptionText(e));
  } catch (...) {
    DocMessageBox("error: RunOct()");
  }
}
