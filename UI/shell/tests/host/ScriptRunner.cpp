#include "ScriptRunner.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "HostState.h"
#include "LoopWatch.h"
#include "curveview/ui/TarvexView.h"
#include "document/TarvexDoc.h"
#include "platform/testing/StateWait.h"
#include "resultviews/ui/tests/host/ResultSteps.h"
#include "shell/ChildFrame.h"
#include "shell/DocViewOwner.h"
#include "shell/MainFrame.h"
#include "shell/NextFrame.h"
#include "shell/TarvexApp.h"

namespace testhost {

namespace {

constexpr int kStepDelayMs = 30;  // the pause before the next step

std::map<std::string, Step>& Steps() {
  static std::map<std::string, Step> steps;
  return steps;
}

}  // namespace

StepRegistration::StepRegistration(const char* name, StepFunction run, StepInput input, StepHold hold) {
  if (!Steps().emplace(name, Step{run, input, hold}).second) {
    std::fprintf(stderr, "the test host's step %s is registered twice\n", name);
    std::abort();
  }
}

const Step* FindStep(const std::string& name) {
  const auto it = Steps().find(name);
  return it == Steps().end() ? nullptr : &it->second;
}

StepEnd Step::Run(Script& script, const std::string& rest) const {
  if (hold)
    if (std::string saw = hold(script); !saw.empty()) return Waiting(saw);
  return run(script, rest);
}

ScriptRunner::ScriptRunner(CMainFrame* frame, std::vector<std::string> steps)
    : m_frame(frame), m_steps(std::move(steps)) {
  m_timer.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Next(); });
}

void ScriptRunner::GoOnInside() {
  m_index++;
  m_timer.StartOnce(kStepDelayMs);
}

void ScriptRunner::ComeBackInside() { m_timer.StartOnce(kStepDelayMs); }

void ScriptRunner::Next() {
  if (m_index >= m_steps.size()) return;
  // A job that runs before its window shows (the windows disabled, nothing to see or click):
  // the next step waits for its end or its window, as a user sees either.
  if (JobRunsUnseen(m_frame)) return Again("a job running before its window shows");
  // The views follow a change in the pass after it, and a view's picture in its steps, as a
  // user sees them (a modal dialog that one of them opened is answered by the steps).
  if ((followups::PassWaiting() || StepsWaiting(StepOrder::Priority::BeforeDrawing) > 0) && !ModalDialog())
    return Again("views following a change");
  // After real input: the program has had it, and has done what it led to.
  if (m_settleFirst) {
    if (std::string saw; !Settled(saw)) return Again(saw);
    m_settleFirst = false;
  }
  std::istringstream in(m_steps[m_index]);
  std::string op;
  in >> op;
  const std::string rest = RestOfLine(in);
  StepEnd end;
  // Named if the UI thread does not come back from it (LoopWatch.h).
  if (!op.empty() && op != "allow") StepStarts(m_steps[m_index]);
  try {
    end = RunStep(op, rest);
  } catch (const std::exception& e) {
    Stop("script.error=" + m_steps[m_index] + "|" + e.what(), "error");
  }
  if (end.kind == StepEnd::kWaiting) return Again(end.saw);
  if (end.kind == StepEnd::kOwnWay) return;
  // Whatever the step did, every document and every curve view's state is whole after it (a
  // benchmark's runs leave the checks out of what they time).
  static const bool checks = std::getenv("TARVEX_TEST_NO_MODEL_CHECKS") == nullptr;
  if (const std::string broken = checks ? BrokenInvariant() : std::string(); !broken.empty())
    Stop("script.invariant=" + m_steps[m_index] + "|" + broken, "invariant");
  // A step whose row marks it as real input: the next one once the program has settled.
  if (const Step* step = FindStep(op); step && step->input == StepInput::kReal) AfterInput();
  m_index++;
  m_timer.StartOnce(kStepDelayMs);
}

