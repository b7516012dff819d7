// View opening, message forwarding, the status countdown and the progress dialog, seen from
// outside the running program (gui, under Xvfb).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "OwnXServer.h"
#include "TarvexProcess.h"

TEST(ViewOpening, LogRequestsCreateThenReuseOneCurveView) {
  TarvexProcess p(TestInstance("log"),
                  "msg 7002 -1 /data/a.log;dump c;msg 7002 -1 /data/a.log;dump d;"
                  "msg 7002 3 /data/b.log;dump e;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  // A log from disk arrives as a saved-log request. The file does not exist: it is refused,
  // and no empty curve window is left named after it; the file list stays active.
  EXPECT_EQ(p.Value("c.frames"), "1");
  EXPECT_EQ(p.Value("c.frame.0"), "Tarvexii1|CFileDisplayView|2|1|mode=0|inst=-1");
  EXPECT_EQ(p.Value("d.frames"), "1");
  EXPECT_EQ(p.Value("d.activeview"), "CFileDisplayView");
  // A log on an instrument is fetched from it: its curve view takes the place of the active
  // file-list window (7002 unchanged).
  EXPECT_EQ(p.Value("e.frames"), "1");
  EXPECT_EQ(p.Value("e.menubar"), "文件(&F)|查看(&V)|帮助(&H)");  // menu 128
  // The missing files were reported; instrument 3 is not there to read the log from.
  std::vector<std::string> boxes = p.Values("msgbox");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], "无法打开文件:/data/a.log（文件或文件夹不存在）");
  EXPECT_EQ(boxes[2], "正在执行上一步读取，请稍候再试!");
  EXPECT_EQ(p.Value("e.frame.0"),
            "b.log|CTarvexView|1|1|mode=0|log=/data/b.log|wav=|source=-1|saved=0");
}

TEST(ViewOpening, NewCurveViewClosesOnlyAFileList) {
  // The daily report view is active when the log request comes: it must survive.
  // The recording does not exist: its load fails with a box, answered here.
  TarvexProcess p(TestInstance("keep"), "cmd 32872;dump r;msg 7001 -1 /data/r.wav;dump w;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("r.activeview"), "CReportView");
  // The refused recording leaves no window; the report view is active again.
  EXPECT_EQ(p.Value("w.frames"), "2");
  EXPECT_EQ(p.Value("w.frame.0"), "Tarvexii1:1|CFileDisplayView|2|0|mode=0|inst=-1");
  EXPECT_EQ(p.Value("w.frame.1"), "日报表|CReportView|18|1");  // the view names its frame
}

TEST(ViewOpening, SingleViewCommandsOpenOneViewInTheWholeProgram) {
  TarvexProcess p(TestInstance("single-view"), "cmd 65001;cmd 57600;cmd 65001;dump s;exit");
  ASSERT_EQ(p.Wait(), 0);
  // Airport view, second document, then the airport command again activates the first view.
  EXPECT_EQ(p.Value("s.frames"), "3");
  EXPECT_EQ(p.Value("s.activeview"), "CAirPortView");
  EXPECT_EQ(p.Value("s.frame.1"), "机场维护|CAirPortView|12|1");  // the view names its frame
}

TEST(ViewOpening, StatisticsRowsGoToTheListOfTheirKey) {
  TarvexProcess p(TestInstance("stats"),
                  "msg 5055 0 a.log-Lp;msg 5054 0 a.log-Lp;dump s1;msg 5055 0 b.log-Lp;dump s2;"
                  "exit");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("s1.frames"), "2");
  EXPECT_EQ(p.Value("s1.frame.1"), "a.log-Lp|CListAnalysisView|3|1");
  EXPECT_EQ(p.Value("s1.pane100.shown"), "0");
  EXPECT_EQ(p.Value("s1.pane101.shown"), "0");
  EXPECT_EQ(p.Value("s2.frames"), "3");
  EXPECT_EQ(p.Value("s2.frame.2"), "b.log-Lp|CListAnalysisView|3|1");
}

TEST(StatusBar, TextReturnsToIdleAfterTheCountdown) {
  // The countdown ticks every 100 ms here instead of every second: 20 ticks are 2 s. The
  // script waits until it has run out rather than for a fixed time.
  TarvexProcess p(TestInstance("status"),
                  "status 2 相对时间;status 0 打开成功;dump s1;waitidle;dump s2;exit", {},
                  {{"TARVEX_TEST_STATUS_TICK_MS", "100"}});
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("s1.status.0"), "打开成功");
  EXPECT_GT(std::stoi(p.Value("s1.countdown")), 10);  // restarted at 20, a few ticks ago
  EXPECT_EQ(p.Value("s2.status.0"), "就绪");
  EXPECT_EQ(p.Value("s2.status.2"), "相对时间");  // only pane 0 returns to its idle text
  EXPECT_EQ(p.Value("s2.countdown"), "0");
}

