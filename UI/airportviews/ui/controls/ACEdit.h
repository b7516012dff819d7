#pragma once
// The auto-complete edit: a text field with a drop-down list (ACListWnd, a popup) of the
// entries that begin with the typed text. The arrow and paging keys move through the list and
// copy the chosen entry (before its first "(") into the field; a click picks an entry; Return,
// Escape, losing the focus, or moving the dialog close the list.
#include <wx/popupwin.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "airportviews/controls/AutoCompleteList.h"

class ACEdit;

class ACListWnd : public wxPopupWindow {
 public:
  explicit ACListWnd(ACEdit* owner);

  ACListModel& Model() { return m_model; }
  // Shows or hides the popup as the model says, under the owner, with the model's rows.
  void Update();
  // The row under a point of the popup, or -1.
  int HitTest(const wxPoint& point) const;
  int RowHeight() const { return m_rowHeight; }

 private:
  void OnPaint(wxPaintEvent&);
  void OnMotion(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnWheel(wxMouseEvent& event);
  void OnTimer(wxTimerEvent&);

  ACEdit* m_owner;
  ACListModel m_model;
  int m_rowHeight = 16;
  int m_hover = -1;
  wxTimer m_timer;
  wxRect m_dialogRect;
};

class ACEdit : public wxTextCtrl {
 public:
  static constexpr int kModeList = 1;
  static constexpr int kModeNavigateOpens = 16;

  ACEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
         const wxSize& size = wxDefaultSize, long style = 0);
  ~ACEdit() override;

  // Creates the popup (hidden).
  void Init();
  // Mode bits; 16 is kept as 17 (list completion with it).
  void SetMode(int bits);
  void AddString(const std::string& entry);

  ACListWnd* GetList() const { return m_list; }
  bool IsListShown() const { return m_list && m_list->IsShown(); }

  // The key handling: returns whether the key was used. fromPopup: the popup's click chose
  // the highlighted entry.
  bool HandleKey(int key, bool fromPopup = false);

 private:
  void OnText(wxCommandEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKillFocus(wxFocusEvent& event);

  ACListWnd* m_list = nullptr;
  int m_mode = 1;
  bool m_busy = false;
};
