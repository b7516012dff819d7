// The flight views' presenters over a fresh database, with fake windows: queries, links acted
// on through a sorted grid, deletions and the flight-number dialog's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

#include "airportstore/FlightEventTable.h"
#include "airportstore/FlightImporter.h"
#include "airportstore/tests/StoreFixture.h"
#include "airportviews/FightEventsPresenter.h"
#include "airportviews/FlightEventDetailPresenter.h"
#include "airportviews/FlightViewLinks.h"
#include "document/TarvexDoc.h"
#include "airportviews/FlightInfoPresenter.h"
#include "airportviews/FlightNoPresenter.h"
#include "airportstore/AirportTable.h"
#include "airportstore/DataManager.h"
#include "airportviews/ImportFlightPresenter.h"
#include "airportviews/tests/ScriptedMessageBoxes.h"

namespace {

// Exercises the presenters of the flight list, the event list, the event detail, the flight-number
// dialog and the import dialog. The fixture stores an airport, a point and a source that runs over
// midnight; a test adds flights and events, starts a presenter on a fake form and calls its
// handlers with the row and column a window would pass. The grid model belongs to the form, so a
// test can sort it between two calls, and each record keeps its id in a key column. The
// FlightEventTable of GetDataManager is shared by presenters and tests, and LoadSource has to run
// before the event detail or the flight-number dialog is used.
struct RecordingLinks : IFlightViewLinks {
  void RefreshFlightRow(const std::string& fid) override { calls.push_back("row " + fid); }
  void RefreshFlightDetail() override { calls.push_back("detail"); }
  void RefreshSourceRow(const std::string& sid) override { calls.push_back("source " + sid); }
  void RefreshEventDetail() override { calls.push_back("event detail"); }
  std::vector<std::string> calls;
};

// The grid part every fake form shares.
struct FakeGrid {
  ReportGridModel grid;
  // A position in the grid's present order, -1 for none. It does not follow its record through a
  // sort, so the tests set it after sorting.
  int focused = -1;
  bool deleteEnabled = false;
  std::vector<std::string> opened;  // what the openers were asked for
};

// Each combo box is reduced to the text it shows: the setters keep only the selected name, and a
// negative index gives an empty text. Tests then write airport or type directly, as if the user
// had chosen it.
struct FakeInfoForm : IFlightInfoForm, FakeGrid {
  std::string airport, type = "全部";
  void SetAirportNames(const std::vector<std::string>& names, int selected) override {
    airport = selected >= 0 ? names[selected] : "";
  }
  void SetTypeNames(const std::vector<std::string>& names, int selected) override {
    type = selected >= 0 ? names[selected] : "";
  }
  std::string AirportText() override { return airport; }
  std::string TypeText() override { return type; }
  void FocusAirportBox() override {}
  ReportGridModel& Grid() override { return grid; }
  void PopulateGrid() override {}
  void RefreshGridRow(int) override {}
  // The record leaves the model at once and the rows below move up by one. The focused index is
  // not adjusted here; that is left to the presenter's FocusRow.
  void RemoveGridRow(int row) override { grid.RemoveRecord(row); }
  int FocusedRow() override { return focused; }
  void FocusRow(int row) override { focused = row; }
  void EnableDelete(bool enable) override { deleteEnabled = enable; }
  void ShowFlightDetail(const std::string& fid) override { opened.push_back("flight " + fid); }
  void ShowFlightEventDetail(const std::string& sid, const std::string& eid) override {
    opened.push_back("source " + sid + " event " + eid);
  }
};

// Takes the place of the event detail window, including the modal flight-number dialog it opens.
// The dialog is played by RunFlightNoDialog, which edits the shared table directly, so these tests
// need no FlightNoPresenter.
struct FakeEventDetailForm : IFlightEventDetailForm, FakeGrid {
  EventSummary summary;
  std::vector<std::string> dialogEvents;  // the current event each time the dialog ran
  std::string numbersInDialog;           // what the dialog saves, empty: nothing changed
  void SetSummary(const EventSummary& s) override { summary = s; }
  ReportGridModel& Grid() override { return grid; }
  void PopulateGrid() override {}
  int FocusedRow() override { return focused; }
  void FocusRow(int row) override { focused = row; }
  void EnableDelete(bool enable) override { deleteEnabled = enable; }
  void ShowFlightDetail(const std::string& fid) override { opened.push_back("flight " + fid); }
  void RunFlightNoDialog() override {
    FlightEventTable& table = *GetDataManager().flightEventTable;
    // Noted before anything is changed, so the entry shows which event the presenter had made
    // current and the numbers it held, for example the id, a space and nothing more for an event
    // without flights.
    dialogEvents.push_back(table.currentEventId + " " + table.GetFlightNumbers());
    if (!numbersInDialog.empty()) {
      // Loading, setting and saving all happen before the call returns, so the presenter finds the
      // links already stored when it looks for changes to pass on.
      table.LoadCandidateFlights();
      table.SetFlightNumbers(numbersInDialog);
      table.SaveFlightLinks();
    }
  }
};

// Holds what the dialog would show. The slot labels carry their separator: every number but the
// last ends with a comma, so "F0,F1" appears as "F0," and "F1".
struct FakeFlightNoForm : IFlightNoForm {
  std::vector<std::string> labels, candidates;
  std::string newNumber;
  bool closed = false;
  void ShowSlots(const std::vector<std::string>& l) override { labels = l; }
  void SetCandidates(const std::vector<std::string>& c) override { candidates = c; }
  std::string NewNumberText() override { return newNumber; }
  void ClearNewNumber() override { newNumber.clear(); }
  void FocusNewNumber() override {}
  void Close() override { closed = true; }
};

class FlightPresenters : public StoreTest {
 protected:
  // The base set-up comes first because the rest needs its store. The airport is written straight
  // to the database, so the site model and the airport table must each be reloaded before a
  // presenter asks them for names.
  void SetUp() override {
    StoreTest::SetUp();
    GetSiteModel().Init();
    aid = AddAirport("首都机场");
    GetSiteModel().ReloadAirports();
    // The process-wide airport table holds this store's airports, not an earlier test's.
    GetDataManager().airportTable->Load();
    mid = AddPoint(aid, "一号点");
    // From 22:00 to 02:00 the next day, so a test can place events on either side of midnight
    // within one source.
    sid = AddSource(mid, "2026-12-14 22:00:00", "2026-12-15 02:00:00");
  }
  std::string aid, mid, sid;
};

TEST_F(FlightPresenters, RelatedEventLinksFindEventsByTheirOwnDate) {
  const std::string fid = AddFlight(aid, "CA1", "2026-12-14 23:58:00", "0000001");
  // One event at the day's last second, one after midnight: neither lies in the flight's day
  // as "date 00:00:00 to date 23:59:59" (end excluded) sees it.
  const std::string late = AddEvent(mid, sid, "2026-12-14 23:59:59", "0000004");
  // Its identifier is made of its own date and number, 20261215 and 0000001. A lookup under the
  // flight's date, 14 December, would not find it.
  const std::string next = AddEvent(mid, sid, "2026-12-15 00:00:30", "0000001");
  Link(fid, late);
  Link(fid, next);
  FakeInfoForm form;
  RecordingLinks links;
  FlightInfoPresenter presenter(form, links);
  presenter.OnInitialUpdate();
  ASSERT_EQ(form.grid.RowCount(), 1);
  EXPECT_EQ(form.grid.records[0].Text(FlightInfoPresenter::kRelated),
            "202612140000004,202612150000001");
  // The second link is clicked before the first, so the order of the recorded openings shows that
  // the link index picks the event.
  presenter.OnReportHyperlinkClick(0, FlightInfoPresenter::kRelated, 1);
  presenter.OnReportHyperlinkClick(0, FlightInfoPresenter::kRelated, 0);
  presenter.OnReportHyperlinkClick(0, FlightInfoPresenter::kRelated, 2);  // no such piece
  // The identifier column opens the flight itself instead of an event.
  presenter.OnReportHyperlinkClick(0, FlightInfoPresenter::kIdentifier, 0);
  EXPECT_EQ(form.opened, (std::vector<std::string>{"source " + sid + " event " + next,
                                                   "source " + sid + " event " + late,
                                                   "flight " + fid}));
}

// The grid is sorted behind the presenter's back, so a row number no longer matches the order of
// the query. A handler that used the row as an index into its query result would open or delete
// the wrong flight.
TEST_F(FlightPresenters, FlightListActsOnTheClickedRowsRecordAfterASort) {
  const std::string a = AddFlight(aid, "CA1", "2026-12-14 08:00:00", "0000001", "0");
  const std::string b = AddFlight(aid, "MU2", "2026-12-14 09:00:00", "0000002", "1");
  const std::string c = AddFlight(aid, "CZ3", "2026-12-14 10:00:00", "0000003", "255");
  Link(c, AddEvent(mid, sid, "2026-12-14 22:10:00", "0000001"));
  ScriptedMessageBoxes boxes;
  FakeInfoForm form;
  RecordingLinks links;
  FlightInfoPresenter presenter(form, links);
  presenter.OnInitialUpdate();
  EXPECT_EQ(form.grid.RowCount(), 3);
  EXPECT_TRUE(form.deleteEnabled);
  form.grid.Sort(FlightInfoPresenter::kFlightNo, false);  // MU2, CZ3, CA1
  // Row 0 is now MU2, though it was added second.
  presenter.OnReportHyperlinkClick(0, FlightInfoPresenter::kIdentifier, 0);
  EXPECT_EQ(form.opened.back(), "flight " + b);

  // The flight with a linked event stays; the focused one without goes.
  form.focused = 1;
  // Row 1 is CZ3, which has a linked event. The question comes first and the refusal only after
  // OK, so this attempt leaves two boxes.
  presenter.OnBnClickedBtnDelete();
  // Still row 2, CA1, because the refused deletion removed nothing.
  form.focused = 2;
  presenter.OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{
                               "确定要删除当前航班数据吗？", "无法删除当前航班，请先删除关联事件！",
                               "确定要删除当前航班数据吗？", "航班删除成功！"}));
  EXPECT_EQ(form.grid.FindRow(FlightInfoPresenter::kKey, a), -1);
  EXPECT_EQ(form.grid.RowCount(), 2);
  // Row 2 no longer exists in a grid of two, so the focus has been moved to a row that does.
  EXPECT_EQ(form.focused, 0);

  // "未关联航班" leaves out the flight with its event; "查询" shows all again.
  presenter.OnBnClickedBtnNotrelation();
  ASSERT_EQ(form.grid.RowCount(), 1);
  EXPECT_EQ(form.grid.records[0].Text(FlightInfoPresenter::kKey), b);
  // The filter's names differ from the texts of the direction column: choosing "出港" lists the
  // flight shown as "起飞".
  form.type = "出港";
  presenter.OnBnClickedBtnSearch();
  ASSERT_EQ(form.grid.RowCount(), 1);
  EXPECT_EQ(form.grid.records[0].Text(FlightInfoPresenter::kDirection), "起飞");

  boxes.Clear();
  // Without a focused row the deletion stops before its question, so a single warning is all that
  // appears.
  form.focused = -1;
  presenter.OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"请选择待删除航班！"}));
}

