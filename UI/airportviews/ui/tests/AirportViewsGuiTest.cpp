// The airport-noise forms in the running program (gui, under Xvfb, with the test host's steps
// of host/AirportSteps.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "OwnXServer.h"
#include "TarvexProcess.h"

TEST(AirportForms, SingleFormsNameTheirFrameWhenActivated) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("forms-caption"), "cmd 65001;formdump a;cmd 32864;formdump m;exit", {},
                  {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.caption"), "机场维护");
  EXPECT_EQ(p.Value("m.caption"), "点位管理");
}

namespace {

// The entries of a list in a formdump value ("enabled|shown|a,b,c|sel=N|x,y,w,h").
std::vector<std::string> ListEntries(const std::string& value) {
  std::vector<std::string> entries;
  std::size_t from = value.find('|', value.find('|') + 1) + 1;
  std::size_t to = value.find("|sel=");
  if (from == 0 || to == std::string::npos || to <= from) return entries;
  std::string list = value.substr(from, to - from);
  for (std::size_t at = 0;;) {
    std::size_t comma = list.find(',', at);
    entries.push_back(list.substr(at, comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return entries;
}

bool Lists(const std::string& value, const std::string& entry) {
  auto entries = ListEntries(value);
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

}  // namespace

TEST(AirportForms, AddModifyAndDeleteAnAirportWithTheGuardOfItsPoints) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string name = "表单测试机场" + std::to_string(getpid());
  const std::string renamed = name + "改";
  TarvexProcess p(TestInstance("airport-form"),
                  "cmd 65001;click 1028;type 1032 " + name + ";type 1004 两条跑道;click 1025;"
                  "formdump s;click 1029;type 1032 " + renamed + ";click 1025;formdump m;"
                  "addpoint " + renamed + " " + renamed + "点;click 1027;formdump g;"
                  "droppoint " + renamed + "点;click 1027;formdump d;exit",
                  {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  // Saved: on top of the list and selected, shown in the browse state.
  ASSERT_FALSE(ListEntries(p.Value("s.1031")).empty()) << p.Value("s.1031");
  EXPECT_EQ(ListEntries(p.Value("s.1031"))[0], name);
  EXPECT_NE(p.Value("s.1031").find("|sel=0|"), std::string::npos);
  EXPECT_EQ(p.Value("s.1032").substr(0, 5 + name.size()), "0|1|" + name + "|");
  EXPECT_EQ(p.Value("s.1004").substr(0, 5 + std::string("两条跑道").size()), "0|1|两条跑道|");
  EXPECT_EQ(p.Value("s.1028").substr(0, 4), "1|1|");
  EXPECT_EQ(p.Value("s.1025").substr(0, 4), "0|1|");
  // Renamed: the same row shows the new name and stays selected.
  ASSERT_FALSE(ListEntries(p.Value("m.1031")).empty());
  EXPECT_EQ(ListEntries(p.Value("m.1031"))[0], renamed);
  EXPECT_FALSE(Lists(p.Value("m.1031"), name));
  EXPECT_NE(p.Value("m.1031").find("|sel=0|"), std::string::npos);
  // Refused while a point refers to it; deleted once the point is gone.
  EXPECT_TRUE(Lists(p.Value("g.1031"), renamed));
  EXPECT_FALSE(Lists(p.Value("d.1031"), renamed));
  const std::vector<std::string> boxes = {"机场数据保存成功！", "机场数据保存成功！",
                                          "确定要删除当前机场数据吗？",
                                          "无法删除当前机场，请先删除关联测点！",
                                          "确定要删除当前机场数据吗？", "机场数据删除成功！"};
  EXPECT_EQ(p.Values("msgbox"), boxes);
}

TEST(AirportForms, TheStartGoesOnWhileTheStoreIsMadeAndTheAirportViewOpenedMeanwhileUsesIt) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string name = "起始机场" + std::to_string(getpid());
  // The store's worker is held until the script lets it go, 300 ms after the view's command.
  TarvexProcess p(TestInstance("store-held"),
                  "storestate a;dump a;releasestore 300;cmd 65001;storestate b;click 1028;"
                  "type 1032 " + name + ";click 1025;formdump s;exit",
                  {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"TARVEX_TEST_HOLD_STORE", "1"}});
  ASSERT_EQ(p.Wait(), 0);
  // The main window was up and answered the script with the store not made yet.
  EXPECT_EQ(p.Value("a.store"), "starting");
  EXPECT_EQ(p.Value("a.frames"), "1");
  EXPECT_EQ(p.Value("a.activeview"), "CFileDisplayView");
  // The view works on the store the start made: the airport is saved and listed.
  EXPECT_EQ(p.Value("b.store"), "open");
  EXPECT_EQ(p.Value("s.caption"), "机场维护");
  EXPECT_TRUE(Lists(p.Value("s.1031"), name)) << p.Value("s.1031");
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"机场数据保存成功！"});
}

#include "airportstore/AirportTable.h"
#include "airportstore/DataManager.h"
#include "foundation/DbConnection.h"
#include "platform/os/Paths.h"
#include "platform/web/PageScript.h"

namespace fs = std::filesystem;

namespace {

// A program folder of the test's own, with a name that a file URL must escape, holding the
// program, its map page and a database with one airport and one point with coordinates.
fs::path MakeMapProgramFolder(const std::string& longitude = "116.3972") {
  fs::path dir = fs::temp_directory_path() /
                 ("tarvex map #" + std::to_string(getpid()) + " 50%") / "deep" / "program folder";
  fs::remove_all(dir.parent_path().parent_path());
  fs::create_directories(dir);
  std::error_code ec;
  PlaceTestHost(dir / "Tarvex", ec);
  fs::copy_file(fs::path(TARVEX_BIN_DIR) / "map.html", dir / "map.html");
  fs::copy(fs::path(TARVEX_BIN_DIR) / "map", dir / "map", fs::copy_options::recursive);
  tarvex::os::SetProgramFolder(dir);
  GetDataManager().InitTables();
  AirportRow a;
  a.airportname = "北京首都机场(PEK)";
  InsertAirport(a);
  MonitorPointRow m;
  m.aid = a.aid;
  m.name = "P1";
  m.longitude = longitude;
  m.latitude = "39.9075";
  InsertMonitorPoint(m);
  GetDatabase().Close();
  tarvex::os::SetProgramFolder({});
  return dir;
}

}  // namespace

TEST(MonitorPointMap, PageGetsReadyMarksTheStoredPointAPickFillsTheCoordinatesAndOnlyOurPageIsHeard) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  fs::path dir = MakeMapProgramFolder();
  {
    TarvexProcess p(TestInstance("map"),
                    "cmd 32864;waitmap;mapstate a;formdump s;click 1028;mapstate c;"
                    "mappick 116.397128 39.90;waittext 1035 116.3971;formdump e;waitmapstate \"marks\":[[116.3971,39.9]];mapstate b;"
                    "mapforeign;waitforeign;settle;formdump f;mapreload;click 1030;waitmap;"
                    "click 1029;mappick 100.5 20.5;waittext 1035 100.5;formdump h;exit",
                    {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}},
                    (dir / "Tarvex").string());
    ASSERT_EQ(p.Wait(), 0);
    // The page address escapes the folder's space, '#' and '%'.
    EXPECT_EQ(p.Value("a.url"), tarvex::web::FileUrl(dir / "map.html"));
    EXPECT_NE(p.Value("a.url").find("%20%23"), std::string::npos);
    // Ready: the page holds the client object, shows the airport found by its code and marks
    // the stored point.
    EXPECT_EQ(p.Value("a.state"),
              R"({"ready":true,"client":true,"marks":[[116.3972,39.9075]],"found":"PEK","centre":[116.585,40.0801]})")
        << p.Dump();
    EXPECT_EQ(p.Value("s.1040").substr(0, 7), "0|1|P1|");
    // Adding clears the marks; a pick fills the coordinates cut to 4 decimals and marks them.
    EXPECT_NE(p.Value("c.state").find(R"("marks":[])"), std::string::npos);
    EXPECT_EQ(p.Value("e.1035").substr(0, 13), "0|1|116.3971|");
    EXPECT_EQ(p.Value("e.1036").substr(0, 9), "0|1|39.9|");
    EXPECT_NE(p.Value("b.state").find(R"("marks":[[116.3971,39.9]])"), std::string::npos) << p.Dump();
    // A page that is not ours calls back while the point is edited: nothing is taken from it.
    EXPECT_EQ(p.Value("f.1035").substr(0, 13), "0|1|116.3971|");
    EXPECT_EQ(p.Value("f.1036").substr(0, 9), "0|1|39.9|");
    // Our page again: its pick is taken.
    EXPECT_EQ(p.Value("h.1035").substr(0, 10), "0|1|100.5|");
    EXPECT_EQ(p.Value("h.1036").substr(0, 9), "0|1|20.5|");
  }
  std::error_code ec;
  fs::remove_all(dir.parent_path().parent_path(), ec);
}

