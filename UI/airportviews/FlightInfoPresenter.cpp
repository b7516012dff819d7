/*
 * Lists the flights of one airport and direction, and leads from a row to the flight's or a
 * related event's detail. The two query buttons and the opening of the view go through Query,
 * which has the flight manager load `flights` and rebuilds the grid from them. Later updates touch
 * single rows, found by the fid in the hidden kKey column, so the user's sorting survives. The
 * column order ties together InitColumns, the enum and the texts FillGrid writes.
 */
#include "airportviews/FlightInfoPresenter.h"

#include <map>

#include "airportstore/DataManager.h"
#include "airportstore/FlightInfoManager.h"
#include "airportstore/SiteModel.h"
#include "airportstore/StoreChanges.h"
#include "airportviews/FlightTexts.h"
#include "airportviews/FormSupport.h"

// FillGrid writes the texts of FlightRecordTexts by position, so this order must match theirs as
// well as the enum: "机场" is kAirport = 2, "关联事件" is kRelated = 10 and "guid" is kKey = 11.
void FlightInfoPresenter::InitColumns(ReportGridModel& grid) {
  grid.columns.clear();
  grid.AddColumn("序号", 150, true);
  grid.AddColumn("日期", 100, true);
  grid.AddColumn("机场", 180, true);
  grid.AddColumn("航班号", 100);
  grid.AddColumn("类型", 50, true);
  grid.AddColumn("起飞时间", 150, true);
  grid.AddColumn("起飞跑道", 90);
  grid.AddColumn("落地时间", 150, true);
  grid.AddColumn("落地跑道", 90);
  grid.AddColumn("机型", 90);
  grid.AddColumn("关联事件", 390);
  grid.AddColumn("guid", 150);
  grid.HideColumn(kKey);
}

void FlightInfoPresenter::FillAirportBox(const std::string& keepCode) {
  // Names and codes are renewed together, so that CodeOf can translate the box's text later.
  m_airports = formsupport::CodedEntries::Of(GetSiteModel().GetCodeList(SiteModel::kAirports));
  m_form.SetAirportNames(m_airports.names, m_airports.IndexToKeep(keepCode));
}

void FlightInfoPresenter::OnInitialUpdate() {
  SiteModel& site = GetSiteModel();
  // The returned list is not used here; FillAirportBox takes the airports from the site model's
  // code list right after.
  formsupport::Guard("CFlightInfoView::OnInitialUpdate", [&] { site.AirportsFromStore(); });
  FillAirportBox("");
  std::vector<std::string> types;
  if (const auto* list = site.GetCodeList(SiteModel::kDirections))
    for (const CodeItem& item : *list)
      if (item.code != "255") types.push_back(item.displayName);
  // Preselects the last direction. The size is converted to int before 1 is subtracted, so an
  // empty list gives -1, no selection, rather than a huge unsigned number.
  m_form.SetTypeNames(types, int(types.size()) - 1);
  InitColumns(m_form.Grid());
  m_form.PopulateGrid();
  m_form.FocusAirportBox();
  // Fills the list at once, with the preselected airport and direction; the boxes must therefore
  // be set before this.
  OnBnClickedBtnSearch();
}

// The search and the not-related button differ only in keepRelated, which is handed to the
// manager; `handler` is the name given to Guard.
void FlightInfoPresenter::Query(const char* handler, bool keepRelated) {
  formsupport::Guard(handler, [&] {
    SiteModel& site = GetSiteModel();
    const std::string aid = site.NameToCode(SiteModel::kAirports, m_form.AirportText());
    const std::string type = m_form.TypeText();
    // "全部" becomes an empty code, meaning no particular direction. It is compared as display text,
    // so renaming that entry would send it through the name lookup instead.
    const std::string code = type == "全部" ? "" : site.NameToCode(SiteModel::kDirections, type);
    GetDataManager().flightInfoManager->Query(aid, code, keepRelated);
    FillGrid();
    UpdateDelete();
  });
}

void FlightInfoPresenter::FillGrid() {
  ReportGridModel& grid = m_form.Grid();
  grid.Clear();
  SiteModel& site = GetSiteModel();
  for (const FlightInfoRow& flight : GetDataManager().flightInfoManager->flights) {
    const auto texts =
        flighttext::FlightRecordTexts(flight, site.CodeToName(SiteModel::kAirports, flight.aid));
    int row = grid.AddRecord();
    for (int c = 0; c < int(texts.size()); ++c) grid.SetText(row, c, texts[c]);
    // These two cells were already written as plain text by the loop and are now replaced by links
    // with the same text.
    grid.AddHyperlinks(row, kIdentifier, texts[kIdentifier]);
    grid.AddHyperlinks(row, kRelated, texts[kRelated]);
  }
  m_form.PopulateGrid();
}

void FlightInfoPresenter::UpdateDelete() { m_form.EnableDelete(m_form.Grid().RowCount() > 0); }