// Both flights hang on e1 and none on e2. Mixing up the two rows after the sort would therefore
// show at once, in the dialog's numbers or in the flight a link opens.
TEST_F(FlightPresenters, EventDetailEditsTheClickedRowsEventAfterASort) {
  const std::string f1 = AddFlight(aid, "CA1", "2026-12-14 22:05:00", "0000001");
  const std::string f2 = AddFlight(aid, "MU2", "2026-12-14 22:06:00", "0000002");
  const std::string e1 = AddEvent(mid, sid, "2026-12-14 22:05:30", "0000001");
  const std::string e2 = AddEvent(mid, sid, "2026-12-14 23:00:00", "0000002");
  Link(f1, e1);
  Link(f2, e1);
  // The detail view shows the source the shared table holds, so it is loaded before the presenter
  // starts.
  ASSERT_TRUE(GetDataManager().flightEventTable->LoadSource(sid));
  FakeEventDetailForm form;
  RecordingLinks links;
  FlightEventDetailPresenter presenter(form, links);
  presenter.OnInitialUpdate();
  ASSERT_EQ(form.grid.RowCount(), 2);
  EXPECT_EQ(form.grid.records[0].Text(FlightEventDetailPresenter::kKey), e1);  // oldest first
  EXPECT_EQ(form.summary.pointName, "一号点");
  // The total is stored with the source. Events inserted directly do not update it, which is why
  // two rows stand beside "0"; a deletion through the presenter recounts it, as a later test
  // shows.
  EXPECT_EQ(form.summary.totalTimes, "0");

  // Sorted newest first, row 0 is e2: "编辑" edits e2, a flight link of row 1 opens e1's MU2.
  form.grid.Sort(1, false);
  form.numbersInDialog = "CA1";
  presenter.OnReportHyperlinkClick(0, FlightEventDetailPresenter::kEdit, 0);
  // The id followed by a space and nothing else: e2 was current and had no flights yet.
  EXPECT_EQ(form.dialogEvents, (std::vector<std::string>{e2 + " "}));
  // Only CA1 gained a link, so only its row is refreshed, and after it the flight detail.
  EXPECT_EQ(links.calls, (std::vector<std::string>{"row " + f1, "detail"}));
  EXPECT_FALSE(GetDataManager().flightEventTable->IsModified());
  // Looked up by key, because saving may have refilled the grid and changed the order again.
  const int rowOfE1 = form.grid.FindRow(FlightEventDetailPresenter::kKey, e1);
  // The cell of e1 reads "CA1,MU2", so link 1 is the second flight.
  presenter.OnReportHyperlinkClick(rowOfE1, FlightEventDetailPresenter::kFlightNos, 1);
  EXPECT_EQ(form.opened, (std::vector<std::string>{"flight " + f2}));

  // A dialog that changed nothing refreshes nothing.
  links.calls.clear();
  form.numbersInDialog.clear();
  presenter.OnReportHyperlinkClick(rowOfE1, FlightEventDetailPresenter::kEdit, 0);
  EXPECT_TRUE(links.calls.empty());

  presenter.SelectEvent(e2);
  EXPECT_EQ(form.grid.records[form.focused].Text(FlightEventDetailPresenter::kKey), e2);
}

