// The flight views in the running program (gui, under Xvfb, with the test host): a schedule
// imported through the import dialog, the flight list, a sorted grid and the link of a row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OwnXServer.h"
#include "TarvexProcess.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

// A workbook of three flights made with the store tests' schedule writer (openpyxl).
std::string MakeSchedule(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path rows = folder / "rows.txt";
  std::ofstream(rows) << "时间\t航班号\t机型\t类型\t方向\t跑道\n"
                         "D:2026-12-14 08:00:00\tMU5102\tA320\t降落\t北\t18L\n"
                         "D:2026-12-14 09:30:00\tZH9001\tB738\t起飞\t南\t36R\n"
                         "D:2026-12-14 10:45:00\tCA1501\tA333\t降落\t北\t18R\n";
  const std::string book = (folder / "schedule.xlsx").string();
  const std::string command = "/usr/bin/python3 '" TARVEX_SOURCE_DIR
                              "/UI/airportstore/tests/make_schedule.py' '" + book + "' '" +
                              rows.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return book;
}

TEST(FlightViews, ImportListSortAndOpenTheSortedRowsDetail) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string airport = "航班测试机场" + std::to_string(getpid());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarvex-flights-" + std::to_string(getpid()));
  const std::string book = MakeSchedule(folder);
  const std::string script =
      "addairport " + airport + ";cmd 32875;waitdialog 航班导入;dlgtext 1039 " + airport +
      ";dlgclick 1043;waitfilechooser;filelisted listed UPPER.XLSX lower.xls Mixed.Xls notes.txt "
      "book.xlsx.bak;filedialog " + book + ";waitmsgbox 1;dlgvalue 1042 file;dlgvalue 1044 report;"
      "dialogbutton cancel;cmd 32869;type 1039 " + airport + ";click 1051;griddump list;"
      "gridsort 4;griddump bytype;gridsort 3;gridsort 3;griddump sorted;gridlink 0 0 0;settle;formdump detail;"
      "dropairport " + airport + ";exit";
  TarvexProcess p(TestInstance("flights"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  std::filesystem::remove_all(folder);

  // The file dialog lists workbooks whatever the case of their extension, and nothing else.
  EXPECT_EQ(p.Value("listed.UPPER.XLSX") + p.Value("listed.lower.xls") + p.Value("listed.Mixed.Xls") +
                p.Value("listed.notes.txt") + p.Value("listed.book.xlsx.bak"),
            "11100");
  EXPECT_EQ(p.Value("msgbox"), "航班信息导入完成！");
  EXPECT_EQ(p.Value("file"), "schedule.xlsx");
  EXPECT_EQ(p.Value("report").rfind("导入结果：\\r\\n", 0), 0u) << p.Value("report");

  ASSERT_EQ(p.Value("list.rows"), "3");
  // Identifier and related events are links; the flight key is in the hidden last column.
  EXPECT_EQ(p.Value("list.links.0"), "1|0|0|0|0|0|0|0|0|0|0|0");

  // Sorted by type: Chinese in the code page's order, 降落 (BDB5) before 起飞 (C6F0), where
  // code points would put 起 (U+8D77) before 降 (U+964D).
  ASSERT_EQ(p.Value("bytype.rows"), "3");
  EXPECT_NE(p.Value("bytype.0").find("|降落|"), std::string::npos) << p.Value("bytype.0");
  EXPECT_NE(p.Value("bytype.2").find("|起飞|"), std::string::npos) << p.Value("bytype.2");
  EXPECT_EQ(p.Value("bytype.sortarrow"), "4|up");
  // Sorted by flight number, descending: ZH9001 first, a take-off; the header shows it.
  ASSERT_EQ(p.Value("sorted.rows"), "3");
  EXPECT_EQ(p.Value("list.sortarrow"), "<missing>");
  EXPECT_EQ(p.Value("sorted.sortarrow"), "3|down");
  const std::string first = p.Value("sorted.0");
  EXPECT_NE(first.find("|ZH9001|起飞|2026-12-14 09:30:00|36R|||B738|"), std::string::npos) << first;
  EXPECT_NE(p.Value("sorted.2").find("|CA1501|降落|||2026-12-14 10:45:00|18R|"), std::string::npos)
      << p.Value("sorted.2");

  // Its identifier link opened the detail of that flight.
  EXPECT_EQ(p.Value("detail.caption"), "航班详情");
  EXPECT_EQ(p.Value("detail.1055").substr(0, 10), "1|1|ZH9001");
  EXPECT_EQ(p.Value("detail.1004").substr(0, 23), "1|1|2026-12-14 09:30:00");
  EXPECT_EQ(p.Value("detail.1006").substr(0, 5), "1|1||");
}

}  // namespace

