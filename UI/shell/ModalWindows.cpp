#include "shell/ModalWindows.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <algorithm>
#include <map>

namespace {

struct Tracker : CModalWindows {
  std::vector<wxDialog*> dialogs;
  // How often each open dialog has entered: a file dialog's ShowModal runs the dialog's own,
  // and both tell the hook.
  std::map<wxDialog*, int> entered;
  std::vector<wxMenu*> menus;
  void OnCharHook(wxKeyEvent& event) {
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* top = focus ? wxGetTopLevelParent(focus) : nullptr;
    auto* dialog = dynamic_cast<wxDialog*>(top);
    if (!dialog && !dialogs.empty()) dialog = dialogs.back();
    if (!dialog || !HandleDialogKey(dialog, event)) event.Skip();
  }
};

Tracker* g_tracker = nullptr;

const std::vector<wxDialog*> kNoDialogs;
const std::vector<wxMenu*> kNoMenus;

// Dialogs that the toolkit draws itself: their keys are their own.
bool IsNative(wxDialog* dialog) {
  return dynamic_cast<wxMessageDialogBase*>(dialog) || dynamic_cast<wxFileDialogBase*>(dialog) ||
         dynamic_cast<wxDirDialogBase*>(dialog);
}

wxButton* UsableButton(wxWindow* window) {
  auto* button = dynamic_cast<wxButton*>(window);
  return button && button->IsShown() && button->IsEnabled() ? button : nullptr;
}

// The button that Enter presses: the one made the default, else the affirmative one (OK).
wxButton* DefaultButton(wxDialog* dialog) {
  if (wxButton* b = UsableButton(dialog->GetDefaultItem()); b && wxGetTopLevelParent(b) == dialog) return b;
  return UsableButton(dialog->FindWindow(dialog->GetAffirmativeId()));
}

#ifdef __WXGTK__
// The toolkit's own modal dialogs shown now that are no tracked dialog's window.
std::vector<GtkWindow*> ToolkitDialogs(const std::vector<wxDialog*>& tracked) {
  std::vector<GtkWindow*> found;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_visible(widget) || !gtk_window_get_modal(GTK_WINDOW(widget)))
      continue;
    if (std::none_of(tracked.begin(), tracked.end(), [widget](wxDialog* d) { return d->GetHandle() == widget; }))
      found.push_back(GTK_WINDOW(widget));
  }
  g_list_free(all);
  return found;
}

// The innermost of dialogs: one that no other of them stands on (is transient for).
GtkWindow* Innermost(const std::vector<GtkWindow*>& dialogs) {
  for (GtkWindow* candidate : dialogs) {
    const bool below = std::any_of(dialogs.begin(), dialogs.end(), [candidate](GtkWindow* other) {
      for (GtkWindow* w = gtk_window_get_transient_for(other); w; w = gtk_window_get_transient_for(w))
        if (w == candidate) return true;
      return false;
    });
    if (!below) return candidate;
  }
  return dialogs.empty() ? nullptr : dialogs.front();
}
#endif

void Press(wxButton* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

}  // namespace

namespace {

#ifdef __WXGTK__
// Every message box wraps its texts at the width the toolkit gives it, inside a word where a
// word (a long path) is wider than that: its whole text stays on the screen.
void WrapLabels(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) {
    gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
    return;
  }
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { WrapLabels(child); }, nullptr);
}

// As a box is shown the toolkit sizes it and places it by its unwrapped texts (for a long
// path, wider than the screen and off its left edge); the box then wraps and narrows. It is
// centred again by its size from then on, so that it lies on the screen as it shows.
gboolean OnWidgetShow(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (GTK_IS_MESSAGE_DIALOG(object)) {
    WrapLabels(GTK_WIDGET(object));
    gtk_window_set_position(GTK_WINDOW(object), GTK_WIN_POS_CENTER_ALWAYS);
  }
  return TRUE;  // stays installed
}
#endif

}  // namespace

void CModalWindows::Install() {
  if (g_tracker) return;
  g_tracker = new Tracker;
  g_tracker->Register();
#ifdef __WXGTK__
  static const gulong wrapHook = g_signal_add_emission_hook(
      g_signal_lookup("show", GTK_TYPE_WIDGET), 0, OnWidgetShow, nullptr, nullptr);
  (void)wrapHook;
#endif
}

void CModalWindows::Uninstall() {
  if (!g_tracker) return;
  g_tracker->Unregister();
  delete g_tracker;
  g_tracker = nullptr;
}

bool CModalWindows::AnyOpen() {
  if (!g_tracker) return false;
  if (!g_tracker->dialogs.empty() || !g_tracker->menus.empty()) return true;
#ifdef __WXGTK__
  return !ToolkitDialogs(g_tracker->dialogs).empty();
#else
  return false;
#endif
}

const std::vector<wxDialog*>& CModalWindows::Dialogs() { return g_tracker ? g_tracker->dialogs : kNoDialogs; }

const std::vector<wxMenu*>& CModalWindows::Menus() { return g_tracker ? g_tracker->menus : kNoMenus; }

