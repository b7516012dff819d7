#pragma once
// The flight-event detail view's rules: the summary of the current event source, its noise
// events with their flight numbers, the deletion of an event, and the links of a row (a linked
// flight's detail, the editing of the event's flights).
#include <string>
#include <vector>

#include "airportstore/EventSourceManager.h"
#include "airportviews/FlightViewLinks.h"
#include "airportviews/controls/ReportGridModel.h"

struct EventSummary {
  std::string pointName, startTime, endTime;
  std::string totalTimes, dayTimes, eveningTimes, nightTimes, lwecpn;
};

class IFlightEventDetailForm {
 public:
  virtual ~IFlightEventDetailForm() = default;
  virtual void SetSummary(const EventSummary& summary) = 0;
  virtual ReportGridModel& Grid() = 0;
  virtual void PopulateGrid() = 0;
  virtual int FocusedRow() = 0;
  // Focuses the row and gives the grid the keyboard focus.
  virtual void FocusRow(int row) = 0;
  virtual void EnableDelete(bool enable) = 0;
  virtual void ShowFlightDetail(const std::string& fid) = 0;
  // Runs the flight-number dialog on the flight-event table's current event.
  virtual void RunFlightNoDialog() = 0;
};

class FlightEventDetailPresenter {
 public:
  enum Column { kPosition = 0, kFlightNos = 8, kEdit = 9, kKey = 10 };

  FlightEventDetailPresenter(IFlightEventDetailForm& form, IFlightViewLinks& links)
      : m_form(form), m_links(links) {}

  // Makes the source the flight-event table's current one; an error box with failureText and
  // false when it does not exist.
  static bool LoadSource(const std::string& sid,
                         const std::string& failureText = "数据异常，请重新查询！");
  static EventSummary SummaryOf(const EventSourceRow& source);

  void OnInitialUpdate();
  void Refresh();
  void SelectEvent(const std::string& eid);
  void OnBnClickedBtnDelete();
  void OnReportHyperlinkClick(int row, int column, int link);

  static void InitColumns(ReportGridModel& grid);

 private:
  void FillEventList();
  void FillSummary();

  IFlightEventDetailForm& m_form;
  IFlightViewLinks& m_links;
};
