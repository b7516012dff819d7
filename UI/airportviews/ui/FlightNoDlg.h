#pragma once
// The flight-number dialog (dialog 209 "关联航班编辑"): the current flight event's flight
// numbers in ten slots with delete buttons, an auto-complete field to add a candidate flight,
// saving and leaving.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "airportviews/FlightNoPresenter.h"
#include "airportviews/ui/controls/ACEdit.h"
#include "airportviews/ui/controls/GdipButton.h"

class CFlightNoDlg : public wxDialog, public IFlightNoForm {
 public:
  explicit CFlightNoDlg(wxWindow* parent);
  int DoModal();

  ACEdit* GetEdit() const { return m_edit; }

  // IFlightNoForm
  void ShowSlots(const std::vector<std::string>& labels) override;
  void SetCandidates(const std::vector<std::string>& entries) override;
  std::string NewNumberText() override { return m_edit->GetValue().utf8_string(); }
  void ClearNewNumber() override { m_edit->ChangeValue(wxString()); }
  void FocusNewNumber() override { m_edit->SetFocus(); }
  void Close() override { EndModal(wxID_CANCEL); }

 private:
  void OnCharHook(wxKeyEvent& event);

  wxWindow* m_parent;
  CGdipButton* m_buttons[FlightNoSlots::kSlots] = {};
  wxStaticText* m_labels[FlightNoSlots::kSlots] = {};
  ACEdit* m_edit = nullptr;
  FlightNoPresenter m_presenter{*this};
};