// The refusals are tried with inputs that each fail one check, then the limit, a removal, and
// leaving with and without saving. The table's state carries over from step to step, so the steps
// can't be reordered.
TEST_F(FlightPresenters, FlightNoDialogChecksANewNumberInOrder) {
  std::string numbers;
  // Makes F0 to F10, one a minute from 22:00 to 22:10. The first nine become the event's numbers,
  // which leaves F9 and F10 as candidates still to be added.
  for (int i = 0; i < 11; ++i) {
    const std::string fltd = "F" + std::to_string(i);
    // The minute is padded to two digits, and i % 10 keeps the flight's serial number at seven.
    AddFlight(aid, fltd, "2026-12-14 22:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00",
              "000000" + std::to_string(i % 10));
    if (i < 9) numbers += (numbers.empty() ? "" : ",") + fltd;
  }
  const std::string eid = AddEvent(mid, sid, "2026-12-14 22:05:30", "0000001");
  FlightEventTable& table = *GetDataManager().flightEventTable;
  ASSERT_TRUE(table.LoadSource(sid));
  // Makes the event current with these numbers. They count as its starting state and not as a
  // change, as the check of IsModified after the refusals confirms.
  table.SetEvent(eid, numbers);
  ScriptedMessageBoxes boxes;
  FakeFlightNoForm form;
  FlightNoPresenter dialog(form);
  dialog.OnInitDialog();
  EXPECT_EQ(form.labels.size(), 9u);
  EXPECT_EQ(form.labels.front(), "F0,");
  EXPECT_EQ(form.labels.back(), "F8");
  // All eleven flights are offered, including the nine the event already has; taking a number
  // twice is prevented on adding, not by the list.
  ASSERT_EQ(form.candidates.size(), 11u);
  EXPECT_EQ(std::count(form.candidates.begin(), form.candidates.end(),
                       "F0(机场名：首都机场 降落时间:2026-12-14 22:00:00)"),
            1);

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"F9 ", "航班号非法!"},  // a trailing space is no candidate
      {"X1", "航班号非法!"},
      {"F3", "航班号已存在!"},
  };
  // F3 is a candidate, so it passes the first check and is stopped only by the second, for being
  // in the list already.
  for (const auto& [text, warning] : refused) {
    boxes.Clear();
    form.newNumber = text;
    dialog.OnBnClickedBtnAddFlightNo();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{warning})) << text;
    EXPECT_EQ(boxes.shown[0].kind, msgkind::Warning);
  }
  EXPECT_FALSE(table.IsModified());
  // The tenth number is still accepted, and success empties the input for the next one.
  form.newNumber = "F9";
  dialog.OnBnClickedBtnAddFlightNo();
  EXPECT_EQ(table.GetFlightNumbers(), numbers + ",F9");
  EXPECT_EQ(form.newNumber, "");
  boxes.Clear();
  // F10 is a known candidate and not yet in the list, so the limit of ten is the only check left
  // to refuse it.
  form.newNumber = "F10";  // an eleventh
  dialog.OnBnClickedBtnAddFlightNo();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"航班数量超过上限!"}));
  EXPECT_EQ(form.labels.size(), 10u);

  // Removing the second slot, then leaving: the question, Cancel keeps the dialog.
  dialog.OnBnClickedBtnDelete(1028);
  // The handler is given the id of the slot's button. F1 is gone, and the numbers after it each
  // move one slot forward.
  EXPECT_EQ(form.labels[1], "F2,");
  EXPECT_EQ(table.GetFlightNumbers(), "F0,F2,F3,F4,F5,F6,F7,F8,F9");
  boxes.Clear();
  // Only the question on leaving needs an answer; the save that follows reports its result without
  // asking.
  boxes.Answer({mb::IDCANCEL});
  dialog.OnBnClickedBtnCancal();
  EXPECT_FALSE(form.closed);
  dialog.OnBnClickedBtnSave();
  EXPECT_TRUE(form.closed);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"关联航班未保存，确认要退出吗？", "关联航班保存成功"}));
  std::vector<std::string> linked;
  table.GetLinkedFlightIds(linked, eid);
  // Ten numbers less the removed one, read back through the table to show that the links were
  // saved.
  EXPECT_EQ(linked.size(), 9u);
}

