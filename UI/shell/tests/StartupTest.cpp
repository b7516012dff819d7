// Starts the real program and checks what it shows and does (gui, under Xvfb).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"

TEST(Startup, StartsAndExitsCleanly) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "gui tests run under xvfb-run";
  TarvexProcess p(TestInstance("exit"), "", {}, {{"TARVEX_TEST_EXIT_AFTER_MS", "300"}});
  EXPECT_EQ(p.Wait(), 0);
}

TEST(Startup, AScriptStepOfNoTableStopsTheScript) {
  // A misspelt step, of the host's table or of a view's, must fail its test, not pass doing
  // nothing: the script stops with the step and why, and the program ends with code 3.
  for (const char* step : {"clikc 1", "waitmodall"}) {
    SCOPED_TRACE(step);
    TarvexProcess p(TestInstance("misspelt"), std::string(step) + ";dump a;exit");
    EXPECT_EQ(p.Wait(), 3);
    const std::vector<std::string> errors = p.Values("script.error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(std::string(step) + "|no step is called", 0), 0u) << errors[0];
    EXPECT_TRUE(p.Values("a.title").empty()) << "the steps after it ran";
  }
}

TEST(Startup, ACrashOfTheHostTellsWhereAndKeepsItsExitStatus) {
  // A crash of the program under test is reported with its stack on standard error, and the
  // process still ends by the signal (139 for SIGSEGV), as a test that waits for it expects.
  TarvexProcess p(TestInstance("crash"), "crash", {}, {{"TARVEX_TEST_STDERR", "$DIR/stderr.txt"}});
  EXPECT_EQ(p.Wait(), 128 + SIGSEGV);
  std::ifstream in(p.Dir() / "stderr.txt");
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(printed.find("the test host crashed: SIGSEGV (11)"), std::string::npos) << printed;
  EXPECT_NE(printed.find(", address 0x0,"), std::string::npos) << printed;
  const std::size_t stack = printed.find("*** stack, innermost first:\n");
  const std::size_t end = printed.find("*** end of stack");
  ASSERT_NE(stack, std::string::npos) << printed;
  ASSERT_NE(end, std::string::npos) << printed;
  // Frames of the host itself, down to its main.
  EXPECT_NE(printed.substr(stack, end - stack).find("TarvexTestHost"), std::string::npos) << printed;
  EXPECT_NE(printed.substr(stack, end - stack).find("__libc_start_main"), std::string::npos) << printed;
}

TEST(Startup, MainWindowMenusAndPanes) {
  TarvexProcess p(TestInstance("main"), "dump a;exit");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.title"), "Tarvex2.0.4 - Tarvexii1");
  // The first document's file-list child shows the full menu 129.
  EXPECT_EQ(p.Value("a.menubar"),
            "文件(&F)|查看(&V)|主题(&H)|窗口(&W)|设置(&S)|分析|数据维护|航班|事件|报表|帮助(&H)");
  // Enabled states as the opened menu shows them.
  std::vector<std::string> file = p.Values("a.menuitem.0");
  EXPECT_EQ(file, (std::vector<std::string>{"57600|新建(&N)\tCtrl+N|1", "57601|打开(&O)...\tCtrl+O|1",
                                            "32854|读取|1", "57602|关闭(&C)|1",
                                            "57604|另存为(&A)...\tCtrl+Shift+S|1",
                                            "57665|退出(&X)\tCtrl+Q|1"}));
  std::vector<std::string> help = p.Values("a.menuitem.10");
  ASSERT_EQ(help.size(), 3u);
  EXPECT_EQ(help[0], "5089|版本信息|1");
  EXPECT_EQ(help[1], "32829|帮助文档\tF1|1");
  EXPECT_EQ(help[2], "57664|关于 Tarvex(&A)...|1");
  EXPECT_EQ(p.Values("a.menuitem.5").at(2).substr(0, 15), "32852|DB31/470|");
  EXPECT_EQ(p.Value("a.pane100.caption"), "仪器信息");
  EXPECT_EQ(p.Value("a.pane101.caption"), "视图属性");
  EXPECT_EQ(p.Value("a.pane100.shown"), "1");
  EXPECT_EQ(p.Value("a.pane101.shown"), "0");
  EXPECT_EQ(p.Value("a.toolbar128.caption"), "标准");
  EXPECT_EQ(p.Value("a.toolbar4030.caption"), "放缩控制");
  EXPECT_EQ(p.Value("a.toolbar4030.shown"), "0");
  EXPECT_EQ(p.Value("a.status.0"), "就绪");
  EXPECT_EQ(p.Value("a.frame.0"), "Tarvexii1|CFileDisplayView|2|1|mode=0|inst=-1");
}

TEST(Startup, FileNewOpensTarvexii2InAFileList) {
  TarvexProcess p(TestInstance("new"), "cmd 57600;dump b;exit");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("b.frames"), "2");
  EXPECT_EQ(p.Value("b.docs"), "2");
  EXPECT_EQ(p.Value("b.frame.0"), "Tarvexii1|CFileDisplayView|2|0|mode=0|inst=-1");
  EXPECT_EQ(p.Value("b.frame.1"), "Tarvexii2|CFileDisplayView|2|1|mode=0|inst=-1");
  EXPECT_EQ(p.Value("b.title"), "Tarvex2.0.4 - Tarvexii2");
}

