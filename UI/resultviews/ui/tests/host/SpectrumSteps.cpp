// Script steps of the test host that drive the spectrum view with octave results of their own
// and real input (see ../README.md): rows of the host's table (shell/tests/host/HostSteps.h).
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "curveview/OctAnalysis.h"
#include "platform/gui/AppMessage.h"
#include "resultviews/ui/SpectrumView.h"
#include "foundation/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/tests/host/HostState.h"
#include "shell/tests/host/HostSteps.h"

namespace testhost {
namespace {

// The 31 one-third-octave bands from 20 Hz to 20 kHz.
const char* const kThirdOctave[] = {"20",   "25",   "31.5", "40",   "50",    "63",    "80",    "100",
                                    "125",  "160",  "200",  "250",  "315",   "400",   "500",   "630",
                                    "800",  "1000", "1250", "1600", "2000",  "2500",  "3150",  "4000",
                                    "5000", "6300", "8000", "10000", "12500", "16000", "20000"};

// A result of rec01.wav from 2024-03-05 10:01:05.120 at 1/3 octave. Spectrum: band j (lowest
// first) has the equivalent level 40 + 1.5 j, the maximum 25 dB and the minimum 10 dB from it.
// Waterfall: `rows` blocks of 100 ms, row b's band j at 40 + (b + 2 j) % 50.
OctResult ThirdOctaveResult(int kind, int rows) {
  OctResult r;
  r.kind = kind;
  r.fraction = 3;
  r.fileName = "rec01.wav";
  r.startSeconds = 1709604065;
  r.startFraction = 0.12f;
  r.intervalMs = 100;
  r.entryTimes = OctEntryTimes::Even(r.startSeconds, 0.12, 0.1);
  for (const char* n : kThirdOctave) r.bandNames.push_back(n);
  const int n = static_cast<int>(r.bandNames.size());
  if (kind == 1) {
    r.endSeconds = r.startSeconds + 30;
    r.endFraction = 0.12f;
    for (int i = 0; i < n; ++i) {  // highest band first
      const float e = 40.0f + 1.5f * float(n - 1 - i);
      r.levels.push_back(e);
      r.maxima.push_back(e + 25.0f);
      r.minima.push_back(e - 10.0f);
    }
  } else {
    r.rowWidth = n;
    r.rowCount = rows;
    r.endSeconds = r.startSeconds + rows / 10;
    r.endFraction = 0.12f;
    std::vector<float> levels;
    for (int b = 0; b < rows; ++b)
      for (int i = 0; i < n; ++i) levels.push_back(40.0f + float((b + 2 * (n - 1 - i)) % 50));
    r.rows = std::make_shared<const std::vector<float>>(std::move(levels));
    r.levels.assign(std::size_t(rows), 0.0f);
  }
  return r;
}

SpectrumView* ActiveSpectrumView(CMainFrame* frame) {
  CChildFrame* child = frame->GetActiveChildFrame();
  return child ? dynamic_cast<SpectrumView*>(child->GetActiveView()) : nullptr;
}

// A coordinate: as the host's steps take it (pixels, "30%" of the client extent), or
// "bar:K/COUNT": the centre of the K-th of COUNT band bars, which stand at
// 18 + K (w - 63) / (COUNT + 1) in a client w wide.
int SpectrumCoordinate(const std::string& text, int extent) {
  if (text.rfind("bar:", 0) == 0) {
    const int k = std::atoi(text.c_str() + 4);
    const std::size_t slash = text.find('/');
    const int count = slash == std::string::npos ? 1 : std::atoi(text.c_str() + slash + 1);
    return 18 + k * (extent - 63) / (count + 1);
  }
  return Coordinate(text, extent);
}

// octresult spectrum | octresult waterfall ROWS: the result reaches the main frame as an
// analysis worker sends it, and opens a spectrum view of its own.
const StepRegistration octresultStep("octresult", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::istringstream args(rest);
  std::string kind;
  int rows = 0;
  args >> kind >> rows;
  OctResult result = ThirdOctaveResult(kind == "waterfall" ? 3 : 1, std::max(rows, 1));
  SendAppMessage(frame, WM_OCT_RESULT, 0, reinterpret_cast<AppLParam>(&result));
  return Done();
});

// uimouse KIND X Y: real pointer input through the X server at a point of the active
// spectrum view (see Coordinate): move, click, dclick, rclick.
const StepRegistration uimouseStep(
    "uimouse",
    [](Script& script, const std::string& rest) {
      CMainFrame* frame = script.Frame();
      SpectrumView* view = ActiveSpectrumView(frame);
      if (!view) return Done();
      std::istringstream args(rest);
      std::string kind, xs, ys;
      args >> kind >> xs >> ys;
      const wxSize size = view->GetClientSize();
      const wxPoint at = view->ClientToScreen(wxPoint(SpectrumCoordinate(xs, size.x), SpectrumCoordinate(ys, size.y)));
      wxUIActionSimulator sim;
      sim.MouseMove(at);
      if (kind == "click") sim.MouseClick();
      else if (kind == "dclick") sim.MouseDblClick();
      else if (kind == "rclick") sim.MouseClick(wxMOUSE_BTN_RIGHT);
      return Done();
    },
    StepInput::kReal);

// statusfit LABEL: each status pane's text and whether the bar had to cut it to fit.
const StepRegistration statusfitStep("statusfit", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  const std::string label = rest.empty() ? "statusfit" : rest;
  std::ostringstream o;
  if (wxStatusBar* bar = frame->GetStatusBar()) {
    bar->Refresh();
    bar->Update();  // drawn now: the bar marks a text it shortens as it draws it
    for (int i = 0; i < bar->GetFieldsCount(); ++i)
      o << label << ".pane." << i << "=" << (bar->GetField(i).IsEllipsized() ? "cut" : "whole") << "|"
        << bar->GetStatusText(i).utf8_string() << "\n";
  }
  o << label << ".end=1\n";
  Append(o.str());
  return Done();
});

