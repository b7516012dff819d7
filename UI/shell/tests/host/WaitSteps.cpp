// Steps that wait for a state of the program as a whole: files, windows, commands, the status
// countdown, the program having settled.
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/uiaction.h>
#include <wx/textentry.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "HostState.h"
#include "HostSteps.h"
#include "shell/MainFrame.h"
#include "shell/ModalWindows.h"
#include "shell/TarvexApp.h"

namespace testhost {
namespace {

const StepRegistration waitFile("waitfile", [](Script&, const std::string& rest) {
  return std::filesystem::exists(rest) ? Done() : Waiting();
});

// until the program's temporary folder holds NAME
const StepRegistration waitTemp("waittemp", [](Script& script, const std::string& rest) {
  return std::filesystem::exists(script.Frame()->GetTempFolder() / rest) ? Done() : Waiting();
});

// until a second start has been handed over N times
const StepRegistration waitActivations("waitactivations", [](Script& script, const std::string& rest) {
  return script.Frame()->GetActivateInstanceCount() < std::atoi(rest.c_str()) ? Waiting() : Done();
});

// until the menu commands of cmd steps have returned
const StepRegistration waitCmd("waitcmd", [](Script&, const std::string&) {
  return RunningCommand::Count() > 0 ? Waiting() : Done();
});

const StepRegistration waitNoModal("waitnomodal", [](Script& script, const std::string&) {
  if (ModalDialog() || g_fileDialog || g_dirDialog) return Waiting();
  // A modal-wait job is modal before its progress window shows.
  if (JobRunsUnseen(script.Frame())) return Waiting("a job running before its window shows");
  return Done();
});

// until that many modal dialogs are open
const StepRegistration waitModal("waitmodal", [](Script&, const std::string& rest) {
  return CModalWindows::Dialogs().size() != size_t(std::atoi(rest.c_str())) ? Waiting() : Done();
});

// until the innermost modal dialog of wx is the active window (keys go to it)
const StepRegistration waitActive("waitactive", [](Script&, const std::string&) {
  const auto& dialogs = CModalWindows::Dialogs();
  return dialogs.empty() || !dialogs.back()->IsActive() ? Waiting() : Done();
});

// until the main window is the active window again (keys go to it), after a dialog closed: the
// tests' X servers run no window manager, which would give the focus back, so the main window is
// presented as one would.
const StepRegistration waitMainActive("waitmainactive", [](Script&, const std::string&) {
  auto* main = dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow());
  if (!main) return Waiting("no main window");
  if (main->IsActive()) return Done();
  main->Raise();
  return Waiting("the main window is not active");
});

// "waitdialog [TITLE]": until a modal dialog of wx (with that title) is shown
const StepRegistration waitDialog("waitdialog", [](Script&, const std::string& rest) {
  wxDialog* dialog = ModalDialog();
  return !dialog || (!rest.empty() && dialog->GetTitle().utf8_string() != rest) ? Waiting() : Done();
});

const StepRegistration waitMenu("waitmenu", [](Script&, const std::string&) {
  return CModalWindows::Menus().empty() ? Waiting() : Done();
});

// "menutexts LABEL": the texts of the innermost open menu's items as the toolkit shows them
// (its own mnemonic marks, '_'), submenus' items after their popup's
const StepRegistration menuTexts("menutexts", [](Script&, const std::string& rest) {
  const auto& menus = CModalWindows::Menus();
  if (menus.empty()) return Waiting("no open menu");
  std::string texts;
  std::function<void(wxMenu&)> walk = [&](wxMenu& menu) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
      if (item->IsSeparator()) continue;
      GtkWidget* widget = item->GetMenuItem();
      const char* shown = widget && GTK_IS_MENU_ITEM(widget) ? gtk_menu_item_get_label(GTK_MENU_ITEM(widget)) : nullptr;
      texts += (texts.empty() ? "" : ",") + std::string(shown ? shown : "");
      if (item->GetSubMenu()) walk(*item->GetSubMenu());
    }
  };
  walk(*menus.back());
  Append(rest + ".menutexts=" + texts + "\n");
  return Done();
});