namespace {

TEST(FlightViews, EventListToDetailAndEditingTheSortedRowsFlights) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string airport = "事件测试机场" + std::to_string(getpid());
  const std::string script =
      "flightfixture " + airport + ";cmd 32871;type 1040 " + airport +
      "点;setday 2026-12-14 23:00:00;click 1058;griddump events;gridlink 0 10 0;settle;"
      "formdump detail;griddump rows;gridsort 1;gridsort 1;griddump sorted;gridlink 0 9 0;"
      "waitdialog 关联航班编辑;dlgvalue 1082 before;dlgtext 1066 f;acdump 1066 typed;"
      "ackey 1066 down;ackey 1066 down;acdump 1066 down2;acenter 1066;acdump 1066 closed;"
      "acenter 1066;dlgvalue 1082 slot0;dlgvalue 1083 slot1;dlgclick 1025;waitmsgbox 1;settle;"
      "griddump saved;dropairport " + airport + ";exit";
  TarvexProcess p(TestInstance("flight-events"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);

  ASSERT_EQ(p.Value("events.rows"), "1");
  EXPECT_EQ(p.Value("events.0").substr(0, p.Value("events.0").rfind('|')),
            airport + "点|2026-12-14 22:00:00|2026-12-14 23:00:00|0|0|0|0|0.0|0.0|0.0|查看事件");
  EXPECT_EQ(p.Value("detail.caption"), "事件详情");
  EXPECT_EQ(p.Value("detail.1056").substr(0, 4 + airport.size()), "1|1|" + airport);
  // The list oldest first: the first event carries its flight as a link.
  ASSERT_EQ(p.Value("rows.rows"), "2");
  EXPECT_EQ(p.Value("rows.links.0"), "0|0|0|0|0|0|0|0|1|1|0");
  EXPECT_EQ(p.Value("rows.links.1"), "0|0|0|0|0|0|0|0|0|1|0");
  // Newest first after two header clicks: "编辑" of row 0 edits the event of 22:30, which has
  // no flight yet; F2 is added to it and saved.
  EXPECT_EQ(p.Value("sorted.0").substr(0, 21), "2|2026-12-14 22:30:00");
  EXPECT_EQ(p.Value("before"), "");
  // The completion list offers both candidates for "f"; two Downs put the second into the
  // field without its remark; Enter first closes the list, the next Enter adds the number once.
  EXPECT_EQ(p.Value("typed.shown"), "1");
  EXPECT_EQ(p.Value("typed.list"), "F1,F2");
  EXPECT_EQ(p.Value("down2.text"), "F2");
  EXPECT_EQ(p.Value("closed.shown"), "0");
  EXPECT_EQ(p.Value("closed.text"), "F2");
  EXPECT_EQ(p.Value("slot0"), "F2");
  EXPECT_EQ(p.Value("slot1"), "");
  EXPECT_EQ(p.Value("msgbox"), "关联航班保存成功");
  ASSERT_EQ(p.Value("saved.rows"), "2");
  EXPECT_NE(p.Value("saved.0").find("2026-12-14 22:30:00|"), std::string::npos);
  EXPECT_NE(p.Value("saved.0").find("|F2|编辑|"), std::string::npos) << p.Value("saved.0");
  EXPECT_NE(p.Value("saved.1").find("|F1|编辑|"), std::string::npos) << p.Value("saved.1");
}

// An event deleted in the detail view of a source while the events list is open: the list
// keeps the source's row, the detail view keeps the source and lists the event left.
TEST(FlightViews, DeletingAnEventInTheDetailKeepsItsSourcesRowAndTheDetail) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string airport = "删事件机场" + std::to_string(getpid());
  const std::string script =
      "flightfixture " + airport + ";cmd 32871;type 1040 " + airport +
      "点;setday 2026-12-14 23:00:00;click 1058;griddump before;gridlink 0 10 0;settle;griddump rows;"
      "gridrow 0;settle;xclick view 1027;waitmsgbox 2;settle;formdump detail;griddump left;"
      "frame 1;settle;formdump list;griddump after;dropairport " + airport + ";exit";
  TarvexProcess p(TestInstance("flight-event-delete"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ASSERT_EQ(p.Value("rows.rows"), "2") << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), (std::vector<std::string>{"确定要删除当前事件吗？", "事件删除成功！"}));
  // The detail view: still the source, with the other event.
  EXPECT_EQ(p.Value("detail.caption"), "事件详情");
  EXPECT_EQ(p.Value("detail.1056").substr(0, 4 + airport.size()), "1|1|" + airport);
  ASSERT_EQ(p.Value("left.rows"), "1") << p.Dump();
  const std::string left = p.Value("left.0"), second = p.Value("rows.1");
  EXPECT_EQ(left.substr(left.find('|')), second.substr(second.find('|'))) << left;
  // The events list: the source's row as it was (its point and period, not a row of zeros).
  EXPECT_EQ(p.Value("list.caption"), "事件列表");
  ASSERT_EQ(p.Value("after.rows"), "1") << p.Dump();
  const std::string after = p.Value("after.0");
  EXPECT_EQ(after.rfind(airport + "点|2026-12-14 22:00:00|2026-12-14 23:00:00|", 0), 0u) << after;
  // Its figures are those of the event left, as the detail view tells them.
  const std::vector<std::string> cells = Split(after, '|');
  const std::vector<std::string> detailLast = Split(p.Value("detail.1063"), '|');
  ASSERT_GE(cells.size(), 10u) << after;
  ASSERT_GE(detailLast.size(), 3u);
  EXPECT_EQ(cells[3], "1") << after;  // one event
  EXPECT_NEAR(std::atof(cells[9].c_str()), std::atof(detailLast[2].c_str()), 0.05) << after;
  EXPECT_NE(std::atof(cells[9].c_str()), 0.0) << after;
}

}  // namespace

