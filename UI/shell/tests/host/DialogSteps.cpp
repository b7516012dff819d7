// Steps that drive dialogs: the program's own dialogs of wx, the file dialog and the folder
// chooser, and the toolkit's own dialogs (the print dialog, message boxes).
#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/uiaction.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <execinfo.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "HostState.h"
#include "HostSteps.h"
#include "airportviews/ui/ChooseMonitorPointDlg.h"
#include "airportviews/ui/FlightBatchDeleteDlg.h"
#include "airportviews/ui/FlightNoDlg.h"
#include "airportviews/ui/ImportFlightDlg.h"
#include "curveview/ui/AddEvent.h"
#include "curveview/ui/DialogSetEventData.h"
#include "document/ui/ChangType.h"
#include "import/ui/DialogRead3470E.h"
#include "shell/AboutDlg.h"
#include "shell/CommandIds.h"
#include "shell/DialogLogOpenMode.h"
#include "shell/MainFrame.h"
#include "shell/TypeSelect.h"

// Last: the X headers' macros (None, Status, ...) would clash with names of the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace testhost {
namespace {

// What a step that waits for a dialog to take input sees meanwhile. When the dialog's own loop
// runs but this handler is dispatched deeper (a loop of the toolkit's runs inside the dialog's),
// the stack that runs it is told once per dialog as "looptrace": the frames between the
// dialog's loop and this handler name the inner loop.
std::string UnderAnotherLoop(wxDialog* dialog) {
  static std::set<wxDialog*> traced;
  const std::string state = DialogLoopState(dialog);
  if (state.find("its loop active, depth") != std::string::npos && traced.insert(dialog).second) {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    std::string trace;
    if (char** names = ::backtrace_symbols(frames, n)) {
      for (int i = 0; i < n; ++i) trace += (i ? " < " : "") + std::string(names[i]);
      std::free(names);
    }
    Append("looptrace=" + trace + "\n");
  }
  return "the dialog under another loop (a wait's), where a user cannot press it (" + state + ")";
}

// One of the program's dialogs, shown modally as its command shows it; when it has ended,
// "dialogend.NAME=CODE" (ok, cancel or the number), with the log open-mode dialog's two
// choices.
void ShowNamedDialog(CMainFrame* frame, const std::string& name) {
  int code = -2;
  std::string extra;
  auto run = [&](auto& dialog) { code = dialog.ShowModal(); };
  if (name == "about") { CAboutDlg d(frame); run(d); }
  else if (name == "logopenmode") {
    DialogLogOpenMode d(nullptr);
    run(d);
    extra = "|open=" + std::to_string(int(d.Open())) + "|dontshow=" + std::to_string(int(d.DontShow()));
  }
  else if (name == "typeselect") { CCTypeSelect d(frame); run(d); }
  else if (name == "typeselect1") { CCTypeSelect1 d(frame); run(d); }
  else if (name == "typeselect2") { CCTypeSelect2 d(frame); run(d); }
  else if (name == "changtype") { CChangType d(frame); run(d); }
  else if (name == "addevent") { CAddEvent d(frame); run(d); }
  else if (name == "seteventdata") { DialogSetEventData d(frame); run(d); }
  else if (name == "read3470e") { CDialogRead3470E d(frame); run(d); }
  else if (name == "choosemonitorpoint") { ChooseMonitorPointDlg d(frame); run(d); }
  else if (name == "batchdelete") { CFlightBatchDeleteDlg d(frame); run(d); }
  else if (name == "importflight") { CImportFlightDlg d(frame); code = d.DoModal(); }
  else if (name == "flightno") { CFlightNoDlg d(frame); code = d.DoModal(); }
  const std::string text = code == wxID_OK ? "ok" : code == wxID_CANCEL ? "cancel" : std::to_string(code);
  Append("dialogend." + name + "=" + text + extra + "\n");
}

// "showdialog NAME": the script goes on inside the dialog.
const StepRegistration showNamedDialog("showdialog", [](Script& script, const std::string& rest) {
  script.GoOnInside();
  RunningCommand running;
  ShowNamedDialog(script.Frame(), rest);
  return OwnWay();
});

// "dialog LABEL": the modal dialog's title and the labels (and check states) of its controls,
// and the text of its edit controls.
const StepRegistration dialogDump("dialog", [](Script&, const std::string& rest) {
  wxDialog* dialog = ModalDialog();
  std::ostringstream out;
  std::string label = rest.empty() ? "dialog" : rest;
  if (!dialog) {
    out << label << ".title=<none>\n";
  } else {
    out << label << ".title=" << dialog->GetTitle().utf8_string() << "\n";
    for (wxWindow* child : dialog->GetChildren()) {
      wxString text = child->GetLabel();
      if (text.empty()) continue;
      out << label << ".control=" << CommandFromWxId(child->GetId()) << "|" << text.utf8_string();
      if (auto* check = dynamic_cast<wxCheckBox*>(child)) out << "|" << (check->GetValue() ? 1 : 0);
      out << "\n";
    }
    for (wxWindow* child : dialog->GetChildren())
      if (auto* edit = dynamic_cast<wxTextCtrl*>(child))
        out << label << ".text=" << CommandFromWxId(edit->GetId()) << "|" << edit->GetValue().utf8_string() << "\n";
  }
  out << label << ".end=1\n";
  Append(out.str());
  return Done();
});

// "dialogtext ID TEXT": the text of an edit control of the modal dialog.
const StepRegistration dialogText("dialogtext", [](Script&, const std::string& rest) {
  wxDialog* dialog = ModalDialog();
  if (!dialog) return Done();
  std::istringstream args(rest);
  int id = 0;
  args >> id;
  std::string text = RestOfLine(args);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(WxId(id)))) edit->SetValue(wxString::FromUTF8(text));
  return Done();
});