// A call on the page runs the event loop until the page answers: what the user does meanwhile
// waits until it has returned (calls on the page never nest), and the view and its browser
// outlive it, whatever closes meanwhile.
TEST(MonitorPointMap, WhatComesDuringACallOnThePageWaitsForTheCallClosesIncluded) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  fs::path dir = MakeMapProgramFolder();
  {
    TarvexProcess p(TestInstance("map-close"),
                    "cmd 32864;waitmap;mapslow 150;clickincall 1031 0 1028;settle;mapstate k;"
                    "formdump k;closeincall 1031 0;settle;formdump d;"
                    "cmd 32864;waitmap;formdump r;mapslow 150;exitincall 1031 0",
                    {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}},
                    (dir / "Tarvex").string());
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    // "新增" pressed while the selection showed the point: the selection went to its end, then
    // the add cleared the marks and the fields.
    EXPECT_EQ(p.Value("clickincall.during"), "1");
    EXPECT_NE(p.Value("k.state").find(R"("marks":[])"), std::string::npos) << p.Value("k.state");
    EXPECT_EQ(p.Value("k.1040").substr(0, 5), "1|1||");
    EXPECT_EQ(p.Value("k.1028").substr(0, 4), "0|1|");
    // The view's frame went once the call had returned.
    EXPECT_EQ(p.Value("closeincall.during"), "1");
    EXPECT_EQ(p.Value("d.caption"), "");
    EXPECT_EQ(p.Value("d.1031"), "<missing>");
    // Opened again, it works as before.
    EXPECT_EQ(p.Value("r.caption"), "点位管理");
    EXPECT_EQ(p.Value("r.1031").substr(0, 13), "1|1|P1|sel=0|");
    // The program ended after the call.
    EXPECT_EQ(p.Value("exitincall.during"), "1");
  }
  std::error_code ec;
  fs::remove_all(dir.parent_path().parent_path(), ec);
}