// Closing and saving are both tried on an untouched event: neither asks anything, and the save
// does not even announce success.
TEST_F(FlightPresenters, FlightNoDialogLeavesWithoutQuestionWhenNothingChanged) {
  const std::string eid = AddEvent(mid, sid, "2026-12-14 22:05:30", "0000001");
  FlightEventTable& table = *GetDataManager().flightEventTable;
  ASSERT_TRUE(table.LoadSource(sid));
  table.SetEvent(eid, "");
  ScriptedMessageBoxes boxes;
  FakeFlightNoForm form;
  FlightNoPresenter dialog(form);
  dialog.OnInitDialog();
  EXPECT_TRUE(form.labels.empty());
  dialog.OnClose();
  EXPECT_TRUE(form.closed);
  // The flag is still set by OnClose, so it is cleared to see that saving closes the dialog by
  // itself.
  form.closed = false;
  dialog.OnBnClickedBtnSave();
  EXPECT_TRUE(form.closed);
  EXPECT_TRUE(boxes.shown.empty());
}

struct FakeEventsForm : IFightEventsForm, FakeGrid {
  std::string point;
  // The day comes from date and the hour limit from end, as from two separate pickers. Both start
  // zeroed, so a test fills in only the fields it needs.
  std::tm date{}, end{};
  void SetPointNames(const std::vector<std::string>& names, int selected) override {
    point = selected >= 0 ? names[selected] : "";
  }
  std::string PointText() override { return point; }
  std::tm DateValue() override { return date; }
  std::tm EndValue() override { return end; }
  void SetPickersToNow() override {}
  ReportGridModel& Grid() override { return grid; }
  void PopulateGrid() override {}
  void RefreshGridRow(int) override {}
  void RemoveGridRow(int row) override { grid.RemoveRecord(row); }
  int FocusedRow() override { return focused; }
  void FocusRow(int row) override { focused = row; }
  void EnableDelete(bool enable) override { deleteEnabled = enable; }
  void ShowFlightEventDetail(const std::string& s) override { opened.push_back(s); }
};