// "dialogcheck ID 0|1": a check box of the modal dialog set; 1 clicks a radio button.
const StepRegistration dialogCheck("dialogcheck", [](Script&, const std::string& rest) {
  wxDialog* dialog = ModalDialog();
  if (!dialog) return Done();
  std::istringstream args(rest);
  int id = 0, value = 0;
  args >> id >> value;
  if (auto* check = dynamic_cast<wxCheckBox*>(dialog->FindWindow(WxId(id)))) check->SetValue(value != 0);
  // A radio button is clicked: selected, and its handler told.
  if (auto* radio = dynamic_cast<wxRadioButton*>(dialog->FindWindow(WxId(id))); radio && value) {
    radio->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, radio->GetId());
    click.SetEventObject(radio);
    click.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(click);
  }
  return Done();
});

// "dialogbutton ok|cancel" presses that button of the modal dialog.
const StepRegistration dialogButton("dialogbutton", [](Script&, const std::string& rest) {
  wxDialog* dialog = ModalDialog();
  if (!dialog) return Done();
  if (!TakesInputNow(dialog)) return Waiting(UnderAnotherLoop(dialog));
  wxCommandEvent click(wxEVT_BUTTON, rest == "ok" ? wxID_OK : wxID_CANCEL);
  click.SetEventObject(dialog);
  dialog->GetEventHandler()->ProcessEvent(click);
  return Done();
});

// "focus ID": the control with that id in the modal dialog (else the main window) takes the
// focus.
const StepRegistration focusControl("focus", [](Script& script, const std::string& rest) {
  wxWindow* top = ModalDialog();
  if (!top) top = script.Frame();
  if (wxWindow* control = top->FindWindow(WxId(std::atoi(rest.c_str())))) control->SetFocus();
  return Done();
});

// How far filedialog and dirdialog have got with the dialog they fill.
int g_fileDialogTries = 0;
int g_fileDialogClicked = 0;  // the file dialog (by g_fileDialogShows) whose OK was pressed

