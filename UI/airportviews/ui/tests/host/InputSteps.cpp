// Test host steps that give the airport views real input: keys through the X server (XTest,
// as a keyboard sends them) and text on the real clipboard (../README.md).
#include <gtk/gtk.h>
#include <wx/ctrlsub.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/uiaction.h>

#include <map>
#include <sstream>

#include "AirportSteps.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/View.h"
#include "shell/tests/host/HostState.h"

namespace testhost {
namespace {

// The window of a step: "dlg ID" (the modal dialog's control, the dialog itself for 0) or
// "view ID" (the active view's control, the view itself for 0).
wxWindow* Target(CMainFrame* frame, const std::string& where, int id) {
  wxWindow* parent = nullptr;
  if (where == "dlg") {
    parent = ModalDialog();
  } else if (CChildFrame* child = frame->GetActiveChildFrame()) {
    parent = child->GetActiveView();
  }
  if (!parent || id == 0) return parent;
  return parent->FindWindow(id);
}

// xkey dlg|view ID KEY: the pointer goes over the window (the X server gives the keyboard to
// the window under the pointer), the window takes the focus and KEY is pressed and released
// through the X server: esc, enter, tab, end, home, or a letter with ctrl+ before it (ctrl+v,
// ctrl+end).
const AirportViewStep xkey(
    "xkey",
    [](Script& script, const std::string& rest) {
      CMainFrame* frame = script.Frame();
      std::istringstream in(rest);
      std::string where, key;
      int id = 0;
      in >> where >> id >> key;
      wxWindow* target = Target(frame, where, id);
      if (!target) {
        Append("xkey.error=no window " + rest + "\n");
        return Done();
      }
      int modifiers = wxMOD_NONE;
      if (key.rfind("ctrl+", 0) == 0) {
        modifiers = wxMOD_CONTROL;
        key.erase(0, 5);
      }
      static const std::map<std::string, int> named = {
          {"esc", WXK_ESCAPE}, {"enter", WXK_RETURN}, {"tab", WXK_TAB},
          {"end", WXK_END},    {"home", WXK_HOME}};
      int code = 0;
      if (auto it = named.find(key); it != named.end()) code = it->second;
      else if (key.size() == 1) code = key[0];
      if (code == 0) {
        Append("xkey.error=no key " + key + "\n");
        return Done();
      }
      if (wxWindow* top = wxGetTopLevelParent(target)) top->Raise();
      wxUIActionSimulator sim;
      sim.MouseMove(target->GetScreenRect().GetLeftTop() + wxPoint(4, 4));
      wxYield();
      // Only a window without the focus takes it: an edit that takes the focus selects its text.
      if (target->IsFocusable() && wxWindow::FindFocus() != target) target->SetFocus();
      sim.Char(code, modifiers);
      return Done();
    },
    StepInput::kReal);

// The window of a step's "dlg|view ID" and the rest of its text.
wxWindow* TargetOf(CMainFrame* frame, std::istringstream& in) {
  std::string where;
  int id = 0;
  in >> where >> id;
  return Target(frame, where, id);
}

// xclick dlg|view ID: a real left click (through the X server) in the middle of the window.
const AirportViewStep xclick(
    "xclick",
    [](Script& script, const std::string& rest) {
      CMainFrame* frame = script.Frame();
      std::istringstream in(rest);
      wxWindow* target = TargetOf(frame, in);
      if (!target) {
        Append("xclick.error=no window " + rest + "\n");
        return Done();
      }
      if (wxWindow* top = wxGetTopLevelParent(target)) top->Raise();
      wxUIActionSimulator sim;
      const wxRect r = target->GetScreenRect();
      sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
      wxYield();
      sim.MouseClick();
      return Done();
    },
    StepInput::kReal);

// xtype dlg|view ID TEXT: the window takes the focus (the pointer over it) and TEXT (letters,
// digits) is typed through the X server at the end of its text.
const AirportViewStep xtype(
    "xtype",
    [](Script& script, const std::string& rest) {
      CMainFrame* frame = script.Frame();
      std::istringstream in(rest);
      wxWindow* target = TargetOf(frame, in);
      std::string text;
      in >> text;
      if (!target) {
        Append("xtype.error=no window " + rest + "\n");
        return Done();
      }
      if (wxWindow* top = wxGetTopLevelParent(target)) top->Raise();
      wxUIActionSimulator sim;
      sim.MouseMove(target->GetScreenRect().GetLeftTop() + wxPoint(4, 4));
      wxYield();
      if (wxWindow::FindFocus() != target) target->SetFocus();
      sim.Char(WXK_END);
      sim.Text(text.c_str());
      return Done();
    },
    StepInput::kReal);

// waitenabled dlg|view ID: waits until the window is enabled.
const AirportViewStep waitenabled("waitenabled", [](Script& script, const std::string& rest) {
  std::istringstream in(rest);
  wxWindow* target = TargetOf(script.Frame(), in);
  return target && target->IsEnabled() ? Done() : Waiting();
});

// entries dlg|view ID LABEL: LABEL=the entries of the combo, choice or list, joined by ",",
// then "|sel=" and the chosen entry's text.
const AirportViewStep entries("entries", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::istringstream in(rest);
  wxWindow* target = TargetOf(frame, in);
  std::string label;
  in >> label;
  auto* box = dynamic_cast<wxItemContainer*>(target);
  if (!box) {
    Append(label + "=<none>\n");
    return Done();
  }
  std::string text;
  for (unsigned i = 0; i < box->GetCount(); ++i)
    text += (i ? "," : "") + box->GetString(i).utf8_string();
  const int sel = box->GetSelection();
  Append(label + "=" + text + "|sel=" + (sel == wxNOT_FOUND ? "" : box->GetString(unsigned(sel)).utf8_string()) +
      "\n");
  return Done();
});

// setclipboard N TEXT: the clipboard (the X server's CLIPBOARD selection) holds TEXT N times over.
const AirportViewStep setclipboard("setclipboard", [](Script&, const std::string& rest) {
  std::istringstream in(rest);
  int n = 0;
  std::string text;
  in >> n >> text;
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), all.c_str(), int(all.size()));
  return Done();
});

// waitfilechooser: waits until a file dialog is shown.
const AirportViewStep waitfilechooser("waitfilechooser", [](Script&, const std::string&) {
  return g_fileDialog ? Done() : Waiting();
});

// filelisted LABEL NAME...: LABEL.NAME=1 for each file name that the shown file dialog's filter
// lists, 0 for one that it hides.
const AirportViewStep filelisted("filelisted", [](Script&, const std::string& rest) {
  std::istringstream in(rest);
  std::string label, name;
  in >> label;
  GtkFileFilter* filter =
      g_fileDialog ? gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(g_fileDialog->GetHandle()))
                        : nullptr;
  while (in >> name) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name.c_str();
    Append(label + "." + name + "=" + (filter && gtk_file_filter_filter(filter, &info) ? "1" : "0") + "\n");
  }
  return Done();
});

}  // namespace
}  // namespace testhost