// Two sources begin on 14 December, at 06:00 and at 22:00, and the end picker decides which of
// them are listed. The later one has a linked flight, so its deletion also has other views to
// refresh.
TEST_F(FlightPresenters, EventListQueriesOneDayAndDeletesTheShownSource) {
  const std::string other = AddSource(mid, "2026-12-14 06:00:00", "2026-12-14 07:00:00");
  const std::string fid = AddFlight(aid, "CA1", "2026-12-14 22:05:00");
  Link(fid, AddEvent(mid, sid, "2026-12-14 22:05:30", "0000001"));
  ScriptedMessageBoxes boxes;
  FakeEventsForm form;
  RecordingLinks links;
  FightEventsPresenter presenter(form, links);
  presenter.OnInitialUpdate();
  EXPECT_EQ(form.point, "一号点");
  // std::tm counts years from 1900 and months from 0, so 126, 11 and 14 mean 14 December 2026.
  form.date.tm_year = 2026 - 1900;
  form.date.tm_mon = 11;
  form.date.tm_mday = 14;
  form.end.tm_hour = 6;  // up to 06:00:00: only the source starting then
  presenter.OnBnClickedBtnQuery();
  ASSERT_EQ(form.grid.RowCount(), 1);
  EXPECT_EQ(form.grid.records[0].Text(FightEventsPresenter::kKey), other);
  // The source from 22:00 to 02:00 now appears although it ends after the limit, so a source is
  // chosen by its start.
  form.end.tm_hour = 23;
  presenter.OnBnClickedBtnQuery();
  ASSERT_EQ(form.grid.RowCount(), 2);
  form.grid.Sort(1, true);  // 06:00 first
  // After the sort row 1 is the 22:00 source, whichever order the query gave.
  presenter.OnReportHyperlinkClick(1, FightEventsPresenter::kLink, 0);
  presenter.OnReportHyperlinkClick(1, FightEventsPresenter::kKey, 0);  // no link column
  EXPECT_EQ(form.opened, (std::vector<std::string>{sid}));

  // Makes the source about to be deleted the one the event detail shows. The deletion then has to
  // empty the table's current source as well, or the detail would go on showing a source that no
  // longer exists.
  ASSERT_TRUE(GetDataManager().flightEventTable->LoadSource(sid));
  form.focused = 1;
  presenter.OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"确定要删除当前事件数据吗？", "事件删除成功！"}));
  // The linked flight's row comes first, then the flight detail, then the event detail.
  EXPECT_EQ(links.calls, (std::vector<std::string>{"row " + fid, "detail", "event detail"}));
  EXPECT_TRUE(GetDataManager().flightEventTable->currentSource.sid.empty());
  EXPECT_EQ(form.grid.RowCount(), 1);

  boxes.Clear();
  form.point.clear();
  // A refused query leaves the rows of the last one in place.
  presenter.OnBnClickedBtnQuery();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"请选择监控点名称！"}));
  EXPECT_EQ(form.grid.RowCount(), 1);
}

