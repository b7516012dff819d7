#include "airportviews/FlightEventDetailPresenter.h"

#include "airportstore/DataManager.h"
#include "airportstore/FlightEventTable.h"
#include "airportstore/SiteModel.h"
#include "airportviews/FormSupport.h"
#include "foundation/StringUtil.h"

bool FlightEventDetailPresenter::LoadSource(const std::string& sid,
                                            const std::string& failureText) {
  if (GetDataManager().flightEventTable->LoadSource(sid)) return true;
  ShowMessageBox(msgkind::Error, failureText);
  return false;
}

void FlightEventDetailPresenter::InitColumns(ReportGridModel& grid) {
  grid.columns.clear();
  grid.AddColumn("序号", 100, true);
  grid.AddColumn("starttime", 150, true);
  grid.AddColumn("endtime", 150, true);
  grid.AddColumn("maxLA", 100, true);
  grid.AddColumn("Lepn", 100, true);
  grid.AddColumn("Td", 100, true);
  grid.AddColumn("LAE(10)", 100, true);
  grid.AddColumn("LAE(15)", 100, true);
  grid.AddColumn("航班号", 250);
  grid.AddColumn("", 60, true);
  grid.AddColumn("guid", 150);
  grid.HideColumn(kKey);
}

EventSummary FlightEventDetailPresenter::SummaryOf(const EventSourceRow& s) {
  EventSummary summary;
  summary.pointName = GetSiteModel().CodeToName(SiteModel::kMonitorPoints, s.mid);
  summary.startTime = s.startTime;
  summary.endTime = s.endTime;
  if (!s.sid.empty()) {
    summary.totalTimes = StringUtil::Format("%d", s.dayTimes + s.eveningTimes + s.nightTimes);
    summary.dayTimes = StringUtil::Format("%d", s.dayTimes);
    summary.eveningTimes = StringUtil::Format("%d", s.eveningTimes);
    summary.nightTimes = StringUtil::Format("%d", s.nightTimes);
    summary.lwecpn = StringUtil::Format("%0.2f", s.lwecpn);
  }
  return summary;
}

void FlightEventDetailPresenter::OnInitialUpdate() {
  formsupport::Guard("CFlightEventDetailView::OnInitialUpdate", [&] {
    InitColumns(m_form.Grid());
    m_form.PopulateGrid();
    Refresh();
  });
}

void FlightEventDetailPresenter::Refresh() {
  FillEventList();
  FillSummary();
  m_form.EnableDelete(m_form.Grid().RowCount() > 0);
}

void FlightEventDetailPresenter::FillEventList() {
  ReportGridModel& grid = m_form.Grid();
  grid.Clear();
  FlightEventTable& table = *GetDataManager().flightEventTable;
  table.LoadEvents();
  int position = 1;
  for (const FlightEventRow& e : table.sourceEvents) {
    int row = grid.AddRecord();
    grid.SetNumber(row, kPosition, position++);
    grid.SetText(row, 1, e.startTime);
    grid.SetText(row, 2, e.endTime);
    grid.SetNumber(row, 3, e.maxLA, "%0.2f");
    grid.SetNumber(row, 4, e.lepn, "%0.2f");
    grid.SetNumber(row, 5, e.td, "%0.2f");
    grid.SetNumber(row, 6, e.lae10, "%0.2f");
    grid.SetNumber(row, 7, e.lae15, "%0.2f");
    grid.AddHyperlinks(row, kFlightNos, e.flightList);
    grid.AddHyperlinks(row, kEdit, "编辑");
    grid.SetText(row, kKey, e.eid);
    if (e.td < 5.0) grid.SetRed(row, 0, 9);
  }
  m_form.PopulateGrid();
}

void FlightEventDetailPresenter::FillSummary() {
  m_form.SetSummary(SummaryOf(GetDataManager().flightEventTable->currentSource));
}

void FlightEventDetailPresenter::SelectEvent(const std::string& eid) {
  if (eid.empty()) return;
  const int row = m_form.Grid().FindRow(kKey, eid);
  if (row >= 0) m_form.FocusRow(row);
}

void FlightEventDetailPresenter::OnBnClickedBtnDelete() {
  formsupport::Guard("CFlightEventDetailView::OnBnClickedBtnDelete", [&] {
    const int row = m_form.FocusedRow();
    if (row < 0) {
      ShowInfoMessage("请选择待删除事件！");
      return;
    }
    if (ShowMessageBox(msgkind::Question, "确定要删除当前事件吗？") != mb::IDOK) return;
    FlightEventTable& table = *GetDataManager().flightEventTable;
    const std::string eid = m_form.Grid().records[row].Text(kKey);
    std::vector<std::string> flights;
    table.GetLinkedFlightIds(flights, eid);
    if (table.DeleteEvent(eid)) {
      ShowInfoMessage("事件删除成功！");
      m_links.RefreshFlightRows(flights);
      m_links.RefreshFlightDetail();
      m_links.RefreshSourceRow(table.currentSource.sid);
    } else {
      ShowMessageBox(msgkind::Error, "事件删除失败！");
    }
    Refresh();
  });
}

void FlightEventDetailPresenter::OnReportHyperlinkClick(int row, int column, int link) {
  formsupport::Guard("CFlightEventDetailView::OnReportHyperlinkClick", [&] {
    const ReportGridModel& grid = m_form.Grid();
    if (row < 0 || row >= grid.RowCount() || column < 0 || link < 0) return;
    // The record of the clicked row, whatever the sort.
    const std::string eid = grid.records[row].Text(kKey);
    const std::string numbers = grid.records[row].Text(kFlightNos);
    if (column == kFlightNos) {
      const std::vector<std::string> pieces = HyperlinkPieces(numbers);
      if (link >= int(pieces.size())) return;
      FlightInfoRow flight;
      SelectFlightOfEvent(eid, pieces[link], flight);
      m_form.ShowFlightDetail(flight.fid);
    } else if (column == kEdit) {
      FlightEventTable& table = *GetDataManager().flightEventTable;
      std::vector<std::string> before;
      table.GetLinkedFlightIds(before, eid);
      table.SetEvent(eid, numbers);
      m_form.RunFlightNoDialog();
      if (table.IsModified()) {
        std::vector<std::string> after;
        table.GetLinkedFlightIds(after, eid);
        table.SetModified(false);
        FillEventList();
        m_links.RefreshFlightRows(after);
        m_links.RefreshFlightRows(before);
        m_links.RefreshFlightDetail();
      }
    }
  });
}
