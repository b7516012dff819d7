#pragma once
// The flight-event list view's rules: the monitoring points, the query of one point's event
// sources on one day, the deletion of a source, the link to a source's detail and the refresh
// of one source's row.
#include <ctime>
#include <string>
#include <vector>

#include "airportstore/EventSourceManager.h"
#include "airportviews/FlightViewLinks.h"
#include "airportviews/FormSupport.h"
#include "airportviews/controls/ReportGridModel.h"

class IFightEventsForm {
 public:
  virtual ~IFightEventsForm() = default;
  virtual void SetPointNames(const std::vector<std::string>& names, int selected) = 0;
  virtual std::string PointText() = 0;
  // The date picker's day and the end picker's time of day, in local time.
  virtual std::tm DateValue() = 0;
  virtual std::tm EndValue() = 0;
  virtual void SetPickersToNow() = 0;
  virtual ReportGridModel& Grid() = 0;
  virtual void PopulateGrid() = 0;
  virtual void RefreshGridRow(int row) = 0;
  virtual void RemoveGridRow(int row) = 0;
  virtual int FocusedRow() = 0;
  virtual void FocusRow(int row) = 0;
  virtual void EnableDelete(bool enable) = 0;
  virtual void ShowFlightEventDetail(const std::string& sid) = 0;
};

class FightEventsPresenter {
 public:
  enum Column { kPoint = 0, kTotal = 3, kLink = 10, kKey = 11 };

  FightEventsPresenter(IFightEventsForm& form, IFlightViewLinks& links)
      : m_form(form), m_links(links) {}

  void OnInitialUpdate();
  void OnBnClickedBtnQuery();
  void OnBnClickedBtnDelete();
  void OnReportHyperlinkClick(int row, int column, int link);
  void RefreshSourceRow(const std::string& sid);
  // The store's points changed: the point box lists them (the chosen one stays chosen while it
  // exists) and the rows show their points' names as they are now.
  void OnStoreChanged(unsigned changes);

  static void InitColumns(ReportGridModel& grid);

 private:
  void FillEventList();
  // keepCode: the point to select again when it is still listed (else the first).
  void FillPointBox(const std::string& keepCode);
  static void SetCounts(ReportGridModel& grid, int row, const EventSourceRow& source);

  IFightEventsForm& m_form;
  IFlightViewLinks& m_links;
  formsupport::CodedEntries m_points;  // the point box's entries
};
