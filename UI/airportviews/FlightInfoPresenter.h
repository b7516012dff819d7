#pragma once
// The flight list view's rules: the airport and direction boxes, the query, the deletion of a
// flight, the hyperlinks of a row (the flight's detail, a related event's detail) and the
// refresh of one flight's row.
#include <string>
#include <vector>

#include "airportviews/FlightViewLinks.h"
#include "airportviews/FormSupport.h"
#include "airportviews/controls/ReportGridModel.h"

// What the presenter needs of the window.
class IFlightInfoForm {
 public:
  virtual ~IFlightInfoForm() = default;
  virtual void SetAirportNames(const std::vector<std::string>& names, int selected) = 0;
  virtual void SetTypeNames(const std::vector<std::string>& names, int selected) = 0;
  virtual std::string AirportText() = 0;
  virtual std::string TypeText() = 0;
  virtual void FocusAirportBox() = 0;
  // The grid: its model, then Populate after the rows changed.
  virtual ReportGridModel& Grid() = 0;
  virtual void PopulateGrid() = 0;
  virtual void RefreshGridRow(int row) = 0;
  virtual void RemoveGridRow(int row) = 0;
  virtual int FocusedRow() = 0;
  virtual void FocusRow(int row) = 0;
  virtual void EnableDelete(bool enable) = 0;
  // The openers of the flight detail and of an event source's detail (with the event to
  // select).
  virtual void ShowFlightDetail(const std::string& fid) = 0;
  virtual void ShowFlightEventDetail(const std::string& sid, const std::string& eid) = 0;
};

class FlightInfoPresenter {
 public:
  enum Column {
    kIdentifier = 0, kDate = 1, kAirport = 2, kFlightNo = 3, kDirection = 4,
    kRelated = 10, kKey = 11,
  };

  FlightInfoPresenter(IFlightInfoForm& form, IFlightViewLinks& links)
      : m_form(form), m_links(links) {}

  void OnInitialUpdate();
  void OnBnClickedBtnNotrelation() { Query("CFlightInfoView::OnBnClickedBtnNotrelation", false); }
  void OnBnClickedBtnSearch() { Query("CFlightInfoView::OnBnClickedBtnSearch", true); }
  void OnBnClickedBtnDelete();
  // After the import dialog: only the delete button follows the rows.
  void AfterImport();
  // After the batch deletion dialog: the query again when it deleted flights of the shown
  // airport.
  void AfterBatchDelete(bool deleted, const std::string& airportName);
  // A click on link `link` of the row's cell in column `column`; row is the grid's row, whose
  // record is the one acted on (whatever the sort).
  void OnReportHyperlinkClick(int row, int column, int link);
  void RefreshFlightRow(const std::string& fid);
  // The store's airports changed: the airport box lists them (the chosen airport stays chosen
  // while it exists) and the rows show their airports' names as they are now.
  void OnStoreChanged(unsigned changes);

  // The columns of the grid (once, at the initial update).
  static void InitColumns(ReportGridModel& grid);

 private:
  void Query(const char* handler, bool keepRelated);
  void FillGrid();
  void UpdateDelete();
  // keepCode: the airport to select again when it is still listed (else the first).
  void FillAirportBox(const std::string& keepCode);

  IFlightInfoForm& m_form;
  IFlightViewLinks& m_links;
  formsupport::CodedEntries m_airports;  // the airport box's entries
};
