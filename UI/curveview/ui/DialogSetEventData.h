#pragma once
// Dialog 167 "事件数据新值": the value that the marked events' samples (or the samples outside
// them) are set to. Offers 20 first; OK refuses values outside 10..200 with the range message
// and stays open.
#include <wx/dialog.h>

class wxTextCtrl;

class DialogSetEventData : public wxDialog {
 public:
  explicit DialogSetEventData(wxWindow* parent);
  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;
  bool Validate() override;

  // After OK, the value given.
  float Value() const { return m_value; }

 private:
  float m_value = 20.0f;
  wxTextCtrl* m_edit;
};