// "filedialog PATH": the path goes into the open file dialog, then OK is pressed once the
// dialog has taken the path.
const StepRegistration fillFileDialog("filedialog", [](Script& script, const std::string& rest) {
  wxFileDialog* dialog = g_fileDialog;
  if (g_fileDialogClicked) {
    // OK was pressed: the step ends once that dialog has closed (a busy machine's chooser
    // may not have taken the press yet: it is pressed again now and then)
    if (dialog && g_fileDialogShows == g_fileDialogClicked && TakesInputNow(dialog) &&
        g_fileDialogTries++ % 50 == 0) {
      wxCommandEvent again(wxEVT_BUTTON, wxID_OK);
      again.SetEventObject(dialog);
      dialog->GetEventHandler()->ProcessEvent(again);
    }
    if (g_fileDialog && g_fileDialogShows == g_fileDialogClicked)
      return Waiting("the file dialog still open after OK (" + DialogLoopState(g_fileDialog) + ")");
    g_fileDialogClicked = 0;
    g_fileDialogTries = 0;
    return Done();
  }
  if (!dialog || dialog->GetPath().utf8_string() != rest) {
    // Put again now and then: the dialog may drop a path given while it was still filling.
    if (dialog && g_fileDialogTries++ % 10 == 0) dialog->SetPath(wxString::FromUTF8(rest));
    return Waiting(dialog ? "the dialog holds " + dialog->GetPath().utf8_string() : "no file dialog");
  }
  if (!TakesInputNow(dialog)) return Waiting(UnderAnotherLoop(dialog));
  g_fileDialogTries = 1;
  g_fileDialogClicked = g_fileDialogShows;
  wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
  click.SetEventObject(dialog);
  script.ComeBackInside();
  dialog->GetEventHandler()->ProcessEvent(click);
  return OwnWay();
});

// "filedialogpath PATH": the path goes into the open file dialog, and the step ends once the
// dialog holds it and takes input; a filedialog of the same path then presses OK at once (a
// clock started between the two times from the OK).
const StepRegistration putFileDialogPath("filedialogpath", [](Script&, const std::string& rest) {
  wxFileDialog* dialog = g_fileDialog;
  if (!dialog || dialog->GetPath().utf8_string() != rest) {
    if (dialog && g_fileDialogTries++ % 10 == 0) dialog->SetPath(wxString::FromUTF8(rest));
    return Waiting(dialog ? "the dialog holds " + dialog->GetPath().utf8_string() : "no file dialog");
  }
  if (!TakesInputNow(dialog)) return Waiting(UnderAnotherLoop(dialog));
  g_fileDialogTries = 0;
  return Done();
});

// The folder that a folder chooser shows now.
std::string ChooserFolder(wxDirDialog* dialog) {
#ifdef __WXGTK__
  if (GtkWidget* widget = dialog->GetHandle(); widget && GTK_IS_FILE_CHOOSER(widget)) {
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(widget));
    std::string text = folder ? folder : "";
    g_free(folder);
    return text;
  }
#endif
  return dialog->GetPath().utf8_string();
}

// "dirdialog PATH": the folder goes into the folder chooser, then it is accepted once the
// chooser shows that folder (GTK's chooser tells wx its folder only when it is accepted).
const StepRegistration fillDirDialog("dirdialog", [](Script& script, const std::string& rest) {
  wxDirDialog* dialog = g_dirDialog;
  if (!dialog) return Waiting("no folder chooser");
  if (g_fileDialogTries++ == 0) dialog->SetPath(wxString::FromUTF8(rest));
  const std::string shown = ChooserFolder(dialog);
  if (std::filesystem::path(shown) != std::filesystem::path(rest)) return Waiting("the chooser shows " + shown);
  if (!TakesInputNow(dialog)) return Waiting(UnderAnotherLoop(dialog));
  g_fileDialogTries = 0;
  script.GoOnInside();
#ifdef __WXGTK__
  dialog->GTKOnAccept();
#else
  dialog->EndModal(wxID_OK);
#endif
  return OwnWay();
});

// "filedialogdir LABEL": the folder the open file dialog shows (LABEL.dir), once it has one
const StepRegistration fileDialogDir("filedialogdir", [](Script&, const std::string& rest) {
  if (!g_fileDialog || g_fileDialog->GetDirectory().empty()) return Waiting();
  Append(rest + ".dir=" + g_fileDialog->GetDirectory().utf8_string() + "\n");
  return Done();
});

