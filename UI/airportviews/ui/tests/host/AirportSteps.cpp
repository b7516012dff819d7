#include "AirportSteps.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "airportstore/DataManager.h"

#include "airportviews/ui/MonitorPointView.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/View.h"
#include "shell/tests/host/HostState.h"

namespace testhost {
namespace {

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

CView* ActiveView(CMainFrame* frame) {
  CChildFrame* child = frame->GetActiveChildFrame();
  return child ? child->GetActiveView() : nullptr;
}

// formdump LABEL: the active form's caption and every control with an id below 5000:
// LABEL.ID=enabled|shown|text (a list: its entries joined by "," and the selection).
const AirportViewStep formdump("formdump", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CView* view = ActiveView(frame);
  std::ostringstream s;
  s << rest << ".caption=" << (view && view->GetParentFrame() ? view->GetParentFrame()->CaptionText() : "")
    << "\n";
  if (view) {
    for (wxWindow* w : view->GetChildren()) {
      int id = w->GetId();
      if (id <= 0 || id >= 5000) continue;
      std::string text;
      if (auto* list = dynamic_cast<wxListBox*>(w)) {
        for (unsigned i = 0; i < list->GetCount(); ++i)
          text += (i ? "," : "") + list->GetString(i).utf8_string();
        text += "|sel=" + std::to_string(list->GetSelection());
      } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        text = combo->GetValue().utf8_string();
      } else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        text = edit->GetValue().utf8_string();
      } else {
        text = w->GetLabel().utf8_string();
      }
      wxRect r = w->GetRect();
      s << rest << "." << id << "=" << (w->IsEnabled() ? 1 : 0) << "|" << (w->IsShown() ? 1 : 0)
        << "|" << OneLine(text) << "|" << r.x << "," << r.y << "," << r.width << "," << r.height
        << "\n";
    }
    wxSize c = view->GetClientSize();
    s << rest << ".client=" << c.GetWidth() << "," << c.GetHeight() << "\n";
  }
  s << rest << ".end=1\n";
  Append(s.str());
  return Done();
});

// click ID: presses button ID of the active form.
const AirportViewStep click("click", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CView* view = ActiveView(frame);
  if (!view) return Done();
  auto* button = dynamic_cast<wxButton*>(view->FindWindow(std::stoi(rest)));
  if (!button) return Done();
  wxCommandEvent e(wxEVT_BUTTON, button->GetId());
  e.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(e);
  return Done();
});

// type ID TEXT: the user types TEXT into edit or combo ID of the active form (its change
// event runs).
const AirportViewStep type("type", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CView* view = ActiveView(frame);
  if (!view) return Done();
  std::size_t sp = rest.find(' ');
  int id = std::stoi(rest.substr(0, sp));
  wxString text = wxString::FromUTF8(sp == std::string::npos ? "" : rest.substr(sp + 1));
  wxWindow* w = view->FindWindow(id);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) edit->SetValue(text);
  else if (auto* combo = dynamic_cast<wxComboBox*>(w)) combo->SetValue(text);
  return Done();
});

// pick ID N: the user selects entry N of list or combo ID of the active form.
const AirportViewStep pick("pick", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CView* view = ActiveView(frame);
  if (!view) return Done();
  std::istringstream in(rest);
  int id = 0, n = 0;
  in >> id >> n;
  wxWindow* w = view->FindWindow(id);
  if (auto* list = dynamic_cast<wxListBox*>(w)) {
    list->SetSelection(n);
    wxCommandEvent e(wxEVT_LISTBOX, id);
    e.SetEventObject(list);
    e.SetInt(n);
    list->GetEventHandler()->ProcessEvent(e);
  } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
    combo->SetSelection(n);
    wxCommandEvent e(wxEVT_COMBOBOX, id);
    e.SetEventObject(combo);
    e.SetInt(n);
    combo->GetEventHandler()->ProcessEvent(e);
  }
  return Done();
});

// pickname ID TEXT: the user selects the entry TEXT of list ID of the active form.
const AirportViewStep pickname("pickname", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CView* view = ActiveView(frame);
  std::size_t sp = rest.find(' ');
  if (!view || sp == std::string::npos) return Done();
  auto* list = dynamic_cast<wxListBox*>(view->FindWindow(std::stoi(rest.substr(0, sp))));
  if (!list) return Done();
  const int n = list->FindString(wxString::FromUTF8(rest.substr(sp + 1)), true);
  if (n == wxNOT_FOUND) return Done();
  list->SetSelection(n);
  wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
  e.SetEventObject(list);
  e.SetInt(n);
  list->GetEventHandler()->ProcessEvent(e);
  return Done();
});

// waittext ID TEXT: waits until edit or combo ID of the active view shows TEXT.
const AirportViewStep waittext("waittext", [](Script& script, const std::string& rest) {
  CView* view = ActiveView(script.Frame());
  if (!view) return Waiting("no active view");
  std::size_t sp = rest.find(' ');
  wxWindow* w = view->FindWindow(std::stoi(rest.substr(0, sp)));
  std::string want = sp == std::string::npos ? "" : rest.substr(sp + 1);
  std::string shown;
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) shown = edit->GetValue().utf8_string();
  else if (auto* combo = dynamic_cast<wxComboBox*>(w)) shown = combo->GetValue().utf8_string();
  else return Waiting("no edit or combo " + rest.substr(0, sp));
  return shown == want ? Done() : Waiting("\"" + shown + "\"");
});

// resize W H: the main window takes that size.
const AirportViewStep resize("resize", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::istringstream in(rest);
  int w = 0, h = 0;
  in >> w >> h;
  frame->SetSize(w, h);
  frame->SendSizeEvent();
  return Done();
});

// With TARVEX_TEST_HOLD_STORE set, the store's start waits on its worker before it touches the
// disk, until `releasestore MS` lets it go MS milliseconds later (or 30 s have passed). The
// release comes from a thread of its own, so that a step that waits for the store meanwhile
// does not hold it up.
struct StoreHold {
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
};

StoreHold& TheStoreHold() {
  static StoreHold hold;
  return hold;
}

const bool g_storeHeld = [] {
  if (!std::getenv("TARVEX_TEST_HOLD_STORE")) return false;
  SetDataStoreStartHold([] {
    StoreHold& hold = TheStoreHold();
    std::unique_lock<std::mutex> lock(hold.lock);
    hold.changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold.released; });
  });
  return true;
}();

const AirportViewStep releaseStore("releasestore", [](Script&, const std::string& rest) {
  const int ms = rest.empty() ? 0 : std::stoi(rest);
  std::thread([ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    StoreHold& hold = TheStoreHold();
    std::lock_guard<std::mutex> lock(hold.lock);
    hold.released = true;
    hold.changed.notify_all();
  }).detach();
  return Done();
});

// storestate LABEL: LABEL.store=starting while the store's start runs (it does not wait for
// it), else open or closed.
const AirportViewStep storeState("storestate", [](Script&, const std::string& rest) {
  const char* state = DataStoreStarting() ? "starting" : GetDataManager().IsStoreOpen() ? "open" : "closed";
  Append(rest + ".store=" + state + "\n");
  return Done();
});

}  // namespace

std::string AirportViewInCall(Script& script) {
  CView* view = ActiveView(script.Frame());
  auto* points = dynamic_cast<CMonitorPointView*>(view);
  return points && points->InScriptCall() ? "the monitoring-point view in a call on its page" : "";
}

AirportViewStep::AirportViewStep(const char* name, StepFunction run, StepInput input)
    : StepRegistration(name, run, input, AirportViewInCall) {}

}  // namespace testhost