TEST(Startup, AFileOnTheCommandLineThatDoesNotOpenIsRefusedAndOpensNoTab) {
  // A file that is not there: the refusal names it, and no tab opens for it.
  TarvexProcess p(TestInstance("arg"), "waitmsgbox 1;settle;dump c;exit", {"/nonexistent/folder/day1.dat"},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_NE(p.Value("msgbox").find("/nonexistent/folder/day1.dat"), std::string::npos) << p.Value("msgbox");
  EXPECT_EQ(p.Value("c.frames"), "0");
}

TEST(Startup, ExitRemovesTheTemporaryFolder) {
  TarvexProcess p(TestInstance("temp"), "dump t;exit");
  ASSERT_EQ(p.Wait(), 0);
  std::string temp = p.Value("t.tempdir");
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(p.Value("t.tempexists"), "1");
  EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(Startup, EveryDocumentClosesBeforeTheFrameRemovesItsTemporaryFolder) {
  // Views write their settings and close their files in the temporary folder when they go:
  // at exit they go first, while the main frame still stands.
  TarvexProcess p(TestInstance("shutdown"), "cmd 65001;cmd 57600;dump t;exit");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("t.frames"), "3");
  EXPECT_EQ(p.Value("shutdown.frames"), "0");
  EXPECT_EQ(p.Value("shutdown.docs"), "0");
  EXPECT_FALSE(std::filesystem::exists(p.Value("t.tempdir")));
}

TEST(Startup, UnreadableDatabaseIsReportedAndTheProgramGoesOn) {
  // A program folder of the test's own: the program linked into it beside a database file
  // that is no database.
  namespace fs = std::filesystem;
  fs::path dir = fs::current_path() / ("tarvex-baddb-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "db");
  std::ofstream(dir / "db" / "data.db") << "this file is not a database, it only has its name\n";
  fs::path exe = dir / "Tarvex";
  std::error_code ec;
  PlaceTestHost(exe, ec);
  ASSERT_FALSE(ec) << ec.message();
  {
    TarvexProcess p(TestInstance("baddb"), "cmd 65001;dump a;exit", {},
                    {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, exe.string());
    EXPECT_EQ(p.Wait(), 0);
    // The message names the file and says what is not available.
    std::string box = p.Values("msgbox").at(0);
    EXPECT_NE(box.find((dir / "db" / "data.db").string()), std::string::npos) << box;
    EXPECT_NE(box.find("机场噪声相关功能不可用"), std::string::npos) << box;
    // Why, in Chinese, with the library's words in brackets.
    EXPECT_NE(box.find("这不是一个数据库文件（"), std::string::npos) << box;
    EXPECT_NE(box.find("file is not a database）"), std::string::npos) << box;
    // The program runs on, and the airport view opens on the empty store.
    EXPECT_EQ(p.Value("a.frames"), "2");
    EXPECT_EQ(p.Value("a.activeview"), "CAirPortView");
  }
  fs::remove_all(dir, ec);
}

TEST(Startup, ADatabaseThatCannotBeMadeIsReportedAndTheProgramGoesOn) {
  // A program folder whose database is a link to nowhere: the file cannot be made there.
  namespace fs = std::filesystem;
  fs::path dir = fs::current_path() / ("tarvex-nodb-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "db");
  fs::create_symlink(dir / "nowhere" / "data.db", dir / "db" / "data.db");
  fs::path exe = dir / "Tarvex";
  std::error_code ec;
  PlaceTestHost(exe, ec);
  ASSERT_FALSE(ec) << ec.message();
  {
    TarvexProcess p(TestInstance("nodb"), "cmd 65001;dump a;exit", {},
                    {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, exe.string());
    EXPECT_EQ(p.Wait(), 0);
    // The start's message (the view opened on the closed store says its own as well).
    const std::string file = (dir / "db" / "data.db").string();
    std::string box;
    for (const std::string& b : p.Values("msgbox"))
      if (b.find("无法打开数据库文件 ") != std::string::npos) box = b;
    EXPECT_NE(box.find("无法打开数据库文件 " + file + "，机场噪声相关功能不可用。"), std::string::npos) << box;
    EXPECT_NE(box.find("无法创建数据库文件 " + file + "：此处是一个指向不存在位置的链接"), std::string::npos) << box;
    EXPECT_EQ(p.Value("a.activeview"), "CAirPortView");
  }
  fs::remove_all(dir, ec);
}

TEST(Startup, SecondStartRaisesTheFirst) {
  // The first one reports again once it has taken the hand-over (however long that takes). The
  // file handed over is not there: the first one refuses it by its whole path, without a tab.
  TarvexProcess first(TestInstance("single"), "dump ready;waitactivations 1;waitmsgbox 1;settle;dump after;exit", {},
                      {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_TRUE(first.WaitForDump("ready"));
  std::string script = "dump second;exit";
  {
    // The second start shares the first one's instance name and runtime folder.
    pid_t pid = fork();
    if (pid == 0) {
      setenv("TARVEX_INSTANCE_NAME", first.Instance().c_str(), 1);
      setenv("XDG_RUNTIME_DIR", first.Dir().c_str(), 1);
      setenv("TARVEX_TEST_DUMP", (first.Dir() / "second.txt").c_str(), 1);
      setenv("TARVEX_TEST_SCRIPT", script.c_str(), 1);
      std::string exe = TestHostPath();
      // A name relative to the second start's own folder.
      if (chdir(first.Dir().c_str()) != 0) _exit(126);
      execl(exe.c_str(), exe.c_str(), "site/0815.dat", nullptr);
      _exit(127);
    }
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) << "the second start did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // The second start showed no window of its own and ran no script.
  EXPECT_FALSE(std::filesystem::exists(first.Dir() / "second.txt"));
  ASSERT_EQ(first.Wait(), 0);
  EXPECT_EQ(first.Value("after.activations"), "1");
  EXPECT_EQ(first.Value("after.frames"), "1");
  EXPECT_NE(first.Value("msgbox").find((first.Dir() / "site/0815.dat").string()), std::string::npos)
      << first.Value("msgbox");
}

TEST(Startup, AboutBoxAndLogOpenModeDialog) {
  TarvexProcess p(TestInstance("dialogs"),
                  "cmd 57664;dialog about;dialogbutton ok;"
                  "cmd 5073;dialog mode;dialogcheck 1004 1;dialogbutton ok;dump m;"
                  "cmd 5073;dialogcheck 1005 1;dialogbutton cancel;dump n;exit");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("about.title"), "关于Tarvex数据分析软件");
  std::vector<std::string> about = p.Values("about.control");
  ASSERT_FALSE(about.empty());
  EXPECT_NE(about.front().find("|Tarvex数据分析软件 2.0.4"), std::string::npos);
  EXPECT_NE(about.back().find("|确定"), std::string::npos);
  // The log open-mode dialog starts from the frame's flags (init.ini has no such section
  // here) and OK stores its checks; Cancel keeps the flags.
  EXPECT_EQ(p.Value("mode.title"), "LOG文件打开方式");
  // Each check box under the question it answers.
  std::vector<std::string> mode;
  for (const std::string& c : p.Values("mode.control")) mode.push_back(c.substr(c.find('|') + 1));
  ASSERT_GE(mode.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(mode.begin(), mode.begin() + 4),
            (std::vector<std::string>{"查询包含匹配的wav文件，是否打开？", "打开|0",
                                      "始终使用此方式打开log文件，以后不再显示此对话框。", "不再显示|0"}));
  const std::vector<std::string> controls = p.Values("mode.control");
  EXPECT_EQ(controls.at(1), "1004|打开|0");
  EXPECT_EQ(controls.at(3), "1005|不再显示|0");
  EXPECT_EQ(p.Value("m.openmode"), "0,1");
  EXPECT_EQ(p.Value("n.openmode"), "0,1");
}

TEST(Startup, FailedFrameCreationEndsTheStartAndLeavesNoFrameBehind) {
  // The frame's creation stops half way: the program ends instead of running with a
  // half-built window, and the frame it had begun is gone with its temporary folder.
  std::filesystem::path tmp = std::filesystem::temp_directory_path() /
                              ("tarvex-failtmp-" + std::to_string(getpid()));
  std::filesystem::create_directories(tmp);
  TarvexProcess p(TestInstance("fail"), "dump never;exit", {},
                  {{"TARVEX_TEST_FAIL_FRAME_CREATE", "1"},
                   {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                   {"TMPDIR", tmp.string()}});
  int code = p.Wait();
  EXPECT_NE(code, -1) << "the program did not end";
  EXPECT_NE(code, 0);
  EXPECT_EQ(p.Value("never.end"), "<missing>");
  EXPECT_NE(p.Value("msgbox").find("CMainFrame::OnCreate()"), std::string::npos);  // reported
  bool leftover = false;
  for (auto& entry : std::filesystem::directory_iterator(tmp)) leftover = true, (void)entry;
  EXPECT_FALSE(leftover) << "the temporary folder was left behind";
  std::filesystem::remove_all(tmp);
}

TEST(Startup, ClosingTheLastDocumentLeavesTheShortMenu) {
  TarvexProcess p(TestInstance("close"), "cmd 57602;dump z;cmd 57600;dump y;exit");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("z.frames"), "0");
  EXPECT_EQ(p.Value("z.docs"), "0");
  EXPECT_EQ(p.Value("z.title"), "Tarvex2.0.4");
  EXPECT_EQ(p.Value("z.menubar"), "文件(&F)|查看(&V)|帮助(&H)");
  // The running number goes on.
  EXPECT_EQ(p.Value("y.frame.0"), "Tarvexii2|CFileDisplayView|2|1|mode=0|inst=-1");
}

namespace {

}  // namespace

TEST(Startup, UnreadableSettingFilesGiveDefaultsAndAMessage) {
  ProgramFolder folder("tarvex-badini");
  std::filesystem::create_directory(folder.Dir() / "init.ini");
  std::filesystem::create_directory(folder.Dir() / "setting.ini");
  TarvexProcess p(TestInstance("badini"), "dump a;exit", {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}},
                  folder.Exe());
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.openmode"), "0,0");  // the defaults: ask, leave the recordings closed
  std::string box = p.Value("msgbox");
  EXPECT_NE(box.find((folder.Dir() / "init.ini").string()), std::string::npos) << box;
  EXPECT_NE(box.find((folder.Dir() / "setting.ini").string()), std::string::npos) << box;
}

TEST(Startup, HelpCommandsReportAFileThatCannotBeOpened) {
  // xdg-open is looked up in PATH: none at all, one that finds no program for the file (its
  // exit code 3), and one that opens it.
  std::filesystem::path tools = std::filesystem::current_path() / ("tarvex-tools-" + std::to_string(getpid()));
  struct Case {
    const char* name;
    const char* script;  // the xdg-open of the case, or null for none
    bool reported;
  };
  const Case cases[] = {
      {"none", nullptr, true},
      {"noviewer", "#!/bin/sh\nexit 3\n", true},
      {"viewer", "#!/bin/sh\necho \"$1\" > \"$0.opened\"\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tools);
    std::filesystem::create_directories(tools);
    if (c.script) {
      std::ofstream(tools / "xdg-open") << c.script;
      std::filesystem::permissions(tools / "xdg-open", std::filesystem::perms::owner_all);
    }
    std::string wait = c.reported ? "waitmsgbox 1" : "waitfile " + (tools / "xdg-open.opened").string();
    TarvexProcess p(TestInstance("help"), "cmd 5089;" + wait + ";dump a;exit", {},
                    {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"PATH", tools.string()}});
    EXPECT_EQ(p.Wait(), 0);
    std::string readme = (p.ProgramDir() / "Readme.html").string();
    if (c.reported) {
      EXPECT_NE(p.Value("msgbox").find(readme), std::string::npos) << p.Value("msgbox");
    } else {
      EXPECT_EQ(p.Value("msgbox"), "<missing>");
      std::ifstream in(tools / "xdg-open.opened");
      std::string opened;
      std::getline(in, opened);
      EXPECT_EQ(opened, readme);
    }
  }
  std::filesystem::remove_all(tools);
}

TEST(Startup, CascadeIsDisabledInTheTabbedClient) {
  TarvexProcess p(TestInstance("cascade"), "cmd 57600;dump a;exit");
  ASSERT_EQ(p.Wait(), 0);
  std::vector<std::string> window = p.Values("a.menuitem.3");
  EXPECT_NE(std::find(window.begin(), window.end(), "57650|层叠(&C)|0"), window.end());
  EXPECT_NE(std::find(window.begin(), window.end(), "57651|平铺(&T)|1"), window.end());
}

// Pane layouts asked for in one step are laid out once, after the step, as the last one asks:
// properties and zoom bar (1), then both panes closed (2), then properties without the zoom bar
// (4). A single request later is laid out by itself.
TEST(Startup, PaneLayoutsAskedInOneStepAreLaidOutOnceAsTheLastAsks) {
  TarvexProcess p(TestInstance("panelayouts"), "settle;dump a;panelayouts 1 2 4;dump b;panelayouts 0;dump c;exit");
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  const int before = std::stoi(p.Value("a.panelayouts"));
  EXPECT_EQ(std::stoi(p.Value("b.panelayouts")), before + 1);
  EXPECT_EQ(p.Value("b.pane100.shown"), "0");
  EXPECT_EQ(p.Value("b.pane101.shown"), "1");
  EXPECT_EQ(p.Value("b.toolbar4030.shown"), "0");
  EXPECT_EQ(std::stoi(p.Value("c.panelayouts")), before + 2);
  EXPECT_EQ(p.Value("c.pane100.shown"), "1");
  EXPECT_EQ(p.Value("c.pane101.shown"), "0");
}

TEST(Startup, OnASmallScreenTheMainWindowAndItsPanesLieOnTheScreen) {
  OwnXServer x("1024x700x24");
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("smallscreen"), "settle;dump a;exit", {}, {{"DISPLAY", x.Display()}});
  ASSERT_EQ(p.Wait(), 0);
  int fx = 0, fy = 0, fw = 0, fh = 0, wx = 0, wy = 0, ww = 0, wh = 0;
  ASSERT_EQ(std::sscanf(p.Value("a.framerect").c_str(), "%d,%d,%d,%d", &fx, &fy, &fw, &fh), 4);
  ASSERT_EQ(std::sscanf(p.Value("a.workarea").c_str(), "%d,%d,%d,%d", &wx, &wy, &ww, &wh), 4);
  EXPECT_EQ(ww, 1024);
  EXPECT_LE(fw, ww);
  EXPECT_LE(fh, wh);
  EXPECT_GT(fw, 0);
}
