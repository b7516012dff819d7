#pragma once
// What the result views share on wx: canvas pictures as bitmaps, the clipboard, the save
// dialog, message boxes, list filling and selection, and the context menus.
#include <wx/bitmap.h>
#include <wx/listctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas/Canvas.h"
#include "resultviews/ResultText.h"

namespace resultui {

wxBitmap ToBitmap(const tarvex::canvas::Canvas& canvas);

// Puts text (UTF-8) or a picture on the clipboard; false when the clipboard cannot be opened.
bool PutText(const std::string& utf8);
bool PutPicture(const tarvex::canvas::Canvas& canvas);

// A save dialog's settings.
struct SaveRequest {
  std::string title;
  std::string defaultName;
  std::string defaultExt;  // without the dot
  std::string filter;      // wx wildcard text
  bool overwritePrompt = false;
};
// Asks for a path; nothing when the user cancels. The chooser can be replaced (null: the
// file dialog), for instance by a program that drives the views itself.
using SavePathChooser = std::function<std::optional<std::string>(wxWindow*, const SaveRequest&)>;
void SetSavePathChooser(SavePathChooser chooser);
std::optional<std::string> AskSavePath(wxWindow* parent, const SaveRequest& request);

// A message box with the program's title; returns wxOK or wxCANCEL (or the button pressed).
int Message(wxWindow* parent, const std::string& text, long style = wxOK);
// "error: " + what, in a box with an OK button.
void ReportError(wxWindow* parent, const std::string& what);

// Replaces the list's columns and rows (centred columns).
void SetColumns(wxListCtrl* list, const std::vector<resultviews::ColumnSpec>& columns);
void AddRow(wxListCtrl* list, const std::vector<std::string>& texts);
std::vector<int> SelectedItems(wxListCtrl* list);
int FirstSelected(wxListCtrl* list);
// Every row's texts, column by column.
std::vector<std::vector<std::string>> ListTexts(wxListCtrl* list);

// Pops a menu of (command, label) items at the mouse position; the chosen command is sent to
// the window as a menu event.
void PopupCommands(wxWindow* window, const std::vector<std::pair<int, std::string>>& items);

// Makes the view fill its frame's client area.
void FillFrame(wxWindow* view);

// Runs the program's viewer for a file (an argument vector, no shell).
void OpenWithViewer(const std::string& path);

}  // namespace resultui