// A location the page sends while a call on it runs (here a test's own call that makes the
// pick) is taken once the call has returned, with the view's own calls after it; none of them
// is left unanswered, so the view can go at once: closed right after, the program runs on
// (busy a moment while the page would still answer) and ends well.
TEST(MonitorPointMap, APickDuringACallIsTakenAfterItAndTheViewCanGoRightAfter) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  fs::path dir = MakeMapProgramFolder();
  {
    TarvexProcess p(TestInstance("map-pick-close"),
                    "cmd 32864;waitmap;click 1028;mapslow 500;"
                    "mapscript PickLocation(100.5,20.5,false)&&((function(t){while(Date.now()-t<200)t+=0})(Date.now()),'picked');"
                    "waittext 1035 100.5;formdump p;cmd 57602;block 1000;settle;formdump c;exit",
                    {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}},
                    (dir / "Tarvex").string());
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    // The test's call got its own result.
    EXPECT_EQ(p.Value("mapscript"), "ok|picked");
    EXPECT_EQ(p.Value("p.1035").substr(0, 10), "0|1|100.5|");
    EXPECT_EQ(p.Value("p.1036").substr(0, 9), "0|1|20.5|");
    EXPECT_EQ(p.Value("c.1035"), "<missing>");
  }
  std::error_code ec;
  fs::remove_all(dir.parent_path().parent_path(), ec);
}