bool CModalWindows::CloseInnermost() {
  if (!g_tracker) return false;
  if (!g_tracker->menus.empty()) {
    wxMenu* menu = g_tracker->menus.back();
#ifdef __WXGTK__
    if (menu->m_menu && GTK_IS_MENU_SHELL(menu->m_menu)) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu->m_menu));
#endif
    // The cancel has closed it, and its closing has been told; a menu that is not on screen
    // any more (or a toolkit without a way to cancel it) is forgotten all the same, so that it
    // never keeps the program from ending.
    auto& menus = g_tracker->menus;
    menus.erase(std::remove(menus.begin(), menus.end(), menu), menus.end());
    return true;
  }
#ifdef __WXGTK__
  // A dialog that the toolkit runs itself (the print dialog) closes through its own cancel
  // response; the call that showed it returns as after the user's cancel.
  if (GtkWindow* toolkit = Innermost(ToolkitDialogs(g_tracker->dialogs))) {
    gtk_dialog_response(GTK_DIALOG(toolkit), GTK_RESPONSE_CANCEL);
    return true;
  }
#endif
  if (g_tracker->dialogs.empty()) return false;
  wxDialog* dialog = g_tracker->dialogs.back();
#ifdef __WXGTK__
  // A box that the toolkit runs itself (a message box) answers only to its own response.
  if (GtkWidget* widget = dialog->GetHandle(); !dialog->IsModal() && widget && GTK_IS_DIALOG(widget)) {
    gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CANCEL);
    return true;
  }
#endif
  if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  return true;
}

void CModalWindows::Forget(wxDialog* dialog) {
  if (!g_tracker || !g_tracker->entered.count(dialog)) return;
  g_tracker->entered[dialog] = 1;
  g_tracker->Exit(dialog);
}

void CModalWindows::FilterEvent(wxEvent& event) {
  if (!g_tracker) return;
  const wxEventType type = event.GetEventType();
  if (type != wxEVT_MENU_OPEN && type != wxEVT_MENU_CLOSE) return;
  wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu();
  if (!menu) return;
  auto& menus = g_tracker->menus;
  // The toolkit tells the opening and closing of each menu once, but an event that is
  // passed on reaches this filter again: a menu is kept once.
  const auto at = std::find(menus.begin(), menus.end(), menu);
  if (type == wxEVT_MENU_OPEN) {
    if (at == menus.end()) menus.push_back(menu);
  } else if (at != menus.end()) {
    menus.erase(at);
  }
}

bool CModalWindows::HandleDialogKey(wxDialog* dialog, wxKeyEvent& event) {
  if (event.HasModifiers()) return false;
  const int key = event.GetKeyCode();
  wxWindow* focus = wxWindow::FindFocus();
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    // A dialog without an affirmative button keeps Enter for itself.
    if (dialog->GetAffirmativeId() == wxID_NONE) return false;
    if (auto* text = dynamic_cast<wxTextCtrl*>(focus); text && text->IsMultiLine()) return false;
    // Enter on a button presses that button.
    wxButton* button = focus && wxGetTopLevelParent(focus) == dialog ? UsableButton(focus) : nullptr;
    if (!button) button = DefaultButton(dialog);
    if (!button) return false;
    Press(button);
    return true;
  }
  if (key == WXK_ESCAPE) {
    const int escape = dialog->GetEscapeId();
    if (escape == wxID_NONE) return false;
    if (wxButton* cancel = UsableButton(dialog->FindWindow(escape == wxID_ANY ? wxID_CANCEL : escape))) {
      Press(cancel);
      return true;
    }
    // A cancel id without its button: Esc closes the dialog as its close box does.
    if (escape != wxID_ANY) {
      dialog->Close();
      return true;
    }
  }
  return false;
}

int CModalWindows::Enter(wxDialog* dialog) {
  auto* self = static_cast<Tracker*>(this);
  if (++self->entered[dialog] > 1) return wxID_NONE;
  self->dialogs.push_back(dialog);
  if (!IsNative(dialog)) {
    dialog->Bind(wxEVT_CHAR_HOOK, &Tracker::OnCharHook, self);
    // Keys reach a dialog only through a control that has the focus: a dialog whose controls
    // cannot take it (all disabled, say) gives it to its default button, as a dialog of the
    // desktop the program comes from does.
    dialog->CallAfter([dialog] {
      wxWindow* focus = wxWindow::FindFocus();
      if (focus && wxGetTopLevelParent(focus) == dialog) return;
      if (wxButton* button = DefaultButton(dialog)) button->SetFocus();
      else dialog->SetFocus();
    });
  }
  return wxID_NONE;
}

void CModalWindows::Exit(wxDialog* dialog) {
  auto* self = static_cast<Tracker*>(this);
  if (const auto at = self->entered.find(dialog); at != self->entered.end() && --at->second > 0) return;
  self->entered.erase(dialog);
  auto& dialogs = self->dialogs;
  if (const auto at = std::find(dialogs.rbegin(), dialogs.rend(), dialog); at != dialogs.rend())
    dialogs.erase(std::next(at).base());
  if (!IsNative(dialog)) dialog->Unbind(wxEVT_CHAR_HOOK, &Tracker::OnCharHook, self);
}