// What does not hold of the documents' data and figures and of the curve views' states, in
// words (which document or view first); empty when all holds.
std::string ScriptRunner::BrokenInvariant() const {
  const CDocViewOwner& owner = m_frame->ViewOwner();
  if (std::string broken = owner.CheckEntries(); !broken.empty()) return broken;
  const std::vector<CTarvexDoc*> docs = wxGetApp().GetDocuments();
  for (std::size_t i = 0; i < docs.size(); ++i)
    for (std::string broken : {docs[i]->CheckInvariants(), owner.CheckInvariants(*docs[i])})
      if (!broken.empty()) return "document " + std::to_string(i) + " (" + docs[i]->GetTitle() + "): " + broken;
  const std::vector<CChildFrame*> frames = wxGetApp().GetFrames();
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (auto* view = dynamic_cast<CTarvexView*>(frames[i]->GetActiveView()))
      if (std::string broken = view->State().CheckInvariants(); !broken.empty())
        return "the curve view of frame " + std::to_string(i) + ": " + broken;
  return {};
}

// The step of that name in the table; a name of no step is a fault of the script (a misspelt
// name), which stops it.
StepEnd ScriptRunner::RunStep(const std::string& op, const std::string& rest) {
  if (op.empty()) return Done();  // a blank step between two separators
  const Step* step = FindStep(op);
  if (!step) throw std::runtime_error("no step is called \"" + op + "\"");
  return step->Run(*this, rest);
}

// The step waits for a state that has not come yet: the same step again a moment later, or,
// once the step has waited the deadline, the script stops with what it saw (saw, and the
// main window's state as "timeout") and the program ends with code 3.
void ScriptRunner::Again(const std::string& saw) {
  const auto now = std::chrono::steady_clock::now();
  if (m_waitIndex != m_index) {
    m_waitIndex = m_index;
    m_waitStart = now;
  }
  if (now - m_waitStart < std::chrono::milliseconds(kStateDeadlineMs)) {
    m_timer.StartOnce(20);
    return;
  }
  Stop("script.timeout=" + m_steps[m_index] + (saw.empty() ? "" : "|saw " + saw), "timeout");
}

// The script cannot go on: the line that says why, and the main window's state as label, are
// kept, and the program ends with code 3 at once (nothing is left waiting for a step that
// will never come).
void ScriptRunner::Stop(const std::string& line, const char* label) {
  Append(line + "\n");
  Dump(m_frame, label);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(nullptr);
  std::_Exit(3);
}

// Whether the program has done all that it was asked: every document read, no event
// waiting to be handled, and the active curve view's picture drawn. It must hold at two
// looks in a row (an event handled between them may queue more).
bool ScriptRunner::Settled(std::string& saw) {
  saw.clear();
  for (CTarvexDoc* doc : wxGetApp().GetDocuments())
    if (!doc->ReadDone()) saw = "a document being read (" + doc->GetPathName() + ")";
  if (CTarvexView* view = ActiveCurveView(m_frame); saw.empty() && view && view->IsShownOnScreen()) {
    const CurveContent shows = view->State().Shows();
    const tarvex::canvas::Canvas* picture = view->GetDisplayPicture();
    if (!KindOf(shows).empty && !(picture && picture->IsValid()))
      saw = "the curve view (mode " + std::to_string(int(shows)) + ") without its picture";
    else if (view->WaitsForFit())
      saw = "the curve view's picture not yet drawn for its size";
    else if (view->State().OverviewsPending())
      saw = "a recording's overview being built";
  }
  // A round trip to the X server first: what it has for the program (the answers to its
  // requests, a selection's contents among them) is then waiting to be handled.
  gdk_display_sync(gdk_display_get_default());
  if (saw.empty()) saw = ResultViewsUnsettled(m_frame);
  if (saw.empty() && JobRunsUnseen(m_frame)) saw = "a job running before its window shows";
  if (saw.empty() && StepsWaiting(StepOrder::Priority::WhenIdle) > 0) saw = "work waiting for the loop to be idle";
  if (saw.empty() && StepsWaiting(StepOrder::Priority::BeforeDrawing) > 0) saw = "views following a change";
  if (saw.empty()) {
    const PingsHidden hidden;  // the watchdog's ping is no event of the program's
    if (wxTheApp->HasPendingEvents() || wxTheApp->Pending()) saw = "events waiting";
  }
  m_settledLooks = saw.empty() ? m_settledLooks + 1 : 0;
  if (saw.empty() && m_settledLooks < 2) saw = "one look settled";
  if (saw.empty()) m_settledLooks = 0;
  return saw.empty();
}

// Real input has been sent through the X server: once the server has it all (a round trip
// of the toolkit's own connection), the script goes on after the program has settled.
void ScriptRunner::AfterInput() {
  gdk_display_sync(gdk_display_get_default());
  m_settleFirst = true;
}

}  // namespace testhost