// "filefilters LABEL NAME...": the open file dialog's file types as its chooser offers them,
// in order (LABEL.filters, '|'-separated), the one chosen now (LABEL.current), and for each type
// the given file names it lists (LABEL.shows.TYPE, '|'-separated), once the dialog is shown
const StepRegistration fileFilters("filefilters", [](Script&, const std::string& rest) {
  GtkWidget* chooser = g_fileDialog ? g_fileDialog->GetHandle() : nullptr;
  if (!chooser || !GTK_IS_FILE_CHOOSER(chooser)) return Waiting("no file dialog");
  std::istringstream args(rest);
  std::string label, name;
  args >> label;
  std::vector<std::string> names;
  while (args >> name) names.push_back(name);
  std::ostringstream out;
  std::string filters;
  GSList* all = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
  for (GSList* f = all; f; f = f->next) {
    GtkFileFilter* filter = GTK_FILE_FILTER(f->data);
    const std::string title = gtk_file_filter_get_name(filter) ? gtk_file_filter_get_name(filter) : "";
    filters += (filters.empty() ? "" : "|") + title;
    std::string shown;
    for (const std::string& file : names) {
      GtkFileFilterInfo info{};
      info.contains = GtkFileFilterFlags(gtk_file_filter_get_needed(filter));
      info.filename = file.c_str();
      info.display_name = file.c_str();
      info.uri = "";
      info.mime_type = "application/octet-stream";
      if (gtk_file_filter_filter(filter, &info)) shown += (shown.empty() ? "" : "|") + file;
    }
    out << label << ".shows." << title << "=" << shown << "\n";
  }
  g_slist_free(all);
  GtkFileFilter* current = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
  out << label << ".filters=" << filters << "\n"
      << label << ".current=" << (current && gtk_file_filter_get_name(current) ? gtk_file_filter_get_name(current) : "") << "\n";
  Append(out.str());
  return Done();
});

// until the file dialog (the toolkit's chooser) is the active window (the one keys go to)
const StepRegistration waitChooserActive("waitchooseractive", [](Script&, const std::string&) {
  GtkWidget* chooser = g_fileDialog ? g_fileDialog->GetHandle() : nullptr;
  if (!chooser || !GTK_IS_WINDOW(chooser) || !gtk_window_is_active(GTK_WINDOW(chooser))) {
    // as a window manager (the tests' X servers have none) gives a shown dialog the focus
    if (chooser && GTK_IS_WINDOW(chooser) && gtk_widget_get_visible(chooser)) gtk_window_present(GTK_WINDOW(chooser));
    return Waiting(chooser ? "the file dialog not active" : "no file dialog");
  }
  return Done();
});

// until a dialog of the toolkit's own (the print dialog) is shown
const StepRegistration waitGtkDialog("waitgtkdialog", [](Script&, const std::string&) {
  return GtkDialogTitles().empty() ? Waiting("no toolkit dialog") : Done();
});

const StepRegistration waitNoGtkDialog("waitnogtkdialog", [](Script&, const std::string&) {
  return !GtkDialogTitles().empty() ? Waiting("toolkit dialogs " + GtkDialogTitles()) : Done();
});

// until a dialog of the toolkit's (a file or folder chooser, the print dialog) is the active
// window: the one real keys go to
const StepRegistration waitGtkActive("waitgtkactive", [](Script&, const std::string&) {
  if (ActiveGtkDialog()) return Done();
  // The tests' X servers run no window manager, which would give a newly shown dialog the
  // focus: a shown dialog without it is presented as one would.
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) gtk_window_present(GTK_WINDOW(w->data));
  g_list_free(all);
  return Waiting("no active toolkit dialog; " + GtkWindowStates());
});

