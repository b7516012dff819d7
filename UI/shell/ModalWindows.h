#pragma once
// Every modal window of the program in one place: the modal dialogs as they are shown (the
// program's own, message boxes, file and folder choosers), innermost last, the menus that are
// open (a context menu runs a loop of its own, like a dialog), and the toolkit's own modal
// dialogs that no dialog of wx stands for (the print dialogs: wx's print dialog runs GTK's,
// and the report prints through GTK directly).
//
// It also gives every dialog the keys of a dialog on the desktop the program comes from: Enter
// presses the default button wherever the focus is, except in a multi-line edit or on a focused
// button (which Enter presses); Esc presses the cancel button. A dialog whose affirmative or
// escape id is wxID_NONE keeps that key for itself.
//
// The shut-down asks it what is open and closes the innermost window, as Esc would, until
// nothing is open.
#include <wx/modalhook.h>

#include <functional>
#include <vector>

class wxDialog;
class wxEvent;
class wxKeyEvent;
class wxMenu;

class CModalWindows : public wxModalDialogHook {
 public:
  // Registers the one tracker (once; later calls do nothing).
  static void Install();
  static void Uninstall();

  // A modal dialog (the toolkit's own included) or a menu is open.
  static bool AnyOpen();
  static const std::vector<wxDialog*>& Dialogs();
  static const std::vector<wxMenu*>& Menus();
  // Closes the innermost open window as Esc would: the open menu, else the innermost of the
  // toolkit's own dialogs, else the innermost dialog (a native one, a message box say, through
  // its own cancel response). False when nothing is open.
  static bool CloseInnermost();
  // A dialog that another hook answered in its place, so that it was never shown (its end is
  // never told): it is not open.
  static void Forget(wxDialog* dialog);

  // The application's event filter passes every event here: menu opening and closing.
  static void FilterEvent(wxEvent& event);

  // The Enter and Esc rules for a dialog's key event; true when it was taken (exposed for the
  // dialogs that run no modal loop).
  static bool HandleDialogKey(wxDialog* dialog, wxKeyEvent& event);

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;
};
