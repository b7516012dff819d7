#pragma once
// Saving measured events as flight events: the choice of airport and monitoring point, the
// checks before the matching run, the run itself and the opening of the new result.
#include <functional>
#include <string>

#include "airportviews/FormSupport.h"

class CorrelationManager;
class SiteModel;

class IChooseMonitorPointForm {
 public:
  virtual ~IChooseMonitorPointForm() = default;
  virtual void ClearAirports() = 0;
  virtual void AppendAirport(const std::string& name) = 0;
  virtual int AirportCount() const = 0;
  virtual void SelectAirport(int index) = 0;
  // Selects the entry of a remembered name (formsupport::MatchEntry: an equal entry before one
  // that begins with it); false when none fits.
  virtual bool SelectAirportNamed(const std::string& text) = 0;
  virtual std::string SelectedAirport() const = 0;  // "" when none
  virtual void ClearPoints() = 0;
  virtual void AppendPoint(const std::string& name) = 0;
  virtual int PointCount() const = 0;
  virtual void SelectPoint(int index) = 0;
  virtual bool SelectPointNamed(const std::string& text) = 0;
  virtual std::string SelectedPoint() const = 0;
  // Ends the modal run.
  virtual void EndDialog() = 0;
};

// Opens (or activates) the flight-event detail view of an event source; installed by that
// view's code. failureText is what to show when the source cannot be shown.
using ShowFlightEventDetailFn = std::function<void(const std::string& sid, const std::string& failureText)>;
void SetShowFlightEventDetail(ShowFlightEventDetailFn fn);
void ShowFlightEventDetail(const std::string& sid, const std::string& failureText);

class ChooseMonitorPointPresenter {
 public:
  ChooseMonitorPointPresenter(IChooseMonitorPointForm& form, CorrelationManager& manager,
                              SiteModel& site)
      : form_(form), manager_(manager), site_(site) {}

  void OnInitDialog();
  void OnCbnSelchangeCbAirport();
  void OnBnClickedBtnSave();

 private:
  void FillAirportCombo();
  void FillMonitorPointCombo();
  void SaveChoice();

  IChooseMonitorPointForm& form_;
  CorrelationManager& manager_;
  SiteModel& site_;
};
