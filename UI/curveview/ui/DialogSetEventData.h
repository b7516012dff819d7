#pragma once
// Dialog 167 "事件数据新值": the value that the marked events' samples (or the samples outside
// them) are set to. Offers 20 first; OK refuses values outside 10..200 with the range message
// and stays open.
#include <wx/dialog.h>

class DialogSetEventData : public wxDialog {
 public:
  explicit DialogSetEventData(wxWindow* parent);
  float m_value = 20.0f;
};
