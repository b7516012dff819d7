/*
 * Keeps a grid with one row per event source in step with the event source manager's `sources`
 * list. Opening the view and querying both rebuild the rows through FillEventList; later updates
 * find a row by the sid held in the hidden kKey column. Cells are addressed by column index, so
 * InitColumns has to run before the grid is populated and its order has to agree with the Column
 * enum and the literal indexes used here. Deleting a source also affects flight rows and open
 * details, which are told through m_links.
 */
#include "airportviews/FightEventsPresenter.h"

#include "airportstore/DataManager.h"
#include "airportstore/EventSourceManager.h"
#include "airportstore/FlightEventTable.h"
#include "airportstore/SiteModel.h"
#include "airportstore/StoreChanges.h"
#include "airportviews/FlightTexts.h"
#include "airportviews/FormSupport.h"

// A column's index is the position of its AddColumn call: "总飞行次数" comes fourth and is kTotal = 3,
// "操作" is kLink = 10 and "id" is kKey = 11. Inserting or moving a column means changing the enum
// and the plain indexes 1, 2 and 4 to 9 as well. Clearing first keeps a second call from appending
// a second set.
void FightEventsPresenter::InitColumns(ReportGridModel& grid) {
  grid.columns.clear();
  grid.AddColumn("测点名称", 160);
  grid.AddColumn("开始时间", 130, true);
  grid.AddColumn("结束时间", 130, true);
  grid.AddColumn("总飞行次数", 80);
  grid.AddColumn("白天飞行次数", 80, true);
  grid.AddColumn("傍晚飞行次数", 80, true);
  grid.AddColumn("夜间飞行次数", 80);
  grid.AddColumn("La-T(10)", 80, true);
  grid.AddColumn("La-T(15)", 80, true);
  grid.AddColumn("LWECPN", 80, true);
  grid.AddColumn("操作", 150, true);
  grid.AddColumn("id", 90);
  // Hidden from the user, but still filled, because the handlers read a row's sid from it.
  grid.HideColumn(kKey);
}

// Shared by the full fill and the single-row refresh, so both show the same figures in the same
// format. The total is computed here from the three periods: 12 day, 3 evening and 1 night flights
// give 16. Only the model changes; the caller must populate the grid or refresh the row
// afterwards.
void FightEventsPresenter::SetCounts(ReportGridModel& grid, int row, const EventSourceRow& s) {
  grid.SetNumber(row, kTotal, s.dayTimes + s.eveningTimes + s.nightTimes);
  grid.SetNumber(row, 4, s.dayTimes);
  grid.SetNumber(row, 5, s.eveningTimes);
  grid.SetNumber(row, 6, s.nightTimes);
  grid.SetNumber(row, 7, s.lae10, "%0.1f");
  grid.SetNumber(row, 8, s.lae15, "%0.1f");
  grid.SetNumber(row, 9, s.lwecpn, "%0.1f");
}

void FightEventsPresenter::OnInitialUpdate() {
  formsupport::Guard("CFightEventsView::OnInitialUpdate", [&] {
    FillPointBox("");
    InitColumns(m_form.Grid());
    m_form.PopulateGrid();
    // No query runs on opening: the list shows the sources the manager already holds. With none,
    // the delete button starts disabled.
    FillEventList();
    m_form.EnableDelete(m_form.Grid().RowCount() > 0);
    m_form.SetPickersToNow();
  });
}

void FightEventsPresenter::FillPointBox(const std::string& keepCode) {
  // The entries are replaced together with the names in the box, because CodeOf later translates
  // the box's text through them.
  m_points = formsupport::CodedEntries::Of(&GetSiteModel().LoadMonitorPoints(""));
  m_form.SetPointNames(m_points.names, m_points.IndexToKeep(keepCode));
}

void FightEventsPresenter::OnStoreChanged(unsigned changes) {
  // `changes` is a bit mask; a notification without the monitor point bit leaves box and rows
  // untouched.
  if (!(changes & store::kMonitorPointsChanged)) return;
  formsupport::Guard("CFightEventsView::OnStoreChanged", [&] {
    // The chosen text is turned into its code before FillPointBox replaces m_points. After the
    // reload a renamed point could no longer be found by its old name, and the selection would be
    // lost.
    FillPointBox(m_points.CodeOf(m_form.PointText()));
    SiteModel& site = GetSiteModel();
    ReportGridModel& grid = m_form.Grid();
    for (const EventSourceRow& s : GetDataManager().eventSourceManager->sources) {
      const int row = grid.FindRow(kKey, s.sid);
      const std::string name = site.CodeToName(SiteModel::kMonitorPoints, s.mid);
      // Sources without a row are skipped, and rows whose name is already right are not redrawn.
      if (row < 0 || grid.records[row].Text(kPoint) == name) continue;
      grid.SetText(row, kPoint, name);
      m_form.RefreshGridRow(row);
    }
  });
}