// Plays the import window, its file dialog and its waiting box. The test sets chosen as the file
// the user will pick, and waits counts how many imports were really started.
struct FakeImportForm : IImportFlightForm {
  std::vector<std::string> airports;
  std::string airport, file, result, chosen;
  int waits = 0;
  void SetAirportNames(const std::vector<std::string>& names) override { airports = names; }
  std::string AirportText() override { return airport; }
  std::string FileText() override { return file; }
  void SetFields(const std::string& f, const std::string& a, const std::string& r) override {
    file = f;
    airport = a;
    result = r;
  }
  bool ChooseFile(std::string& path) override {
    path = chosen;
    // An empty path stands for a cancelled file dialog.
    return !chosen.empty();
  }
  // The work runs on a second thread, as behind a waiting box, and join makes sure it is finished
  // on return. An exception that left the work would end the whole process, so the import has to
  // catch its own failures and bring them back to the calling thread.
  void RunWaiting(const std::function<void()>& work) override {
    ++waits;
    std::thread worker(work);
    worker.join();
  }
};

// Three attempts go from least to most complete: no file, a file with an unknown airport, and both
// valid. The wait counter shows that only the last starts the work.
TEST_F(FlightPresenters, ImportRunsOnlyForAChosenFile) {
  ScriptedMessageBoxes boxes;
  FakeImportForm form;
  ImportFlightPresenter dialog(form);
  dialog.OnInitDialog();
  EXPECT_EQ(form.airports, (std::vector<std::string>{"首都机场"}));
  EXPECT_EQ(form.airport, "首都机场");
  dialog.OnBnClickedBtnBrowse();  // the file dialog cancelled
  EXPECT_EQ(form.waits, 0);
  EXPECT_TRUE(boxes.shown.empty());

  const std::filesystem::path rows = folder_ / "rows.txt";
  // A heading and one landing, separated by tabs, which the script turns into the workbook to
  // import.
  std::ofstream(rows) << "时间\t航班号\t机型\t类型\t方向\t跑道\n"
                         "D:2026-12-14 08:00:00\tCA1234\tA320\t降落\t北\t18L\n";
  const std::string book = (folder_ / "schedule.xlsx").string();
  const std::string command = "/usr/bin/python3 '" TARVEX_SOURCE_DIR
                              "/UI/airportstore/tests/make_schedule.py' '" + book + "' '" +
                              rows.string() + "'";
  // An ASSERT, since without the workbook the checks below would fail for reasons that have
  // nothing to do with the dialog.
  ASSERT_EQ(std::system(command.c_str()), 0);
  form.chosen = book;
  // A typed name of no airport is refused before a file is asked for.
  form.airport = "首都";
  // "首都" is only the beginning of "首都机场"; the name must match in full.
  dialog.OnBnClickedBtnBrowse();
  EXPECT_EQ(form.waits, 0);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"请选择已有的机场！"}));
  EXPECT_EQ(boxes.shown[0].kind, msgkind::Warning);
  EXPECT_EQ(Count("flightinfo"), 0);
  boxes.Clear();

  form.airport = "首都机场";
  dialog.OnBnClickedBtnBrowse();
  EXPECT_EQ(form.waits, 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, msgkind::Information);
  // The field shows the file's name without its folder.
  EXPECT_EQ(form.file, "schedule.xlsx");
  // rfind with position 0 tests whether the text begins with this heading.
  EXPECT_EQ(form.result.rfind("导入结果：\r\n", 0), 0u);
  EXPECT_EQ(Count("flightinfo"), 1);
}

