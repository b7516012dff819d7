/*
 * Shows the flight-detail manager's current flight with its linked events, and unlinks a chosen
 * event from it. LoadFlight sets that current flight, so it has to succeed before the view is
 * filled. Refresh then reloads the events and fields from the manager; the presenter keeps no copy
 * of the flight. After an unlinking, the flight's list row and, where concerned, the event detail
 * are refreshed through m_links.
 */
#include "airportviews/FlightDetailPresenter.h"

#include "airportstore/DataManager.h"
#include "airportstore/FlightEventTable.h"
#include "airportstore/FlightInfoManager.h"
#include "airportstore/SiteModel.h"
#include "airportviews/FormSupport.h"

bool FlightDetailPresenter::LoadFlight(const std::string& fid) {
  if (GetDataManager().flightDetailManager->Reload(fid)) return true;
  ShowMessageBox(msgkind::Error, "数据异常，请重新查询！");
  return false;
}

void FlightDetailPresenter::InitColumns(ReportGridModel& grid) {
  grid.columns.clear();
  grid.AddColumn("序号", 100, true);
  grid.AddColumn("测点名称", 200);
  // Has to add exactly seven columns: they fill indexes 2 to 8, between kPoint = 1 and kFlightNos
  // = 9. Another number would shift the flight numbers and the hidden key away from their enum
  // values.
  flighttext::AddEventMeasureColumns(grid);
  grid.AddColumn("航班号", 250);
  grid.AddColumn("guid", 150);
  grid.HideColumn(kKey);
}

void FlightDetailPresenter::OnInitialUpdate() {
  std::vector<std::string> types;
  // Without a direction list the type box is simply given no names. The entry with code "254" is
  // left out.
  if (const auto* list = GetSiteModel().GetCodeList(SiteModel::kDirections))
    for (const CodeItem& item : *list)
      if (item.code != "254") types.push_back(item.displayName);
  m_form.SetTypeNames(types);
  InitColumns(m_form.Grid());
  m_form.PopulateGrid();
  m_form.FocusTypeBox();
  Refresh();
}

void FlightDetailPresenter::Refresh() {
  FillEventList();
  ShowFields();
  m_form.EnableDelete(m_form.Grid().RowCount() > 0);
}

void FlightDetailPresenter::FillEventList() {
  ReportGridModel& grid = m_form.Grid();
  grid.Clear();
  FlightDetailManager& manager = *GetDataManager().flightDetailManager;
  // Reloads the manager's events first, so the rows show the links as they are now.
  manager.LoadEvents();
  SiteModel& site = GetSiteModel();
  int position = 1;
  for (const FlightEventRow& e : manager.events) {
    int row = grid.AddRecord();
    grid.SetNumber(row, kPosition, position++);
    grid.SetText(row, kPoint, site.CodeToName(SiteModel::kMonitorPoints, e.mid));
    flighttext::SetEventMeasures(grid, row, kPoint + 1, e);
    grid.SetText(row, kFlightNos, e.flightList);
    grid.SetText(row, kKey, e.eid);
    // Short events are marked red up to, but not including, the flight number column.
    if (flighttext::IsShortEvent(e)) grid.SetRed(row, 0, kFlightNos - 1);
  }
  m_form.PopulateGrid();
}

void FlightDetailPresenter::ShowFields() {
  const FlightInfoRow& flight = GetDataManager().flightDetailManager->current;
  flighttext::FlightFields fields = flighttext::FlightFieldsOf(flight);
  std::string typeText = GetSiteModel().CodeToName(SiteModel::kDirections, fields.directionCode);
  m_form.SetFields(fields, typeText);
}

void FlightDetailPresenter::OnBnClickedBtnDelete() {
  formsupport::Guard("CFlightDetailView::OnBnClickedBtnDelete", [&] {
    const int row = m_form.FocusedRow();
    if (row < 0) {
      ShowInfoMessage("请选择待删除航班事件！");
      return;
    }
    if (ShowMessageBox(msgkind::Question, "确定要删除当前航班事件吗？") != mb::IDOK) return;
    DataManager& data = GetDataManager();
    const std::string eid = m_form.Grid().records[row].Text(kKey);
    // Copied, because the fid is still needed for the row refresh after the unlinking.
    const std::string fid = data.flightDetailManager->current.fid;
    if (!data.flightDetailManager->UnlinkEvent(eid, fid)) {
      ShowMessageBox(msgkind::Error, "航班事件删除失败！");
    } else {
      ShowMessageBox(msgkind::Information, "航班事件删除成功！");
      m_links.RefreshFlightRow(fid);
      FlightEventRow event;
      // The event is read back to learn its source; the event detail needs a refresh only if it
      // shows that source. The check for an empty sid keeps an event without one from matching an
      // empty current source.
      SelectFlightEventById(event, eid);
      if (!event.sid.empty() && event.sid == data.flightEventTable->currentSource.sid)
        m_links.RefreshEventDetail();
    }
    // Filled again even when the unlinking failed, so the list follows the stored links either
    // way.
    FillEventList();
    m_form.EnableDelete(m_form.Grid().RowCount() > 0);
  });
}