void FightEventsPresenter::FillEventList() {
  ReportGridModel& grid = m_form.Grid();
  grid.Clear();
  SiteModel& site = GetSiteModel();
  for (const EventSourceRow& s : GetDataManager().eventSourceManager->sources) {
    int row = grid.AddRecord();
    grid.SetText(row, kPoint, site.CodeToName(SiteModel::kMonitorPoints, s.mid));
    grid.SetText(row, 1, s.startTime);
    grid.SetText(row, 2, s.endTime);
    SetCounts(grid, row, s);
    grid.AddHyperlinks(row, kLink, "查看事件");
    grid.SetText(row, kKey, s.sid);
  }
  m_form.PopulateGrid();
}

void FightEventsPresenter::OnBnClickedBtnQuery() {
  formsupport::Guard("CFightEventsView::OnBnClickedBtnQuery", [&] {
    const std::string point = m_form.PointText();
    if (point.empty()) {
      ShowMessageBox(msgkind::Error, "请选择监控点名称！");
      return;
    }
    const flighttext::Period period = flighttext::EventQueryPeriod(m_form.DateValue(), m_form.EndValue());
    // The box holds display names, while the query works on the point's code.
    const std::string mid = GetSiteModel().NameToCode(SiteModel::kMonitorPoints, point);
    GetDataManager().eventSourceManager->Query(mid, period.start, period.end);
    FillEventList();
    m_form.EnableDelete(m_form.Grid().RowCount() > 0);
  });
}

void FightEventsPresenter::OnBnClickedBtnDelete() {
  formsupport::Guard("CFightEventsView::OnBnClickedBtnDelete", [&] {
    const int row = m_form.FocusedRow();
    if (row < 0) {
      ShowInfoMessage("请选择待删除事件！");
      return;
    }
    if (ShowMessageBox(msgkind::Question, "确定要删除当前事件数据吗？") != mb::IDOK) return;
    const std::string sid = m_form.Grid().records[row].Text(kKey);
    std::vector<std::string> flights;
    // The affected flights are collected before the deletion, while the source's events can still
    // lead to them.
    SelectFlightIdsOfSource(flights, sid);
    DataManager& data = GetDataManager();
    if (data.eventSourceManager->DeleteSources(sid)) {
      m_links.RefreshFlightRows(flights);
      m_links.RefreshFlightDetail();
      // When the deleted source is the current one, it is cleared before the event detail is
      // refreshed; otherwise the detail would be drawn from a source that is gone.
      if (data.flightEventTable->currentSource.sid == sid) {
        data.flightEventTable->ClearSource();
        m_links.RefreshEventDetail();
      }
      m_form.RemoveGridRow(row);
      ShowInfoMessage("事件删除成功！");
    } else {
      ShowInfoMessage("事件删除失败！");
    }
    // Runs after success and failure alike: the first row gets the focus, or -1 stands for no row
    // when the grid is empty.
    m_form.FocusRow(m_form.Grid().RowCount() > 0 ? 0 : -1);
    m_form.EnableDelete(m_form.Grid().RowCount() > 0);
  });
}

void FightEventsPresenter::OnReportHyperlinkClick(int row, int column, int link) {
  formsupport::Guard("CFightEventsView::OnReportHyperlinkClick", [&] {
    const ReportGridModel& grid = m_form.Grid();
    // Clicks outside the link column are ignored. The link's number does not matter beyond being
    // non-negative, since the column has a single link.
    if (row < 0 || row >= grid.RowCount() || column != kLink || link < 0) return;
    m_form.ShowFlightEventDetail(grid.records[row].Text(kKey));
  });
}

// Rewrites the counts and levels of one row, leaving its point and times alone. As a side effect
// LoadSource makes sid the flight-event table's current source, whose figures are then copied. An
// unlisted sid loads nothing, but the focus still moves to the first row.
void FightEventsPresenter::RefreshSourceRow(const std::string& sid) {
  ReportGridModel& grid = m_form.Grid();
  const int row = grid.FindRow(kKey, sid);
  if (row >= 0) {
    FlightEventTable& table = *GetDataManager().flightEventTable;
    table.LoadSource(sid);
    SetCounts(grid, row, table.currentSource);
    m_form.RefreshGridRow(row);
  }
  m_form.FocusRow(grid.RowCount() > 0 ? 0 : -1);
}
