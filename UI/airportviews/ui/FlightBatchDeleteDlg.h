#pragma once
// "未关联航班批量删除": deletes the flights of one airport within a period that are linked to
// no flight event. The caller reads Deleted and AirportName after the modal run.
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dialog.h>
#include <wx/timectrl.h>

#include <memory>

#include "airportviews/FlightBatchDeletePresenter.h"

class CFlightBatchDeleteDlg : public wxDialog, public IFlightBatchDeleteForm {
 public:
  explicit CFlightBatchDeleteDlg(wxWindow* parent = nullptr);

  void ClearAirports() override;
  void AppendAirport(const std::string& name) override;
  int AirportCount() const override;
  void SelectAirport(int index) override;
  std::string SelectedAirport() const override;
  PickedTime Start() const override;
  PickedTime End() const override;
  void SetPickersToNow() override;
  void EndDialog() override;

  // What the delete did (nothing without the flight store).
  bool Deleted() const { return m_presenter && m_presenter->Deleted(); }
  std::string AirportName() const { return m_presenter ? m_presenter->AirportName() : std::string(); }

 private:
  wxChoice* m_airports = nullptr;
  wxDatePickerCtrl* m_startDate = nullptr;
  wxTimePickerCtrl* m_startTime = nullptr;
  wxDatePickerCtrl* m_endDate = nullptr;
  wxTimePickerCtrl* m_endTime = nullptr;
  std::unique_ptr<FlightBatchDeletePresenter> m_presenter;
};