// The browser runs one call at a time: a second one asked for from the event loop that the
// first runs is refused, and the first gets its own answer.
TEST(MonitorPointMap, ACallOnTheBrowserWhileAnotherRunsIsRefusedAndTheFirstGetsItsOwnAnswer) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  fs::path dir = MakeMapProgramFolder();
  {
    TarvexProcess p(TestInstance("map-nest"), "cmd 32864;waitmap;mapnest;settle;mapstate s;exit",
                    {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}},
                    (dir / "Tarvex").string());
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    EXPECT_EQ(p.Value("nest.during"), "1");
    EXPECT_EQ(p.Value("nest.inner").substr(0, 5), "fail|") << p.Value("nest.inner");
    EXPECT_EQ(p.Value("nest.outer"), "ok|outer");
    // The browser goes on answering calls.
    EXPECT_NE(p.Value("s.state").find(R"("ready":true)"), std::string::npos) << p.Value("s.state");
  }
  std::error_code ec;
  fs::remove_all(dir.parent_path().parent_path(), ec);
}

#include "platform/text/TextCodec.h"

namespace {

std::string Repeat(const std::string& text, std::size_t n) {
  std::string all;
  for (std::size_t i = 0; i < n; ++i) all += text;
  return all;
}

// The text of a control in a formdump value ("enabled|shown|text|x,y,w,h").
std::string TextOfDump(const std::string& value) {
  const std::size_t from = value.find('|', value.find('|') + 1) + 1;
  const std::size_t to = value.rfind('|');
  return from == 0 || to == std::string::npos || to < from ? "" : value.substr(from, to - from);
}

}  // namespace

// Real pastes (the clipboard and Ctrl+V through the X server) before the text of the two
// limited edits: only what fits of the paste goes in, at the caret, the text that was there
// stays, and what the edits took is what the save accepts (characters as the save counts them:
// 20 for the name, 500 for the description, whatever their bytes).
TEST(AirportForms, APasteThatDoesNotFitIsCutAndTheTextAroundItStays) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string name = "粘贴" + std::to_string(getpid());
  const std::size_t room = 20 - (2 + std::to_string(getpid()).size());
  const std::string named = Repeat("a", room) + name;
  TarvexProcess p(TestInstance("airport-paste"),
                  "cmd 65001;click 1028;type 1032 " + name + ";type 1004 场;"
                  "xkey view 1004 ctrl+home;setclipboard 600 x;xkey view 1004 ctrl+v;"
                  "waittext 1004 " + Repeat("x", 499) + "场;formdump d;setclipboard 30 a;"
                  "xkey view 1032 home;xkey view 1032 ctrl+v;waittext 1032 " + named + ";"
                  "formdump n;xclick view 1025;waitmsgbox 1;formdump s;dropairport " + named + ";exit",
                  {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  // 500 characters: 499 of the 600 pasted before the old character, which stays (1000 bytes
  // would have taken 999 of these).
  const std::string describe = Repeat("x", 499) + "场";
  EXPECT_EQ(TextOfDump(p.Value("d.1004")), describe);
  EXPECT_EQ(TextOfDump(p.Value("n.1032")), named);
  // Saved as the edits hold them: no refusal of a length that the edits let in.
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"机场数据保存成功！"});
  EXPECT_EQ(TextOfDump(p.Value("s.1004")), describe);
  EXPECT_EQ(TextOfDump(p.Value("s.1032")), named);
}

// A point of airport "X" where "X大兴" is listed first: the form shows "X", and saving it
// without a change keeps it there.
TEST(AirportForms, APointShowsItsOwnAirportNotOneWhoseNameBeginsWithIt) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string airport = "京" + std::to_string(getpid());
  const std::string longer = airport + "大兴";
  const std::string point = airport + "测点";
  TarvexProcess p(TestInstance("point-airport"),
                  "addairport " + longer + ";addairport " + airport + ";addpoint " + airport + " " +
                      point + ";cmd 32864;pickname 1031 " + point + ";formdump a;click 1029;"
                      "click 1025;pickname 1031 " + point + ";formdump b;droppoint " + point +
                      ";dropairport " + airport + ";dropairport " + longer + ";exit",
                  {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(TextOfDump(p.Value("a.1040")), point);
  EXPECT_EQ(TextOfDump(p.Value("a.1039")), airport);
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"测点数据保存成功！"});
  EXPECT_EQ(TextOfDump(p.Value("b.1039")), airport);
}

