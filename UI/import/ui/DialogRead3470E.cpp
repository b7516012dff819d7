/*
 * Lets the user pick a measuring point and a day for reading from an instrument database, and
 * starts that import. RunReadInstrumentDb hands the reader an InstrumentDbUi, whose ChooseSource
 * offers the points and a preset time to the dialog and shows it modally. The dialog fills its
 * controls when it is initialised and stores the choice on OK, from where ChooseSource copies it
 * to the caller.
 */
#include "import/ui/DialogRead3470E.h"

#include <thread>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "import/ui/FileMessage.h"

CDialogRead3470E::CDialogRead3470E(wxWindow* parent)
    : wxDialog(parent, IDD, wxString::FromUTF8("读取数据选择")) {
  auto* grid = new wxFlexGridSizer(2, 8, 8);
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("测点")), 0,
            wxALIGN_CENTER_VERTICAL);
  m_combo = new wxComboBox(this, IDC_POINT, wxEmptyString, wxDefaultPosition, wxSize(180, -1), 0,
                           nullptr, wxCB_DROPDOWN | wxCB_SORT);
  grid->Add(m_combo, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8("时间")), 0,
            wxALIGN_CENTER_VERTICAL);
  m_date = new wxDatePickerCtrl(this, IDC_DAY, wxDefaultDateTime, wxDefaultPosition,
                                wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY);
  grid->Add(m_date, 0, wxALIGN_RIGHT);
  auto* buttons = new wxStdDialogButtonSizer();
  buttons->AddButton(new wxButton(this, wxID_OK, wxString::FromUTF8("确定")));
  buttons->AddButton(new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消")));
  buttons->Realize();
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxALL | wxEXPAND, 12);
  top->Add(buttons, 0, wxALL | wxEXPAND, 8);
  SetSizerAndFit(top);
  CentreOnParent();
  // The controls are filled on this event, which ShowModal triggers, because the points are not
  // yet known in the constructor.
  Bind(wxEVT_INIT_DIALOG, &CDialogRead3470E::OnInitDialog, this);
  Bind(wxEVT_BUTTON, &CDialogRead3470E::OnOK, this, wxID_OK);
}

void CDialogRead3470E::OnInitDialog(wxInitDialogEvent& event) {
  event.Skip();
  m_combo->Clear();
  for (const std::string& p : m_points) m_combo->Append(wxString::FromUTF8(p));
  // The combo box sorts its entries, so this selects the first in sorted order, which need not be
  // the first in m_points. OnOK therefore takes the entry's text and not its index.
  if (m_combo->GetCount() > 0) m_combo->SetSelection(0);
  wxDateTime day(static_cast<time_t>(m_day));
  if (day.IsValid()) m_date->SetValue(day);
}

void CDialogRead3470E::OnOK(wxCommandEvent&) {
  int selected = m_combo->GetSelection();
  m_point = selected == wxNOT_FOUND ? std::string() : m_combo->GetString(selected).utf8_string();
  // The chosen date with the time of day that was preset.
  wxDateTime preset(static_cast<time_t>(m_day));
  // The picker gives only a date. A preset of 5 March 14:30:00 with 2 March chosen becomes 2 March
  // 14:30:00, and without a valid preset the hour is 12. An invalid choice leaves m_day as it was.
  wxDateTime chosen = m_date->GetValue();
  if (chosen.IsValid()) {
    if (preset.IsValid())
      chosen.SetHour(preset.GetHour()).SetMinute(preset.GetMinute()).SetSecond(preset.GetSecond());
    else
      chosen.SetHour(12);
    m_day = static_cast<std::int64_t>(chosen.GetTicks());
  }
  EndModal(wxID_OK);
}

// day is both input and output: the preset goes in and the chosen time comes out. On cancel, point
// and day keep the caller's values.
bool InstrumentDbUi::ChooseSource(const std::vector<std::string>& points, std::string& point,
                                  std::int64_t& day) {
  CDialogRead3470E dlg(m_parent);
  dlg.Offer(points, day);
  if (dlg.ShowModal() != wxID_OK) return false;
  point = dlg.Point();
  day = dlg.Day();
  return true;
}

void InstrumentDbUi::RunFileRead(FileRead& read) { RunFileReadDialog(read); }

bool RunReadInstrumentDb(CTarvexDoc& doc, wxWindow* parent) {
  InstrumentDbUi ui(parent);
  return tarvex::readers::ImportInstrumentDb(doc, ui);
}