// The text field with the focus in the active toolkit dialog completes nothing as it is typed
// into: the toolkit completes a chooser's name after a delay of its own, which a test cannot
// wait for.
const StepRegistration noCompletion("nocompletion", [](Script&, const std::string&) {
  GtkWindow* dialog = ActiveGtkDialog();
  GtkWidget* focus = dialog ? gtk_window_get_focus(dialog) : nullptr;
  if (!focus || !GTK_IS_ENTRY(focus)) return Waiting("no text field with the focus");
  if (GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(focus))) {
    g_object_set(completion, "inline-completion", FALSE, "popup-completion", FALSE, nullptr);
    // (the chooser turns inline completion on again once its folder is read: its prefix is
    // refused instead, which the completion's signal allows)
    g_signal_connect(completion, "insert-prefix",
                     G_CALLBACK(+[](GtkEntryCompletion*, gchar*, gpointer) -> gboolean { return TRUE; }), nullptr);
  }
  return Done();
});

// "waitentrytext TEXT": until the text field that has the focus in the active toolkit dialog
// holds TEXT (a chooser's name or location field, completions included)
const StepRegistration waitEntryText("waitentrytext", [](Script&, const std::string& rest) {
  GtkWindow* dialog = ActiveGtkDialog();
  GtkWidget* focus = dialog ? gtk_window_get_focus(dialog) : nullptr;
  const std::string shown = focus && GTK_IS_ENTRY(focus) ? gtk_entry_get_text(GTK_ENTRY(focus)) : "<no field>";
  return shown != rest ? Waiting("the field holds " + shown) : Done();
});

// until the active toolkit dialog's default button (the one Enter in its text field presses)
// is enabled: a file chooser enables it only once it has checked the name typed, and Enter
// before that does nothing
const StepRegistration waitAccepting("waitaccepting", [](Script&, const std::string&) {
  GtkWindow* dialog = ActiveGtkDialog();
  GtkWidget* button = dialog ? gtk_window_get_default_widget(dialog) : nullptr;
  if (!button || !gtk_widget_is_sensitive(button))
    return Waiting(!dialog ? "no active toolkit dialog" : button ? "its default button disabled" : "no default button");
  return Done();
});

// "gtkdialogs LABEL": the titles of the toolkit's own dialogs shown now (the print dialog, for
// one), '|'-separated
const StepRegistration gtkDialogs("gtkdialogs", [](Script&, const std::string& rest) {
  Append((rest.empty() ? std::string("gtkdialogs") : rest) + ".titles=" + GtkDialogTitles() + "\n");
  return Done();
});

// Cancels every toolkit dialog shown now.
const StepRegistration gtkDialogCancel("gtkdialogcancel", [](Script&, const std::string&) {
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
  g_list_free(all);
  return Done();
});

// "recentitems LABEL": the files the file dialog's "recent" place lists now (the toolkit's
// recent manager that the dialog reads), as LABEL.recent, '|'-separated
const StepRegistration recentItems("recentitems", [](Script&, const std::string& rest) {
  std::string uris;
  GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
  for (GList* i = items; i; i = i->next) {
    auto* info = static_cast<GtkRecentInfo*>(i->data);
    uris += (uris.empty() ? "" : "|") + std::string(gtk_recent_info_get_uri(info));
    gtk_recent_info_unref(info);
  }
  g_list_free(items);
  Append(rest + ".recent=" + uris + "\n");
  return Done();
});

// "boxsize LABEL": each message box shown now as LABEL.box=WIDTH,HEIGHT (its window's size)
// and LABEL.at=X,Y,WIDTH,HEIGHT (where its window lies on the screen), and the size of the
// screen as LABEL.screen=WIDTH and LABEL.screenheight
const StepRegistration boxSize("boxsize", [](Script&, const std::string& rest) {
  const std::string label = rest.empty() ? std::string("boxsize") : rest;
  std::ostringstream out;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      out << label << ".box=" << gtk_widget_get_allocated_width(GTK_WIDGET(w->data)) << ","
          << gtk_widget_get_allocated_height(GTK_WIDGET(w->data)) << "\n";
      if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(w->data))) {
        GdkRectangle r{};
        gdk_window_get_frame_extents(window, &r);
        out << label << ".at=" << r.x << "," << r.y << "," << r.width << "," << r.height << "\n";
      }
    }
  g_list_free(all);
  out << label << ".screen=" << wxGetDisplaySize().x << "\n" << label << ".screenheight=" << wxGetDisplaySize().y << "\n";
  Append(out.str());
  return Done();
});

