#pragma once
// Dialog 180: the start and end of an event to add, each as a date picker and a time-of-day
// picker. Shown with the pickers disabled to confirm a range the user dragged, or enabled to
// type the range. The caller presets the four times; "添加" (OK) combines each date with its
// time of day into m_startDate and m_endDate.
#include <wx/dialog.h>

#include <cstdint>

class wxDatePickerCtrl;
class wxTimePickerCtrl;

class CAddEvent : public wxDialog {
 public:
  explicit CAddEvent(wxWindow* parent);
  void SetEditable(int editable) { m_editable = editable; }

  // The range shown (seconds since 1970, local time when shown): its dates and times.
  void SetRange(std::int64_t start, std::int64_t end) {
    m_startDate = m_startTime = start;
    m_endDate = m_endTime = end;
  }
  // The range given, after OK: each end's date and time as one time.
  std::int64_t Start() const { return m_startDate; }
  std::int64_t End() const { return m_endDate; }

  bool TransferDataToWindow() override;
  bool TransferDataFromWindow() override;

 private:
  int m_editable = 0;
  std::int64_t m_startDate = 0;
  std::int64_t m_startTime = 0;
  std::int64_t m_endDate = 0;
  std::int64_t m_endTime = 0;
  wxDatePickerCtrl* m_startDatePicker;
  wxTimePickerCtrl* m_startTimePicker;
  wxDatePickerCtrl* m_endDatePicker;
  wxTimePickerCtrl* m_endTimePicker;
};
