/*
 * Builds a dialog of four pickers and moves times between them and the dialog's fields. wxWidgets
 * calls TransferDataToWindow when the dialog is shown and TransferDataFromWindow when OK is
 * pressed, so the range and the editable flag have to be set before showing. Cancel skips the
 * second transfer and leaves the fields as they were.
 */
#include "curveview/ui/AddEvent.h"

#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>

#include "curveview/CurveEdits.h"
#include "shell/CommandIds.h"

namespace {

wxDateTime ToWx(std::int64_t t) { return wxDateTime(static_cast<time_t>(t)); }
// An invalid wxDateTime has no tick count to give, so it becomes 0, the same value as the epoch
// itself.
std::int64_t FromWx(const wxDateTime& t) { return t.IsValid() ? static_cast<std::int64_t>(t.GetTicks()) : 0; }

}  // namespace

CAddEvent::CAddEvent(wxWindow* parent) : wxDialog(parent, WxId(180), wxString::FromUTF8("添加事件")) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wxString::FromUTF8("添加事件"));
  auto* grid = new wxFlexGridSizer(3, 8, 8);
  m_startDatePicker = new wxDatePickerCtrl(box->GetStaticBox(), WxId(1009), wxDefaultDateTime,
                                           wxDefaultPosition, wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
  m_startTimePicker = new wxTimePickerCtrl(box->GetStaticBox(), WxId(1010));
  m_endDatePicker = new wxDatePickerCtrl(box->GetStaticBox(), WxId(1011), wxDefaultDateTime,
                                         wxDefaultPosition, wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
  m_endTimePicker = new wxTimePickerCtrl(box->GetStaticBox(), WxId(1012));
  // The grid fills row by row with three cells each, so the order of the Add calls decides the
  // layout: label, date, time.
  grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, wxString::FromUTF8("开始时间")), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_startDatePicker);
  grid->Add(m_startTimePicker);
  grid->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, wxString::FromUTF8("结束时间")), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(m_endDatePicker);
  grid->Add(m_endTimePicker);
  box->Add(grid, 0, wxALL, 8);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(box, 0, wxALL | wxEXPAND, 8);
  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(this, wxID_OK, wxString::FromUTF8("添加")));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消")));
  buttons->Realize();
  sizer->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(sizer);
}

bool CAddEvent::TransferDataToWindow() {
  m_startDatePicker->SetValue(ToWx(m_startDate));
  m_startTimePicker->SetValue(ToWx(m_startTime));
  m_endDatePicker->SetValue(ToWx(m_endDate));
  m_endTimePicker->SetValue(ToWx(m_endTime));
  // SetEditable only stores the flag; this is where it reaches the controls.
  for (wxWindow* w : {static_cast<wxWindow*>(m_startDatePicker), static_cast<wxWindow*>(m_startTimePicker),
                      static_cast<wxWindow*>(m_endDatePicker), static_cast<wxWindow*>(m_endTimePicker)})
    w->Enable(m_editable != 0);
  return true;
}

bool CAddEvent::TransferDataFromWindow() {
  m_startDate = FromWx(m_startDatePicker->GetValue());
  m_startTime = FromWx(m_startTimePicker->GetValue());
  m_endDate = FromWx(m_endDatePicker->GetValue());
  m_endTime = FromWx(m_endTimePicker->GetValue());
  // Each picker supplies only half of the value, so the halves are merged after both are read.
  // m_startDate and m_endDate then hold full times, while m_startTime and m_endTime keep the
  // pickers' own values.
  m_startDate = CombineDateAndTime(m_startDate, m_startTime);
  m_endDate = CombineDateAndTime(m_endDate, m_endTime);
  return true;
}