// Airports "ABC…" and "abc…" are two airports in the store: a point of "ABC…" shows "ABC…"
// although "abc…" comes first in the list, and 修改 then 保存 (real clicks) without a change
// keeps it there.
TEST(AirportForms, APointOfAnAirportShowsItNotOneWhoseNameDiffersOnlyInCase) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string pid = std::to_string(getpid());
  const std::string upper = "ABC" + pid, lower = "abc" + pid, point = "CASE" + pid;
  TarvexProcess p(TestInstance("point-case"),
                  "addairport " + upper + ";addpoint " + upper + " " + point + ";addairport " +
                      lower + ";cmd 32864;pickname 1031 " + point + ";formdump a;"
                      "entries view 1039 airports;xclick view 1029;waitenabled view 1040;"
                      "xclick view 1025;waitmsgbox 1;pickname 1031 " + point + ";formdump b;"
                      "droppoint " + point + ";dropairport " + lower + ";dropairport " + upper + ";exit",
                  {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(120000), 0) << p.Dump();
  const std::string airports = p.Value("airports");
  ASSERT_LT(airports.find(lower + ","), airports.find(upper)) << airports;  // "abc…" first
  EXPECT_EQ(TextOfDump(p.Value("a.1039")), upper);
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"测点数据保存成功！"});
  EXPECT_EQ(TextOfDump(p.Value("b.1039")), upper);
}

// An airport added in its form with real input reaches every view that lists airports, with no
// step that reads a list again: the flight list open meanwhile (its box, and the airport column
// of the new airport's flight), and the batch deletion, the choice of point and the daily
// report opened afterwards.
TEST(AirportForms, AnAirportAddedInItsFormReachesEveryViewThatListsAirports) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string pid = std::to_string(getpid());
  const std::string name = "NEW" + pid, flight = "N" + pid;
  TarvexProcess p(TestInstance("airport-reach"),
                  "cmd 32869;entries view 1039 before;cmd 65001;xclick view 1028;"
                  "waitenabled view 1032;xtype view 1032 " + name + ";waittext 1032 " + name +
                      ";xclick view 1025;waitmsgbox 1;addflight " + name + " " + flight +
                      ";cmd 32869;entries view 1039 list;type 1039 " + name +
                      ";xclick view 1051;griddump grid;"
                      "showdialog batchdelete;entries dlg 1039 batch;xkey dlg 0 esc;waitnomodal;"
                      "showdialog choosemonitorpoint;entries dlg 1039 choose;xkey dlg 0 esc;"
                      "waitnomodal;cmd 32872;entries view 1039 report;dropairport " + name + ";exit",
                  {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(120000), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"机场数据保存成功！"});
  auto lists = [&](const std::string& label) {
    const std::string value = p.Value(label);
    const std::string entries = value.substr(0, value.find("|sel="));
    return ("," + entries + ",").find("," + name + ",") != std::string::npos;
  };
  EXPECT_FALSE(lists("before")) << p.Value("before");
  EXPECT_TRUE(lists("list")) << p.Value("list");
  ASSERT_EQ(p.Value("grid.rows"), "1") << p.Dump();
  EXPECT_NE(p.Value("grid.0").find("|" + name + "|" + flight + "|"), std::string::npos)
      << p.Value("grid.0");
  EXPECT_TRUE(lists("batch")) << p.Value("batch");
  EXPECT_TRUE(lists("choose")) << p.Value("choose");
  EXPECT_TRUE(lists("report")) << p.Value("report");
}