// waterfall LABEL: the active waterfall view's geometry, how often its rows were drawn,
// the read-out it shows, where its client area lies on the screen and its picture's size.
const StepRegistration waterfallStep("waterfall", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  const std::string label = rest.empty() ? "waterfall" : rest;
  std::ostringstream o;
  if (SpectrumView* view = ActiveSpectrumView(frame)) {
    view->Update();  // a paint that is due happens first
    const spectrum::SpectrumState& s = view->State();
    const spectrum::WaterfallLayout g = s.Waterfall();
    o << label << ".kind=" << s.Result().kind << "\n";
    o << label << ".rows=" << g.rows << "\n" << label << ".bands=" << g.bands << "\n";
    o << label << ".plot=" << g.left << "," << g.top << "," << g.right << "," << g.bottom << "\n";
    o << label << ".renders=" << s.WaterfallRenders() << "\n";
    o << label << ".drawing=" << (view->IsDrawingWaterfall() ? 1 : 0) << "\n";
    o << label << ".client=" << view->GetClientSize().x << "x" << view->GetClientSize().y << "\n";
    if (s.ReadoutPointer()) {
      o << label << ".pointer=" << s.ReadoutPointer()->x << "," << s.ReadoutPointer()->y << "\n";
      if (auto reading = s.ReadWaterfall(*s.ReadoutPointer()))
        o << label << ".readout=" << reading->row << "|" << reading->time << "|" << reading->label << "|"
          << reading->value << "\n";
    }
    const wxPoint screen = view->ClientToScreen(wxPoint(0, 0));
    o << label << ".screen=" << screen.x << "," << screen.y << "\n";
    const tarvex::canvas::Canvas* shown = view->GetShownPicture();
    o << label << ".picture=" << (shown ? std::to_string(shown->Width()) + "x" + std::to_string(shown->Height()) : "none")
      << "\n";
  }
  o << label << ".end=1\n";
  Append(o.str());
  return Done();
});

}  // namespace
}  // namespace testhost
