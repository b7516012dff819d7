#pragma once
// The event tooltip of the document-data picture: a small popup beside the pointer that shows
// an event's texts. It takes neither the mouse nor the focus, so presses, releases and moves
// keep reaching the view under it.
#include <wx/popupwin.h>
#include <wx/string.h>

class wxStaticText;

class EventTip : public wxPopupWindow {
 public:
  explicit EventTip(wxWindow* parent);
  // Shows text with its top-left corner at a screen point.
  void ShowAt(const wxString& text, const wxPoint& screen);
  void HideTip();

 private:
  wxStaticText* m_label = nullptr;
};