namespace {

// A measurement of 50 one-second levels from 2026-12-14 08:00:00 with two loud passes.
std::string Levels() {
  std::string spec = "LAF";
  for (auto [n, level] : {std::pair{10, "60"}, {12, "80"}, {8, "60"}, {10, "82"}, {10, "60"}})
    for (int i = 0; i < n; ++i) spec += std::string("|") + level;
  return spec;
}

TEST(FlightViews, EventsOfAMeasurementSavedAtAChosenPointOpenTheirSourcesDetail) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string airport = "存事件机场" + std::to_string(getpid());
  const std::string script =
      "flightfixture " + airport + ";samples 21 " + Levels() + ";cmd 32859;press 保存;"
      "waitdialog 选择测点;dlgpick 1039 " + airport + ";dlgpick 1040 " + airport + "点;"
      "dlgvalue 1039 air;dlgvalue 1040 point;dlgclick 1025;waitnomodal;settle;formdump detail;"
      "griddump events;dropairport " + airport + ";exit";
  TarvexProcess p(TestInstance("save-events"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("air"), airport);
  EXPECT_EQ(p.Value("point"), airport + "点");
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"航班保存成功"});
  // The detail view of the new source: the point, the measured period and its two events.
  EXPECT_EQ(p.Value("detail.caption"), "事件详情");
  EXPECT_EQ(p.Value("detail.1056").substr(0, 4 + airport.size() + 4), "1|1|" + airport + "点|");
  EXPECT_EQ(p.Value("detail.1064").substr(0, 24), "1|1|2026-12-14 08:00:00|");
  EXPECT_EQ(p.Value("detail.1065").substr(0, 24), "1|1|2026-12-14 08:00:49|");
  ASSERT_EQ(p.Value("events.rows"), "2") << p.Dump();
  EXPECT_EQ(p.Value("events.0").substr(0, 50), "1|2026-12-14 08:00:09|2026-12-14 08:00:22|80.00|91");
  EXPECT_EQ(p.Value("events.1").substr(0, 50), "2|2026-12-14 08:00:29|2026-12-14 08:00:40|82.00|92");
}

TEST(FlightViews, BatchDeletionFromTheFlightListKeepsLinkedFlightsAndRefreshesTheList) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string airport = "批删机场" + std::to_string(getpid());
  const std::string script =
      "flightfixture " + airport + ";cmd 32869;type 1039 " + airport + ";click 1051;"
      "griddump before;press 批量删除;waitdialog 未关联航班批量删除;dlgpick 1039 " + airport +
      ";dlgtime 1102 2026-12-14 00:00:00;dlgtime 1103 2026-12-14 00:00:00;"
      "dlgtime 1010 2026-12-14 23:59:59;dlgtime 1104 2026-12-14 23:59:59;dlgclick 1027;"
      "waitnomodal;settle;griddump after;dropairport " + airport + ";exit";
  TarvexProcess p(TestInstance("batch-delete"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  ASSERT_EQ(p.Value("before.rows"), "2") << p.Dump();
  EXPECT_EQ(p.Values("msgbox"),
            (std::vector<std::string>{"确定要删除未关联航班数据吗？", "航班批量删除成功！"}));
  // F2 had no event and went; F1, linked to one, stays.
  ASSERT_EQ(p.Value("after.rows"), "1") << p.Dump();
  EXPECT_NE(p.Value("after.0").find("|F1|"), std::string::npos) << p.Value("after.0");
}

}  // namespace

