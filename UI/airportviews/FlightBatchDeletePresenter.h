#pragma once
// Deleting the unlinked flights of one airport in a period: the airport and the period chosen,
// the checks, the question and the deletion.
#include <string>

#include "airportviews/FormSupport.h"

class FlightInfoManager;
class SiteModel;

// A date and a time of day as the two pickers give them.
struct PickedTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

class IFlightBatchDeleteForm {
 public:
  virtual ~IFlightBatchDeleteForm() = default;
  virtual void ClearAirports() = 0;
  virtual void AppendAirport(const std::string& name) = 0;
  virtual int AirportCount() const = 0;
  virtual void SelectAirport(int index) = 0;
  virtual std::string SelectedAirport() const = 0;
  // The start and end: the day of each date picker with the time of day of its time picker.
  virtual PickedTime Start() const = 0;
  virtual PickedTime End() const = 0;
  // Sets all four pickers to the current time.
  virtual void SetPickersToNow() = 0;
  virtual void EndDialog() = 0;
};

class FlightBatchDeletePresenter {
 public:
  FlightBatchDeletePresenter(IFlightBatchDeleteForm& form, FlightInfoManager& flights, SiteModel& site)
      : form_(form), flights_(flights), site_(site) {}

  void OnInitDialog();
  void OnBnClickedBtnDelete();

  // YYYY-MM-DD hh:mm:ss of a picked date and time.
  static std::string PeriodText(const PickedTime& t);

  // What the caller reads after the dialog: whether flights were deleted, and of which airport.
  bool Deleted() const { return m_deleted; }
  const std::string& AirportName() const { return m_airportName; }

 private:
  std::string m_airportName;
  bool m_deleted = false;
  IFlightBatchDeleteForm& form_;
  FlightInfoManager& flights_;
  SiteModel& site_;
};
