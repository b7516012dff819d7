#pragma once
// The flight detail view's rules: the flight's fields, the flight events linked to it, and the
// removal of an event from the flight. The view shows the flight-detail manager's current
// flight.
#include <string>
#include <vector>

#include "airportviews/FlightTexts.h"
#include "airportviews/FlightViewLinks.h"
#include "airportviews/controls/ReportGridModel.h"

class IFlightDetailForm {
 public:
  virtual ~IFlightDetailForm() = default;
  virtual void SetTypeNames(const std::vector<std::string>& names) = 0;
  // The fields; typeText is the direction's name (empty for a code without entry).
  virtual void SetFields(const flighttext::FlightFields& fields, const std::string& typeText) = 0;
  virtual void FocusTypeBox() = 0;
  virtual ReportGridModel& Grid() = 0;
  virtual void PopulateGrid() = 0;
  virtual int FocusedRow() = 0;
  virtual void EnableDelete(bool enable) = 0;
};

class FlightDetailPresenter {
 public:
  enum Column { kPosition = 0, kPoint = 1, kFlightNos = 9, kKey = 10 };

  FlightDetailPresenter(IFlightDetailForm& form, IFlightViewLinks& links)
      : m_form(form), m_links(links) {}

  // Makes the flight with that key the manager's current flight; an error box and false when
  // it does not exist.
  static bool LoadFlight(const std::string& fid);

  void OnInitialUpdate();
  void Refresh();
  void OnBnClickedBtnDelete();

  static void InitColumns(ReportGridModel& grid);

 private:
  void FillEventList();
  void ShowFields();

  IFlightDetailForm& m_form;
  IFlightViewLinks& m_links;
};
