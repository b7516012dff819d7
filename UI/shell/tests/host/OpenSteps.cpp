// Steps around opening files into tabs: a real click on a tab of the tab bar, a real click on an
// item of the active file list, and what that list shows selected.
#include <wx/aui/auibook.h>
#include <wx/listctrl.h>

#include <cstdlib>
#include <string>

#include "HostState.h"
#include "HostSteps.h"
#include "shell/ChildFrame.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"

namespace testhost {
namespace {

// The list control of the active tab's file list; null when the active tab shows none.
wxListCtrl* ActiveFileList(CMainFrame* frame) {
  CChildFrame* active = frame->GetActiveChildFrame();
  auto* files = dynamic_cast<CFileDisplayView*>(active ? active->GetActiveView() : nullptr);
  if (!files) return nullptr;
  for (wxWindow* child : files->GetChildren())
    if (auto* list = dynamic_cast<wxListCtrl*>(child)) return list;
  return nullptr;
}

// "realtab N": once the N-th tab of the tab bar (from 0, in the bar's order) is on the screen, a
// real click on its caption through the X server
const StepRegistration realTab(
    "realtab",
    [](Script& script, const std::string& rest) {
      wxAuiNotebook* tabs = script.Frame()->GetClientWindow();
      const size_t n = size_t(std::atoi(rest.c_str()));
      if (!tabs || n >= tabs->GetPageCount()) return Waiting("no tab " + rest);
      wxAuiTabCtrl* bar = nullptr;
      int index = -1;
      if (!tabs->FindTab(tabs->GetPage(n), &bar, &index) || !bar || !bar->IsShownOnScreen())
        return Waiting("the tab bar not on the screen");
      const wxRect caption = bar->GetPage(size_t(index)).rect;
      if (caption.IsEmpty()) return Waiting("tab " + rest + " not drawn yet");
      RealClick(bar, caption);
      return Done();
    },
    StepInput::kReal);

// "listclick N": once the active file list shows item N on the screen, a real click on it
// through the X server
const StepRegistration listClick(
    "listclick",
    [](Script& script, const std::string& rest) {
      wxListCtrl* list = ActiveFileList(script.Frame());
      const long n = std::atol(rest.c_str());
      if (!list || !list->IsShownOnScreen()) return Waiting("no file list on the screen");
      wxRect item;
      if (n >= list->GetItemCount() || !list->GetItemRect(n, item, wxLIST_RECT_ICON))
        return Waiting("no item " + rest + " in the file list");
      RealClick(list, item);
      return Done();
    },
    StepInput::kReal);

// "listselected LABEL": the labels of the items the active file list shows selected
// (LABEL.selected, comma-separated; "<none>" without a file list) and whether the list has the
// keyboard's focus (LABEL.listfocus=0|1)
const StepRegistration listSelected("listselected", [](Script& script, const std::string& rest) {
  wxListCtrl* list = ActiveFileList(script.Frame());
  std::string selected = list ? "" : "<none>";
  for (long i = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1; i >= 0;
       i = list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    selected += (selected.empty() ? "" : ",") + list->GetItemText(i).utf8_string();
  bool focused = false;
  for (wxWindow* w = wxWindow::FindFocus(); w && list && !focused; w = w->GetParent()) focused = w == list;
  wxWindow* focus = wxWindow::FindFocus();
  Append(rest + ".selected=" + selected + "\n" + rest + ".listfocus=" + (focused ? "1" : "0") + "\n" + rest +
         ".focus=" + (focus ? wxString(focus->GetClassInfo()->GetClassName()).utf8_string() : std::string("none")) + "\n");
  return Done();
});

}  // namespace
}  // namespace testhost