TEST(ModalWait, WorkerDrivesTheProgressDialogAndClosesIt) {
  TarvexProcess p(TestInstance("progress"), "progress;dump p;exit");
  ASSERT_EQ(p.Wait(), 0);
  std::vector<std::string> positions = p.Values("progress.5052");
  EXPECT_EQ(positions, (std::vector<std::string>{"0|log数据文件读取中|1", "25|log数据文件读取中|1",
                                                 "50|log数据文件读取中|1", "75|数据处理中|1",
                                                 "100|数据处理中|1"}));
  EXPECT_EQ(p.Value("progress.7007"), "50|数据处理中|1");
  EXPECT_EQ(p.Value("progress.16"), "100|数据处理中|1");  // closed by the worker
  EXPECT_EQ(p.Value("progress.done"), "1");
  EXPECT_EQ(p.Value("p.end"), "1");  // the program goes on after the dialog
  EXPECT_EQ(p.Value("p.status.3"), "fs=44kHz");  // sent from the worker through the services
}

TEST(ViewOpening, InstrumentClicksFindOrOpenAFileListWindow) {
  // Two simulated instruments, each with a disk of its own.
  std::filesystem::path disks = std::filesystem::temp_directory_path() /
                                ("tarvex-inst-disks-" + std::to_string(getpid()));
  std::filesystem::create_directories(disks / "one");
  std::filesystem::create_directories(disks / "two");
  TarvexProcess p(TestInstance("inst"),
                  "waitnumber 0;waitnumber 1;inst 0;dump a;inst 1;dump b;inst 0;dump c;inst 5;"
                  "dump d;exit",
                  {}, {{"TARVEX_TEST_SIM_INSTRUMENT", (disks / "one").string() + ":" +
                                                          (disks / "two").string()}});
  ASSERT_EQ(p.Wait(), 0);
  std::filesystem::remove_all(disks);
  // Instrument 0 takes the free file list; instrument 1 needs a new window of the document;
  // instrument 0 again goes to its own list and opens nothing. Each list is titled with the
  // instrument's number.
  EXPECT_EQ(p.Value("a.frame.0"), "SIM0001|CFileDisplayView|2|1|mode=1|inst=0");
  EXPECT_EQ(p.Value("b.frames"), "2");
  EXPECT_EQ(p.Value("b.frame.0"), "SIM0001|CFileDisplayView|2|0|mode=1|inst=0");
  EXPECT_EQ(p.Value("b.frame.1"), "SIM0002|CFileDisplayView|2|1|mode=1|inst=1");
  EXPECT_EQ(p.Value("c.frames"), "2");
  // An index outside the instrument table lists nothing and changes no list.
  EXPECT_EQ(p.Value("d.frames"), "3");
  EXPECT_EQ(p.Value("d.frame.2"), "Tarvexii1:3|CFileDisplayView|2|1|mode=0|inst=-1");
}

TEST(ViewOpening, AnInstrumentFileListsMenuShowsItsTextsWhole) {
  const std::filesystem::path disk = std::filesystem::temp_directory_path() /
                                     ("tarvex-inst-menu-" + std::to_string(getpid()));
  std::filesystem::create_directories(disk);
  OwnXServer x;  // a real right click and key: a display of the test's own
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("instmenu"),
                  "waitnumber 0;inst 0;settle;viewrclick 50% 50%;waitmenu;menutexts m;key esc;"
                  "waitnomodal;exit",
                  {}, {{"TARVEX_TEST_SIM_INSTRUMENT", disk.string()}, {"DISPLAY", x.Display()}});
  ASSERT_EQ(p.Wait(), 0);
  std::filesystem::remove_all(disk);
  EXPECT_EQ(p.Value("m.menutexts"),
            "刷新    (Ctrl+f),排列图标,类型    (_T),名称    (_N),大小    (_S),修改日期    (_M)");
}

namespace {

// Levels of a document with two loud stretches (two fly-overs for the simple method).
std::string TwoLoudStretches() {
  std::string spec = "LAF";
  const std::pair<int, const char*> runs[] = {{10, "60"}, {12, "80"}, {8, "60"}, {10, "82"}, {10, "60"}};
  for (const auto& [count, level] : runs)
    for (int i = 0; i < count; ++i) spec += std::string("|") + level;
  return spec;
}

}  // namespace