// A real click through the X server in the middle of a menu's widget, once it is on the screen
// (click false: the pointer only moves there).
StepEnd ClickWidget(GtkWidget* widget, const char* notShown, bool click = true) {
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window || !gtk_widget_get_mapped(widget)) return Waiting(notShown);
  GtkAllocation at;
  gtk_widget_get_allocation(widget, &at);
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  wxUIActionSimulator input;
  input.MouseMove(x + at.x + at.width / 2, y + at.y + at.height / 2);
  if (click) input.MouseClick();
  return Done();
}

// The item labelled label of menu or of one of its submenus (those first, a submenu's after it),
// or null.
wxMenuItem* FindMenuItem(wxMenu& menu, const std::string& label) {
  for (wxMenuItem* item : menu.GetMenuItems())
    if (!item->IsSeparator() && item->GetItemLabelText().utf8_string() == label) return item;
  for (wxMenuItem* item : menu.GetMenuItems())
    if (wxMenu* sub = item->GetSubMenu())
      if (wxMenuItem* found = FindMenuItem(*sub, label)) return found;
  return nullptr;
}

// "menupick LABEL": once the innermost open menu (or a submenu of it, opened by a pick of its
// item) shows an item labelled LABEL on the screen, a real click on it through the X server; the
// item of a submenu gets the pointer instead, which opens the submenu as a user's pointer does
// (the toolkit opens it after a delay of its own, and a click meanwhile would close it again)
const StepRegistration menuPick(
    "menupick",
    [](Script&, const std::string& rest) {
      const auto& menus = CModalWindows::Menus();
      if (menus.empty()) return Waiting("no open menu");
      if (wxMenuItem* item = FindMenuItem(*menus.back(), rest))
        return ClickWidget(item->GetMenuItem(), "the item not on the screen", !item->GetSubMenu());
      return Waiting("no item " + rest + " in the open menu");
    },
    StepInput::kReal);

// "menubarpick LABEL": once the main window's menu bar shows a menu titled LABEL (its title
// without the mnemonic, "帮助" for "帮助(&H)") on the screen, a real click on the title through
// the X server: the menu opens as a user's click opens it
const StepRegistration menuBarPick(
    "menubarpick",
    [](Script& script, const std::string& rest) {
      wxMenuBar* bar = script.Frame()->GetMenuBar();
      if (!bar) return Waiting("no menu bar");
      for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        std::string title = bar->GetMenuLabelText(i).utf8_string();
        if (const std::size_t open = title.find('('); open != std::string::npos) title.erase(open);
        if (title != rest) continue;
        return ClickWidget(bar->GetMenu(i)->m_owner, "the menu's title not on the screen");
      }
      return Waiting("no menu " + rest + " in the menu bar");
    },
    StepInput::kReal);

const StepRegistration waitFrames("waitframes", [](Script&, const std::string& rest) {
  return wxGetApp().GetFrames().size() < size_t(std::atoi(rest.c_str())) ? Waiting() : Done();
});

// until the message-box hook has answered N boxes
const StepRegistration waitMsgBox("waitmsgbox", [](Script&, const std::string& rest) {
  return g_messageBoxes < std::atoi(rest.c_str()) ? Waiting() : Done();
});

// until the main window is shown on the screen
const StepRegistration waitShown("waitshown", [](Script& script, const std::string&) {
  GtkWidget* widget = script.Frame()->GetHandle();
  if (!script.Frame()->IsShown() || !widget || !gtk_widget_get_mapped(widget))
    return Waiting("the main window not mapped");
  return Done();
});

// until the program has done all that it was asked (Script::Settled)
const StepRegistration settle("settle", [](Script& script, const std::string&) {
  if (std::string saw; !script.Settled(saw)) return Waiting(saw);
  return Done();
});

// until the status countdown has run out
const StepRegistration waitIdle("waitidle", [](Script& script, const std::string&) {
  return script.Frame()->GetStatusCountdown() > 0 ? Waiting() : Done();
});

// "waitfocustext TEXT": until the focused text field holds TEXT (nothing: empty)
const StepRegistration waitFocusText("waitfocustext", [](Script&, const std::string& rest) {
  auto* text = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
  return !text || text->GetValue().utf8_string() != rest ? Waiting() : Done();
});

}  // namespace
}  // namespace testhost