TEST(MonitorPointMap, ModifyAndSaveKeepAStoredLongitudeTheFormCannotShow) {
  // A longitude longer than the 经度 edit takes: the edit shows nothing of it, and 修改 then
  // 保存 (real clicks) after a change of the name stores the longitude as it was.
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string longitude = "116.397128256";
  fs::path dir = MakeMapProgramFolder(longitude);
  {
    TarvexProcess p(TestInstance("map-keep"),
                    "cmd 32864;formdump a;xclick view 1029;waitenabled view 1040;"
                    "xtype view 1040 X;xclick view 1025;waitmsgbox 1;formdump b;exit",
                    {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}},
                    (dir / "Tarvex").string());
    ASSERT_EQ(p.Wait(120000), 0) << p.Dump();
    EXPECT_EQ(TextOfDump(p.Value("a.1035")), "");
    EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"测点数据保存成功！"});
  }
  tarvex::os::SetProgramFolder(dir);
  ASSERT_TRUE(GetDatabase().Open());
  CppSQLite3Query q = GetDatabase().execQuery("select name, longitude, latitude from monitorpoint;");
  ASSERT_FALSE(q.eof());
  EXPECT_NE(std::string(q.fieldValue(0)), "P1");  // the change of the name was saved
  EXPECT_EQ(std::string(q.fieldValue(1)), longitude);
  EXPECT_EQ(std::string(q.fieldValue(2)), "39.9075");
  q.finalize();
  GetDatabase().Close();
  tarvex::os::SetProgramFolder({});
  std::error_code ec;
  fs::remove_all(dir.parent_path().parent_path(), ec);
}

// The flight list and the report view keep the airport chosen in them by the airport itself:
// renamed in the airport form, it stays chosen under its new name, and 查询 lists its flights.
TEST(AirportForms, ARenamedAirportStaysChosenInTheViewsThatListAirports) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  const std::string pid = std::to_string(getpid());
  // The airport added last is listed first: the one chosen is not.
  const std::string chosen = "ABKEEP" + pid, renamed = "ACKEEP" + pid, first = "AAKEEP" + pid;
  const std::string flight = "K" + pid;
  TarvexProcess p(TestInstance("airport-keep"),
                  "addairport " + chosen + ";addairport " + first + ";addflight " + chosen + " " + flight +
                      ";cmd 32869;type 1039 " + chosen + ";xclick view 1051;griddump g0;"
                      "cmd 32872;type 1039 " + chosen + ";entries view 1039 r0;"
                      "cmd 65001;pickname 1031 " + chosen + ";xclick view 1029;waitenabled view 1032;"
                      "type 1032 " + renamed + ";xclick view 1025;waitmsgbox 1;dump d;"
                      "frame 1;entries view 1039 f1;xclick view 1051;griddump g1;"
                      "frame 2;entries view 1039 r1;"
                      "dropairport " + first + ";dropairport " + renamed + ";exit",
                  {}, {{"DISPLAY", x.Display()}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(120000), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"机场数据保存成功！"});
  ASSERT_EQ(p.Value("g0.rows"), "1") << p.Dump();
  EXPECT_NE(p.Value("g0.0").find("|" + chosen + "|" + flight + "|"), std::string::npos) << p.Value("g0.0");
  EXPECT_TRUE(p.Value("r0").ends_with("|sel=" + chosen)) << p.Value("r0");
  // Not the box's first entry: the choice is the view's own, not the box's default.
  ASSERT_FALSE(p.Value("r0").starts_with(chosen + ",")) << p.Value("r0");
  // The frames as the script chooses them: the flight list, then the report view.
  ASSERT_NE(p.Value("d.frame.1").find("|CFlightInfoView|"), std::string::npos) << p.Dump();
  ASSERT_NE(p.Value("d.frame.2").find("|CReportView|"), std::string::npos) << p.Dump();
  EXPECT_TRUE(p.Value("f1").ends_with("|sel=" + renamed)) << p.Value("f1");
  ASSERT_EQ(p.Value("g1.rows"), "1") << p.Dump();
  EXPECT_NE(p.Value("g1.0").find("|" + renamed + "|" + flight + "|"), std::string::npos) << p.Value("g1.0");
  EXPECT_TRUE(p.Value("r1").ends_with("|sel=" + renamed)) << p.Value("r1");
}