TEST_F(FlightPresenters, AnImportTheDatabaseRefusesSaysWhyInChinese) {
  ScriptedMessageBoxes boxes;
  FakeImportForm form;
  ImportFlightPresenter dialog(form);
  dialog.OnInitDialog();
  const std::filesystem::path rows = folder_ / "rows.txt";
  std::ofstream(rows) << "时间\t航班号\t机型\t类型\t方向\t跑道\n"
                         "D:2026-12-14 08:00:00\tCA1234\tA320\t降落\t北\t18L\n";
  const std::string book = (folder_ / "schedule.xlsx").string();
  const std::string command = "/usr/bin/python3 '" TARVEX_SOURCE_DIR
                              "/UI/airportstore/tests/make_schedule.py' '" + book + "' '" +
                              rows.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Dropped only now, after the dialog has started and the workbook exists, so the failure arises
  // in the import itself.
  Sql("DROP TABLE flightinfo;");
  form.chosen = book;
  form.airport = "首都机场";
  dialog.OnBnClickedBtnBrowse();
  // One box of kind Error takes the place of the usual report, with the database's own message
  // inside the Chinese sentence.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, msgkind::Error);
  EXPECT_EQ(boxes.Texts()[0], "数据库操作失败（SQLITE_ERROR[1]: no such table: flightinfo）");
}

}  // namespace

