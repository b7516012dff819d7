#include "AirportSteps.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <map>
#include <sstream>
#include <vector>

#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/View.h"

namespace {

std::map<std::string, AirportStep>& Steps() {
  static std::map<std::string, AirportStep> steps;
  return steps;
}

std::map<std::string, AirportWait>& Waits() {
  static std::map<std::string, AirportWait> waits;
  return waits;
}

std::vector<std::function<bool(CMainFrame*)>>& Busy() {
  static std::vector<std::function<bool(CMainFrame*)>> busy;
  return busy;
}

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
AirportStepRegistration formdump("formdump", [](CMainFrame* frame, const std::string& rest,
                                                const AirportStepOut& out) {
  CView* view = ActiveView(frame);
  std::ostringstream s;
  s << rest << ".caption=" << (view && view->GetParentFrame() ? view->GetParentFrame()->m_strCaption : "")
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
  out(s.str());
});

// click ID: presses button ID of the active form.
AirportStepRegistration click("click", [](CMainFrame* frame, const std::string& rest,
                                          const AirportStepOut&) {
  CView* view = ActiveView(frame);
  if (!view) return;
  auto* button = dynamic_cast<wxButton*>(view->FindWindow(std::stoi(rest)));
  if (!button) return;
  wxCommandEvent e(wxEVT_BUTTON, button->GetId());
  e.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(e);
});

// type ID TEXT: the user types TEXT into edit or combo ID of the active form (its change
// event runs).
AirportStepRegistration type("type", [](CMainFrame* frame, const std::string& rest,
                                        const AirportStepOut&) {
  CView* view = ActiveView(frame);
  if (!view) return;
  std::size_t sp = rest.find(' ');
  int id = std::stoi(rest.substr(0, sp));
  wxString text = wxString::FromUTF8(sp == std::string::npos ? "" : rest.substr(sp + 1));
  wxWindow* w = view->FindWindow(id);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) edit->SetValue(text);
  else if (auto* combo = dynamic_cast<wxComboBox*>(w)) combo->SetValue(text);
});

// pick ID N: the user selects entry N of list or combo ID of the active form.
AirportStepRegistration pick("pick", [](CMainFrame* frame, const std::string& rest,
                                        const AirportStepOut&) {
  CView* view = ActiveView(frame);
  if (!view) return;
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
});

// pickname ID TEXT: the user selects the entry TEXT of list ID of the active form.
AirportStepRegistration pickname("pickname", [](CMainFrame* frame, const std::string& rest,
                                                const AirportStepOut&) {
  CView* view = ActiveView(frame);
  std::size_t sp = rest.find(' ');
  if (!view || sp == std::string::npos) return;
  auto* list = dynamic_cast<wxListBox*>(view->FindWindow(std::stoi(rest.substr(0, sp))));
  if (!list) return;
  const int n = list->FindString(wxString::FromUTF8(rest.substr(sp + 1)), true);
  if (n == wxNOT_FOUND) return;
  list->SetSelection(n);
  wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
  e.SetEventObject(list);
  e.SetInt(n);
  list->GetEventHandler()->ProcessEvent(e);
});

// waittext ID TEXT: waits until edit or combo ID of the active view shows TEXT.
AirportWaitRegistration waittext("waittext", [](CMainFrame* frame, const std::string& rest) {
  CView* view = ActiveView(frame);
  if (!view) return false;
  std::size_t sp = rest.find(' ');
  wxWindow* w = view->FindWindow(std::stoi(rest.substr(0, sp)));
  std::string want = sp == std::string::npos ? "" : rest.substr(sp + 1);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) return edit->GetValue().utf8_string() == want;
  if (auto* combo = dynamic_cast<wxComboBox*>(w)) return combo->GetValue().utf8_string() == want;
  return false;
});

// resize W H: the main window takes that size.
AirportStepRegistration resize("resize", [](CMainFrame* frame, const std::string& rest,
                                            const AirportStepOut&) {
  std::istringstream in(rest);
  int w = 0, h = 0;
  in >> w >> h;
  frame->SetSize(w, h);
  frame->SendSizeEvent();
});

}  // namespace

AirportStepRegistration::AirportStepRegistration(const char* op, AirportStep step) {
  Steps()[op] = std::move(step);
}

AirportWaitRegistration::AirportWaitRegistration(const char* op, AirportWait wait) {
  Waits()[op] = std::move(wait);
}

AirportBusyRegistration::AirportBusyRegistration(std::function<bool(CMainFrame*)> busy) {
  Busy().push_back(std::move(busy));
}

bool PollAirportWaitStep(CMainFrame* frame, const std::string& op, const std::string& rest,
                         bool& done) {
  auto it = Waits().find(op);
  const bool step = it != Waits().end() || Steps().count(op);
  if (!step) return false;
  // No step of these views comes in the middle of a call that runs the event loop: the host
  // asks again.
  done = false;
  for (const auto& busy : Busy())
    if (busy(frame)) return true;
  if (it == Waits().end()) return false;  // a step that does not wait: run it now
  done = it->second(frame, rest);
  return true;
}

bool RunAirportViewStep(CMainFrame* frame, const std::string& op, const std::string& rest,
                        const AirportStepOut& out) {
  auto it = Steps().find(op);
  if (it == Steps().end()) return false;
  it->second(frame, rest, out);
  return true;
}