namespace {

// The dialog remembers the point of the last save: "P1" is chosen again although "P10" and
// "p1" (another point, as the store compares names) come first in the list; Esc closes the
// dialog (it has no Cancel button).
TEST(FlightViews, TheChoiceOfPointRemembersTheExactPointAndEscClosesTheDialog) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string airport = "选点机场" + std::to_string(getpid());
  const std::string p10 = airport + "P10", p1 = airport + "P1", lower = airport + "p1";
  const std::string script =
      "flightfixture " + airport + ";addpoint " + airport + " " + p10 + ";addpoint " + airport +
      " " + p1 + ";addpoint " + airport + " " + lower + ";samples 21 " + Levels() +
      ";cmd 32859;press 保存;waitdialog 选择测点;"
      "dlgpick 1039 " + airport + ";dlgpick 1040 " + p1 + ";dlgclick 1025;waitnomodal;settle;"
      "cmd 32859;press 保存;waitdialog 选择测点;dlgvalue 1039 air;dlgvalue 1040 point;"
      "entries dlg 1040 points;xkey dlg 0 esc;waitnomodal;dump closed;droppoint " + lower +
      ";droppoint " + p1 + ";droppoint " + p10 + ";dropairport " + airport + ";exit";
  TarvexProcess p(TestInstance("choose-exact"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"航班保存成功"});
  EXPECT_EQ(p.Value("air"), airport);
  EXPECT_EQ(p.Value("point"), p1);
  EXPECT_EQ(p.Value("points").rfind(lower + ",", 0), 0u) << p.Value("points");  // "p1" first
  EXPECT_EQ(p.Value("closed.end"), "1");
}

}  // namespace

// The texts a formdump shows, by control id (without their state and place).
std::map<std::string, std::string> FormTexts(const TarvexProcess& p, const std::string& label) {
  std::map<std::string, std::string> texts;
  std::istringstream in(p.Dump());
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(label + ".", 0) != 0) continue;
    const std::size_t eq = line.find('=');
    const std::string id = line.substr(label.size() + 1, eq - label.size() - 1);
    if (id.empty() || !std::isdigit(static_cast<unsigned char>(id[0]))) continue;
    const std::vector<std::string> f = Split(line.substr(eq + 1), '|');
    if (f.size() >= 3) texts[id] = f[2];
  }
  return texts;
}

// Two detail views of one stored source in two documents: the one that saving a measurement's
// events opens, and the one the 事件列表 of another document opens for that source. An event
// deleted in the second (real clicks) is gone from the first too, with the source's figures
// recounted as the second shows them.
TEST(FlightViews, AnEventDeletedInOneDetailViewIsGoneFromTheOtherOfTheSameSource) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string airport = "两详情机场" + std::to_string(getpid());
  const std::string script =
      "flightfixture " + airport + ";samples 21 " + Levels() + ";cmd 32859;press 保存;"
      "waitdialog 选择测点;dlgpick 1039 " + airport + ";dlgpick 1040 " + airport + "点;"
      "dlgclick 1025;waitnomodal;settle;griddump first;"
      "cmd 57600;settle;cmd 32871;type 1040 " + airport + "点;setday 2026-12-14 23:00:00;click 1058;settle;"
      "griddump sources;gridlink 1 10 0;settle;dump docs;griddump rows;"
      "gridrow 0;settle;xclick view 1027;waitmsgbox 3;settle;formdump leftform;griddump left;"
      "frame 2;settle;dump docs2;formdump otherform;griddump other;dropairport " + airport + ";exit";
  TarvexProcess p(TestInstance("flight-two-details"), script, {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"),
            (std::vector<std::string>{"航班保存成功", "确定要删除当前事件吗？", "事件删除成功！"}));
  // Two documents, each with a detail view of the measurement's source and its two events.
  ASSERT_EQ(p.Value("docs.docs"), "2") << p.Dump();
  ASSERT_EQ(p.Value("first.rows"), "2") << p.Dump();
  ASSERT_EQ(p.Value("rows.rows"), "2") << p.Dump();
  EXPECT_EQ(p.Value("rows.1"), p.Value("first.1"));
  ASSERT_NE(p.Value("docs2.activeview"), "<missing>");
  EXPECT_EQ(p.Value("docs2.activeview"), "CFlightEventDetailView") << p.Dump();
  // After the delete in the second: the first lists the event left and the same figures.
  ASSERT_EQ(p.Value("left.rows"), "1") << p.Dump();
  const auto afterNumber = [](const std::string& row) { return row.substr(row.find('|')); };
  EXPECT_EQ(afterNumber(p.Value("left.0")), afterNumber(p.Value("first.1")));  // numbered 1 now
  EXPECT_EQ(p.Value("other.rows"), "1") << p.Dump();
  EXPECT_EQ(p.Value("other.0"), p.Value("left.0"));
  const std::map<std::string, std::string> left = FormTexts(p, "leftform");
  EXPECT_FALSE(left.empty()) << p.Dump();
  EXPECT_EQ(FormTexts(p, "otherform"), left);
}