namespace {

// The owner of the views, as far as the links ask it: the flight-event detail of each document.
struct DetailOwner : IDocViewOwner {
  // Registers itself as the process-wide owner and withdraws in the destructor, so no pointer to
  // it is left for later tests.
  DetailOwner() { SetDocViewOwner(this); }
  ~DetailOwner() override { SetDocViewOwner(nullptr); }
  void BeforeViewsFollow(CTarvexDoc&, DocChange) override {}
  void AfterViewsFollowed(CTarvexDoc&, DocChange) override {}
  // Null for every other slot and for a document without a registered detail, so the links find
  // nothing to refresh there.
  IDocView* SlotView(const CTarvexDoc& doc, ViewSlot slot) const override {
    const auto it = details.find(&doc);
    return slot == ViewSlot::FlightEventDetail && it != details.end() ? it->second : nullptr;
  }
  // The pointers are not owned; each DocEventDetail enters itself on construction and removes
  // itself on destruction.
  std::map<const CTarvexDoc*, IDocView*> details;
};

// The flight-event detail view of a document: the links reach it through the document's slot
// (kept by the owner of the views), and it reads the store again when they do.
struct DocEventDetail : IDocView, IRefreshTarget {
  DocEventDetail(CTarvexDoc& d, DetailOwner& o) : doc(d), owner(o), presenter(form, links) {
    owner.details[&doc] = this;
  }
  ~DocEventDetail() override { owner.details.erase(&doc); }
  void OnDocumentChange(DocChange) override {}
  void DestroyFrame() override {}
  void RefreshContent() override { presenter.Refresh(); }
  CTarvexDoc& doc;
  DetailOwner& owner;
  FakeEventDetailForm form;
  DocFlightViewLinks links{&doc};
  // Declared after form and links because members are built in order of declaration, and both must
  // exist when they are passed to the presenter.
  FlightEventDetailPresenter presenter;
};

}  // namespace

// Two documents show the same source through the one shared table. Deleting in the first view has
// to refresh the second as well, or its grid would still offer an event that is no longer stored.
TEST_F(FlightPresenters, ADeleteReachesTheSourcesEventDetailInEveryDocument) {
  for (const char* at : {"2026-12-14 22:05:30", "2026-12-14 22:30:00", "2026-12-14 23:00:00"})
    AddEvent(mid, sid, at, "0000001");
  ASSERT_TRUE(GetDataManager().flightEventTable->LoadSource(sid));
  CTarvexDoc first, second;
  // Declared before the two views, so it is destroyed after them; their destructors still remove
  // entries from its map.
  DetailOwner owner;
  DocEventDetail one(first, owner), two(second, owner);
  one.presenter.OnInitialUpdate();
  two.presenter.OnInitialUpdate();
  ASSERT_EQ(two.form.grid.RowCount(), 3);

  ScriptedMessageBoxes boxes;
  one.form.focused = 0;
  two.form.focused = 0;  // the same event, in the other document's view
  one.presenter.OnBnClickedBtnDelete();
  EXPECT_EQ(one.form.grid.RowCount(), 2);
  EXPECT_EQ(two.form.grid.RowCount(), 2);  // told, though another document owns it
  // Three events less one. The total is counted again on deletion and reaches both summaries.
  EXPECT_EQ(one.form.summary.totalTimes, "2");  // the source recounted
  EXPECT_EQ(two.form.summary.totalTimes, "2");

  // The other view's row of the deleted event is gone; a stale selection deletes nothing and
  // says so.
  two.form.grid.AddRecord();
  // Two records were left, so the added one has index 2. Its key belongs to no stored event.
  two.form.grid.SetText(2, FlightEventDetailPresenter::kKey, "gone");
  two.form.focused = 2;
  boxes.Clear();
  two.presenter.OnBnClickedBtnDelete();
  // The question first, then the message that the event is no longer in the database.
  ASSERT_EQ(boxes.Texts().size(), 2u);
  EXPECT_NE(boxes.Texts()[1].find("已不在数据库中"), std::string::npos) << boxes.Texts()[1];
  EXPECT_EQ(one.form.grid.RowCount(), 2);
  // The made-up row has vanished too, so the grid was filled again from the store even though
  // nothing was deleted.
  EXPECT_EQ(two.form.grid.RowCount(), 2);
}