// The program's shown windows of the toolkit (its dialogs and message boxes included), highest
// in the X server's stacking order first: the first is the one the user sees on top.
std::vector<GtkWindow*> ShownWindowsTopFirst() {
  std::map<::Window, GtkWindow*> byId;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_TOPLEVEL && gtk_widget_get_visible(widget) &&
        window && GDK_IS_X11_WINDOW(window) && gdk_window_is_viewable(window))
      byId[GDK_WINDOW_XID(window)] = GTK_WINDOW(widget);
  }
  g_list_free(all);
  std::vector<GtkWindow*> top;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = count; i-- > 0;)
      if (auto it = byId.find(children[i]); it != byId.end()) top.push_back(it->second);
    XFree(children);
  }
  return top;
}

std::string WindowTitle(GtkWindow* window) {
  const char* title = window ? gtk_window_get_title(window) : nullptr;
  return title ? title : "";
}

// The message box shown on the screen (mapped), or null.
GtkWindow* ShownMessageBox() {
  for (GtkWindow* w : ShownWindowsTopFirst())
    if (GTK_IS_MESSAGE_DIALOG(w)) return w;
  return nullptr;
}

// "waitboxshown": until a message box is on the screen
const StepRegistration waitBoxShown("waitboxshown", [](Script&, const std::string&) {
  return ShownMessageBox() ? Done() : Waiting("no message box on the screen");
});

// "topwindow LABEL": what the user sees on top: the program's window highest on the screen as
// LABEL.top=TITLE (a message box's text after "|"), the window it belongs to (the one the
// desktop keeps it above) as LABEL.over=TITLE, and whether a window holds the pointer (its
// clicks go there whatever lies under them) as LABEL.pointerheld=0|1
const StepRegistration topWindow("topwindow", [](Script&, const std::string& rest) {
  const std::string label = rest.empty() ? std::string("topwindow") : rest;
  std::ostringstream out;
  const std::vector<GtkWindow*> shown = ShownWindowsTopFirst();
  GtkWindow* top = shown.empty() ? nullptr : shown.front();
  std::string text;
  if (top && GTK_IS_MESSAGE_DIALOG(top)) {
    gchar* t = nullptr;
    g_object_get(top, "text", &t, nullptr);
    text = t ? t : "";
    g_free(t);
  }
  out << label << ".top=" << WindowTitle(top) << "|" << text << "\n";
  out << label << ".over=" << WindowTitle(top ? gtk_window_get_transient_for(top) : nullptr) << "\n";
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  const bool held = wxWindow::GetCapture() != nullptr || gdk_display_device_is_grabbed(display, pointer);
  out << label << ".pointerheld=" << (held ? 1 : 0) << "\n";
  Append(out.str());
  return Done();
});

// "realboxok": a real click, through the X server, on the OK button of the message box on the
// screen (once one is there)
const StepRegistration realBoxOk(
    "realboxok",
    [](Script&, const std::string&) {
      GtkWindow* box = ShownMessageBox();
      if (!box) return Waiting("no message box on the screen");
      GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
      if (!button || !gtk_widget_get_mapped(button)) return Waiting("the box's OK button not on the screen");
      GtkAllocation a{};
      gtk_widget_get_allocation(button, &a);
      int x = 0, y = 0, ox = 0, oy = 0;
      if (!gtk_widget_translate_coordinates(button, GTK_WIDGET(box), a.width / 2, a.height / 2, &x, &y))
        return Waiting("the box's OK button not placed");
      gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(box)), &ox, &oy);
      wxUIActionSimulator input;
      input.MouseMove(ox + x, oy + y);
      input.MouseClick();
      return Done();
    },
    StepInput::kReal);

}  // namespace
}  // namespace testhost
