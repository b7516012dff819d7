/*
 * Shows the flight-event table's current source as a summary and a grid of its noise events.
 * LoadSource chooses the source, and Refresh rebuilds list, summary and delete button from the
 * table. Deleting an event or editing its flight numbers changes what other views show, so the
 * flights concerned are gathered around the change and refreshed through m_links. Rows are
 * identified by the eid in the hidden kKey column.
 */
#include "airportviews/FlightEventDetailPresenter.h"

#include "airportstore/DataManager.h"
#include "airportstore/FlightEventTable.h"
#include "airportstore/SiteModel.h"
#include "airportviews/FlightTexts.h"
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
  // The measures must take seven columns, indexes 1 to 7, so that the flight numbers land on
  // kFlightNos = 8, the untitled edit column on 9 and the key on 10.
  flighttext::AddEventMeasureColumns(grid);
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
  // Without a current source the figures stay empty strings instead of reading "0". With one, 5
  // day, 2 evening and 1 night flights give the total "8".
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
  // Brings sourceEvents up to date before the rows are built from it.
  table.LoadEvents();
  int position = 1;
  for (const FlightEventRow& e : table.sourceEvents) {
    int row = grid.AddRecord();
    grid.SetNumber(row, kPosition, position++);
    flighttext::SetEventMeasures(grid, row, kPosition + 1, e);
    // The click handler splits this cell's text again to find the flight that was clicked.
    grid.AddHyperlinks(row, kFlightNos, e.flightList);
    grid.AddHyperlinks(row, kEdit, "编辑");
    grid.SetText(row, kKey, e.eid);
    if (flighttext::IsShortEvent(e)) grid.SetRed(row, 0, kEdit);
  }
  m_form.PopulateGrid();
}

void FlightEventDetailPresenter::FillSummary() {
  m_form.SetSummary(SummaryOf(GetDataManager().flightEventTable->currentSource));
}

// An empty or unlisted eid leaves the focus where it is, so callers may pass an event that was not
// found.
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
    // Read before the deletion, because the event's links are needed to know which flight rows to
    // refresh.
    table.GetLinkedFlightIds(flights, eid);
    if (table.DeleteEvent(eid)) {
      ShowInfoMessage("事件删除成功！");
      m_links.RefreshFlightRows(flights);
      m_links.RefreshFlightDetail();
      m_links.RefreshSourceRow(table.currentSource.sid);
      // Every other open detail of the source (in any document) follows.
      m_links.RefreshEventDetail();
    } else {
      ShowMessageBox(msgkind::Error, "该事件已不在数据库中（已在别处删除），未删除任何事件。");
    }
    // Also runs when the deletion failed, so an event that was removed elsewhere disappears from
    // the list.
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
      // `link` is the zero-based position among the cell's pieces: with two flight numbers, 0 and
      // 1 are valid and 2 is ignored.
      if (link >= int(pieces.size())) return;
      FlightInfoRow flight;
      SelectFlightOfEvent(eid, pieces[link], flight);
      m_form.ShowFlightDetail(flight.fid);
    } else if (column == kEdit) {
      FlightEventTable& table = *GetDataManager().flightEventTable;
      std::vector<std::string> before;
      // The flights linked before the edit are kept, because afterwards the table only reports the
      // new links.
      table.GetLinkedFlightIds(before, eid);
      // The dialog works on the table's current event, so the event and its numbers must be set
      // before it runs.
      table.SetEvent(eid, numbers);
      m_form.RunFlightNoDialog();
      if (table.IsModified()) {
        std::vector<std::string> after;
        table.GetLinkedFlightIds(after, eid);
        // The flag is cleared once handled; left set, it would make the next dialog look like a
        // change even if nothing was edited there.
        table.SetModified(false);
        FillEventList();
        // Both sets are needed: going from flights A and B to B and C, `after` covers the newly
        // linked C and `before` the unlinked A. B is refreshed twice.
        m_links.RefreshFlightRows(after);
        m_links.RefreshFlightRows(before);
        m_links.RefreshFlightDetail();
      }
    }
  });
}