void FlightInfoPresenter::OnBnClickedBtnDelete() {
  formsupport::Guard("CFlightInfoView::OnBnClickedBtnDelete", [&] {
    const int row = m_form.FocusedRow();
    if (row < 0) {
      ShowInfoMessage("请选择待删除航班！");
      return;
    }
    if (ShowMessageBox(msgkind::Question, "确定要删除当前航班数据吗？") != mb::IDOK) return;
    const std::string fid = m_form.Grid().records[row].Text(kKey);
    std::vector<FlightEventRow> events;
    // The linked events are looked up at this moment instead of being read from the row's cell,
    // which may be older. A flight that still has any is not deleted.
    SelectFlightEventsOfFlight(events, fid);
    if (!events.empty()) {
      ShowMessageBox(msgkind::Warning, "无法删除当前航班，请先删除关联事件！");
      return;
    }
    DataManager& data = GetDataManager();
    if (!data.flightInfoManager->DeleteFlight(fid)) {
      ShowInfoMessage("航班删除失败！");
    } else {
      // If the deleted flight is the one in the detail view, the manager drops it before the view
      // is refreshed, so the view does not draw it again.
      if (data.flightDetailManager->current.fid == fid) {
        data.flightDetailManager->Clear();
        m_links.RefreshFlightDetail();
      }
      m_form.RemoveGridRow(row);
      ShowInfoMessage("航班删除成功！");
    }
    m_form.FocusRow(m_form.Grid().RowCount() > 0 ? 0 : -1);
    UpdateDelete();
  });
}

void FlightInfoPresenter::AfterImport() { UpdateDelete(); }

void FlightInfoPresenter::AfterBatchDelete(bool deleted, const std::string& airportName) {
  // A deletion for another airport leaves the shown rows valid, so nothing is queried. Otherwise
  // the normal search runs, even if the list came from the not-related button.
  if (deleted && airportName == m_form.AirportText()) OnBnClickedBtnSearch();
}

void FlightInfoPresenter::OnReportHyperlinkClick(int row, int column, int link) {
  formsupport::Guard("CFlightInfoView::OnReportHyperlinkClick", [&] {
    const ReportGridModel& grid = m_form.Grid();
    if (row < 0 || row >= grid.RowCount() || column < 0 || link < 0) return;
    const ReportRecord& record = grid.records[row];
    const std::string fid = record.Text(kKey);
    if (column == kIdentifier) {
      m_form.ShowFlightDetail(fid);
    } else if (column == kRelated) {
      const std::vector<std::string> pieces = HyperlinkPieces(record.Text(kRelated));
      // With three related events links 0 to 2 are valid; a higher number is ignored.
      if (link >= int(pieces.size())) return;
      FlightEventRow event;
      flighttext::FindRelatedEvent(fid, pieces[link], event);
      // The opener reports an event that was not found (both keys empty).
      m_form.ShowFlightEventDetail(event.sid, event.eid);
    }
  });
}

void FlightInfoPresenter::OnStoreChanged(unsigned changes) {
  if (!(changes & store::kAirportsChanged)) return;
  formsupport::Guard("CFlightInfoView::OnStoreChanged", [&] {
    // The code is looked up before FillAirportBox replaces m_airports, since a renamed airport's
    // old text would not be found in the new entries.
    FillAirportBox(m_airports.CodeOf(m_form.AirportText()));
    // The rows keep their order and sort; only their airport names are written again.
    std::map<std::string, std::string> airportOfFlight;
    // Maps each fid to its airport code, because a row's position need not match the position in
    // `flights` once the grid is sorted.
    for (const FlightInfoRow& flight : GetDataManager().flightInfoManager->flights)
      airportOfFlight[flight.fid] = flight.aid;
    SiteModel& site = GetSiteModel();
    ReportGridModel& grid = m_form.Grid();
    for (int row = 0; row < grid.RowCount(); ++row) {
      auto it = airportOfFlight.find(grid.records[row].Text(kKey));
      // A row whose flight is not in the manager's list keeps the name it has.
      if (it == airportOfFlight.end()) continue;
      const std::string name = site.CodeToName(SiteModel::kAirports, it->second);
      if (grid.records[row].Text(kAirport) == name) continue;
      grid.SetText(row, kAirport, name);
      m_form.RefreshGridRow(row);
    }
  });
}

// Rewrites only the related events cell, from the flight as read by its key; the other cells stay
// as they are. A flight that is not listed changes no row, yet the focus still goes to the first
// row, or to none in an empty grid.
void FlightInfoPresenter::RefreshFlightRow(const std::string& fid) {
  ReportGridModel& grid = m_form.Grid();
  const int row = grid.FindRow(kKey, fid);
  if (row >= 0) {
    FlightInfoRow flight;
    SelectFlightInfoById(fid, flight);
    grid.AddHyperlinks(row, kRelated, flight.relatedEvent);
    m_form.RefreshGridRow(row);
  }
  m_form.FocusRow(grid.RowCount() > 0 ? 0 : -1);
}