TEST(ViewOpening, NoiseAnalysisOfTheActiveDocumentShowsItsEventsView) {
  // The start-up document holds no data: the analysis says so and opens no list; with data it
  // finds the fly-overs (no method to choose) and shows the events view.
  TarvexProcess p(TestInstance("noise"),
                  "dump before;cmd 32859;dump empty;samples 21 " + TwoLoudStretches() + ";cmd 32859;dump a;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), (std::vector<std::string>{"没有可分析的数据：文档中还没有读入测量数据，请先打开数据文件"}));
  EXPECT_EQ(p.Value("empty.frames"), p.Value("before.frames"));
  EXPECT_EQ(p.Value("empty.activeview"), p.Value("before.activeview"));
  EXPECT_EQ(p.Value("a.activeview"), "CEventsView");
}

// An analysis is the document's in the step that applies it: right after that step the
// document holds the events found, while its views follow in the steps after (the list is not
// open yet, the data's view still active). Once they have, the list shows the document's
// events. A command that comes before they have followed finds them followed: the second
// analysis' list is in front when the command is handled.
TEST(ViewOpening, AnAnalysisIsTheDocumentsInItsOwnStepAndItsViewsFollowBeforeTheNextInput) {
  TarvexProcess p(TestInstance("noise-steps"),
                  "samples 21 " + TwoLoudStretches() +
                      ";settle;dump before;cmdthen 32859 0 a;settle;dump b;listdump l;"
                      "frame 0;settle;dump c;cmdthen 32859 1 d;settle;dump e;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  const std::string dataView = p.Value("before.activeview");
  EXPECT_NE(dataView, "CEventsView");
  EXPECT_EQ(p.Value("before.docevents.0"), "0");
  // Right after the analysis' step: the document's events, the views as before.
  EXPECT_EQ(p.Value("a.docevents.0"), "2");
  EXPECT_EQ(p.Value("a.frames"), p.Value("before.frames"));
  EXPECT_EQ(p.Value("a.activeview"), dataView);
  // Settled: the list shows them.
  EXPECT_EQ(p.Value("b.frames"), std::to_string(std::atoi(p.Value("before.frames").c_str()) + 1));
  EXPECT_EQ(p.Value("b.activeview"), "CEventsView");
  EXPECT_EQ(p.Value("l.rows"), "2");
  // Input right after the second analysis' step: the list came to the front first.
  EXPECT_EQ(p.Value("c.activeview"), dataView);
  EXPECT_EQ(p.Value("d.activeview"), "CEventsView");
  EXPECT_EQ(p.Value("d.frames"), p.Value("b.frames"));
  EXPECT_EQ(p.Value("e.activeview"), "CEventsView");
}

TEST(ViewOpening, ClosingADocumentsWindowsLeavesNothingOfItWithTheOwnerOfTheViews) {
  // The document shows its curve, its events list and one event's details; once its last
  // window is closed and it is gone, the owner of the views keeps nothing of it (the host
  // checks that after every step too).
  TarvexProcess p(TestInstance("closeall"),
                  "samples 21 " + TwoLoudStretches() +
                      ";cmd 32859;detail 0;dump a;close 2;close 1;close 0;settle;dump b;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Value("a.frames"), "3");
  EXPECT_EQ(p.Value("a.viewowner"), "whole");
  EXPECT_EQ(p.Value("b.docs"), "0");
  EXPECT_EQ(p.Value("b.viewowner"), "whole");
}

TEST(ViewOpening, DocumentThatClosesItsOwnLastViewOutlivesTheCall) {
  // Only an event-detail view is left; a new noise analysis closes the detail views, so the
  // document closes its own last view from inside its own call.
  TarvexProcess p(TestInstance("lastview"),
                  "samples 21 " + TwoLoudStretches() +
                      ";cmd 32859;detail 0;dump a;close 1;close 0;dump b;cmd 32859;dump c;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Value("a.frames"), "3");
  EXPECT_EQ(p.Value("b.frames"), "1");
  EXPECT_EQ(p.Value("b.activeview"), "CEventDetailView");
  EXPECT_EQ(p.Value("c.frames"), "0");
  EXPECT_EQ(p.Value("c.docs"), "0");
  EXPECT_TRUE(p.Values("msgbox").empty());
}
