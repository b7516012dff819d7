#pragma once
// What the result views share on wx: canvas pictures as bitmaps, the clipboard, the save
// dialog, message boxes, list filling and selection, and the context menus.
#include <wx/bitmap.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>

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

// Makes the list's header follow its cells when they scroll sideways (the header is drawn
// again whenever the cells are drawn at another horizontal position).
void HeaderFollowsScrolling(wxListCtrl* list);

// The width of the widest of the texts in the window's font. Digits count as the font's widest
// digit, so that this is never narrower than any text needs and equal to it where the font's
// digits share one width.
int WidestText(wxWindow* window, const std::vector<wxString>& texts);

// Widens each column to hold its caption and its texts (looked at in the first and last 100
// rows), and the first column also the check box; a column never gets narrower.
void FitColumns(wxListCtrl* list);

// The page of a result view: a window that fills the view and scrolls when the view is smaller
// than the page's least size. It paints the page at page coordinates and holds the view's
// controls, which layout places at page coordinates.
class ScrolledPage : public wxScrolledWindow {
 public:
  ScrolledPage(wxWindow* view, wxSize least);

  // The page: the view's client size, at least the least size.
  wxSize PageSize() const;
  void SetLeastSize(wxSize least);
  // Sizes the page again and runs layout (the view's size or the least size changed).
  void Relayout();
  // Moves a control of the page to page coordinates.
  void Place(wxWindow* control, int x, int y, int width, int height);
  // A point of this window in page coordinates.
  wxPoint PagePoint(wxPoint client) const { return CalcUnscrolledPosition(client); }

  std::function<void(wxDC& dc, wxSize page)> paint;
  std::function<void(wxSize page)> layout;

 private:
  wxWindow* m_view;
  wxSize m_least;
};

}  // namespace resultui
