// Dialogs and menus in the running program (gui, under Xvfb, real keys and clicks through the
// X server): Enter and Esc in every dialog, end signals with a dialog or menu open, the
// toolkit's texts in Chinese, and where file dialogs start.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LoaderTestFiles.h"
#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"
#include "UI/shell/ExitDeadline.h"

namespace fs = std::filesystem;

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything the program's state folder logs hold.
fs::path StateLogOf(const TarvexProcess& p) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(p.Dir() / "state" / "tarvex", ec))
    if (e.path().filename().string().starts_with("log_")) return e.path();
  return {};
}

}  // namespace

TEST(DialogKeys, EnterPressesTheDefaultButtonAndEscCancelsInEveryDialog) {
  struct Case {
    const char* dialog;
    int focus;               // the control that has the focus when the key comes (0: as shown)
    const char* afterEnter;  // how the dialog ended after Enter; "" when its default button
                             // refused and it stays open (Esc then closes it)
    const char* afterEsc;
  };
  const Case cases[] = {
      {"about", 0, "ok", "ok"},  // its only button is OK, which Esc presses too
      {"logopenmode", 1004, "ok|open=0|dontshow=0", "cancel|open=0|dontshow=0"},
      {"typeselect", 1015, "ok", "cancel"},
      {"typeselect1", 1016, "ok", "cancel"},
      {"typeselect2", 1018, "ok", "cancel"},
      {"changtype", 1013, "ok", "cancel"},
      {"addevent", 0, "ok", "cancel"},
      {"seteventdata", 0, "ok", "cancel"},
      {"read3470e", 0, "ok", "cancel"},
      // Their default buttons (save, delete) ask for an airport first.
      {"choosemonitorpoint", 1039, "", "cancel"},
      {"batchdelete", 1039, "", "cancel"},
  };
  std::string script;
  int boxes = 0;
  for (const Case& c : cases)
    for (const std::string key : {"enter", "esc"}) {
      script += std::string("showdialog ") + c.dialog + ";waitmodal 1;waitactive;";
      if (c.focus) script += "focus " + std::to_string(c.focus) + ";settle;";
      script += "key " + key + ";";
      if (key == "enter" && !*c.afterEnter) script += "waitmsgbox " + std::to_string(++boxes) + ";settle;waitactive;key esc;";
      script += "waitmodal 0;";
    }
  // The flight import's default button is its file choice: Enter opens the chooser, whose Esc
  // is the toolkit's own; Esc then closes the dialog.
  script += "showdialog importflight;waitmodal 1;waitactive;key enter;waitmodal 2;waitchooseractive;key esc;waitmodal 1;"
            "waitactive;key esc;waitmodal 0;dump done;exit";
  ProgramFolder program("tarvex-dialogkeys");
  // Real keys go to the focused window of the display: a display of the test's own.
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("dialogkeys"), script, {},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", x.Display()}}, program.Exe());
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ASSERT_TRUE(p.WaitForDump("done", 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    std::vector<std::string> ends;
    if (*c.afterEnter) ends.push_back(c.afterEnter);
    ends.push_back(c.afterEsc);  // after Enter and Esc, or after Esc that closed it
    if (!*c.afterEnter) ends.push_back(c.afterEsc);
    EXPECT_EQ(p.Values(std::string("dialogend.") + c.dialog), ends);
  }
  EXPECT_EQ(p.Values("dialogend.importflight"), std::vector<std::string>{"cancel"});
  // Enter pressed the default buttons that are not OK (save, delete, the file choice), and
  // their refusals are the presenters' own.
  const std::vector<std::string> buttons = p.Values("button");
  EXPECT_TRUE(Has(buttons, "保存"));
  EXPECT_TRUE(Has(buttons, "删除"));
  EXPECT_TRUE(Has(buttons, "文件选择"));
  EXPECT_EQ(p.Values("msgbox"), (std::vector<std::string>{"请选择机场名！", "请选择机场名！"}));
}

// Whatever holds the program (a box, a chooser, nested dialogs, a job, a menu, a print dialog,
// an event loop that it does not know), an end signal ends it as File Exit does within the
// exit's deadline, and the next start runs with a window of its own. Each end comes by the
// tier meant for it: what closes as Esc closes it ends before the close time, a loop that does
// not end at the close time, a UI thread that runs no loop by the last resort (which says so).
TEST(EndSignals, EndTheProgramWithAMenuOrDialogOpen) {
  struct Case {
    int sig;
    const char* what;
    const char* script;  // ends with the dump "ready", taken while the window is open
  };
  using exitdeadline::kCloseTime;
  using exitdeadline::kLastResortTime;
  const Case cases[] = {
      {SIGTERM, "message box", "cmd 57600;cmd 32851;waitmodal 1;settle;dump ready"},
      {SIGHUP, "message box", "cmd 57600;cmd 32851;waitmodal 1;settle;dump ready"},
      {SIGTERM, "file chooser", "cmd 57601;waitmodal 1;waitchooseractive;dump ready"},
      {SIGTERM, "two nested dialogs",
       "showdialog typeselect1;waitmodal 1;showdialog typeselect1;waitmodal 2;waitactive;dump ready"},
      {SIGTERM, "a running job", "longjob 60000;waitmodal 1;settle;dump ready"},
      {SIGTERM, "context menu of a curve view",
       "msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;rclick 50% 40%;waitmenu;dump ready"},
      // The toolkit's print dialog, run by wx for the curve view's Ctrl+P, and run directly by
      // the day report's "打印..." button.
      {SIGTERM, "print dialog of a curve view",
       "msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;input click 50% 50%;input key p ctrl;waitgtkdialog;dump ready"},
      {SIGTERM, "print dialog of the day report", "cmd 32872;realclick 打印...;waitgtkdialog;dump ready"},
      // Loops that never end on their own: the deadline ends the program where it is.
      {SIGTERM, "a loop of GLib's that the program does not know", "nestedloop glib 600000;dump ready"},
      {SIGINT, "a loop of wx that is no dialog's", "nestedloop wx 600000;dump ready"},
      // A UI thread that runs no loop at all: the last resort ends the process, its files
      // removed (the window and documents go with the process). The host's watchdog lets this
      // one step keep the thread away from its loop.
      {SIGTERM, "a UI thread that runs no loop", "dump ready;allow 600000;block 600000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + ", " + c.what);
    ProgramFolder program("tarvex-endsignal", LogOpenModeIni(false));
    // The day report's template, beside the program as the build puts it.
    fs::create_directories(program.Dir() / "report");
    fs::copy_file(TARVEX_SOURCE_DIR "/UI/res/runtime/report/tarvex.grf", program.Dir() / "report" / "tarvex.grf");
    const std::string instance = TestInstance("endsignal");
    OwnXServer x;  // real clicks and keys: a display of the test's own
    ASSERT_FALSE(x.Display().empty());
    TarvexProcess p(instance, c.script, {}, {{"DISPLAY", x.Display()}, {"XDG_STATE_HOME", "$DIR/state"}},
                    program.Exe());
    loadertest::WriteSawLog(p.Dir() / "log");
    ASSERT_TRUE(p.WaitForDump("ready")) << p.Dump();
    ASSERT_EQ(p.Value("ready.tempexists"), "1");
    const bool blocked = std::string(c.what) == "a UI thread that runs no loop";
    if (blocked) {
      // The signal comes once the thread is busy.
      ASSERT_TRUE(WaitFor([&] { return p.Value("block.started") == "1"; })) << p.Dump();
    }
    const auto signalled = std::chrono::steady_clock::now();
    kill(p.Pid(), c.sig);
    // The close time and the last resort of the exit's deadline lie well within this.
    const int status = p.Wait(40000);
    const auto took = std::chrono::steady_clock::now() - signalled;
    const bool endlessLoop = std::string(c.what).find("loop of") != std::string::npos;
    if (blocked) {
      EXPECT_EQ(status, exitdeadline::kLastResortStatus);
      EXPECT_GE(took, kLastResortTime);
      EXPECT_NE(ReadAll(StateLogOf(p)).find("进程被强制结束"), std::string::npos)
          << "the state folder's log tells of the forced end";
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_LT(took, endlessLoop ? kLastResortTime : kCloseTime) << "ended by a later tier";
      if (endlessLoop) EXPECT_GE(took, kCloseTime);
      EXPECT_EQ(ReadAll(StateLogOf(p)).find("进程被强制结束"), std::string::npos);
    }
    std::printf("[ %s ] %lld ms from the signal to the end\n", c.what,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    if (!blocked) {
      EXPECT_EQ(p.Value("shutdown.docs"), "0");
      EXPECT_EQ(p.Value("shutdown.frames"), "0");
    }
    EXPECT_FALSE(fs::exists(p.Value("ready.tempdir")));
    EXPECT_FALSE(fs::exists(TarvexProcess::LockFile(p.Dir(), instance)));
    EXPECT_FALSE(fs::exists(TarvexProcess::SocketFile(p.Dir(), instance)));
    // A job saw its progress dialog close and stopped; it did not run on to its end.
    if (std::string(c.what) == "a running job") EXPECT_EQ(p.Value("longjob.closed"), "1");
    // The loops that do not end never returned: the program ended inside them.
    EXPECT_EQ(p.Value("nestedloop.returned"), "<missing>");
    // The next start in the same runtime folder shows its own window: it handed nothing over
    // to a program without one.
    TarvexProcess next(instance, "dump shown;exit", {}, {{"DISPLAY", x.Display()}, {"XDG_RUNTIME_DIR", p.Dir().string()}},
                       program.Exe());
    EXPECT_EQ(next.Wait(), 0);
    EXPECT_EQ(next.Value("shown.end"), "1");
  }
}

TEST(ToolkitTexts, PropertyGridRefusesAValueInChinese) {
  ProgramFolder program("tarvex-gridtext", LogOpenModeIni(false));
  OwnXServer x;  // real keys: a display of the test's own
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("gridtext"),
                  "msg 7002 -1 $DIR/log/0001.log;waitgrid LAFi-1 透明度;gridedit LAFi-1 透明度;settle;"
                  "key text x;key enter;waitmsgbox 1;dump d;key esc;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", x.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0);
  ASSERT_TRUE(p.WaitForDump("d", 1));
  // The grid's own box, its caption and text from the toolkit's Chinese catalog.
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"你输入了无效值。按 ESC 取消编辑。"});
  EXPECT_EQ(p.Values("msgboxcaption"), std::vector<std::string>{"属性错误"});
}

TEST(FileDialogs, StartInTheFolderLastUsed) {
  // No folder used yet: the user's home; once a file was chosen: that file's folder.
  ProgramFolder program("tarvex-dialogdir", LogOpenModeIni(false));
  OwnXServer x;  // a real Esc key: a display of the test's own
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("dialogdir"),
                  "cmd 57601;filedialogdir a;filedialog $DIR/data/0001.log;waitnomodal;waitcurvemode 2;"
                  "cmd 57601;filedialogdir b;key esc;waitnomodal;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"HOME", "$DIR"}, {"XDG_CONFIG_HOME", "$DIR/config"},
                   {"DISPLAY", x.Display()}},
                  program.Exe());
  loadertest::WriteSawLog(p.Dir() / "data");
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Value("a.dir"), p.Dir().string());
  EXPECT_EQ(p.Value("b.dir"), (p.Dir() / "data").string());
}

// OK in a file dialog while a wait runs inside it (a view drawing behind it, say): the wait's
// windows are the ones that take input then, and the dialog takes OK once the wait has ended.
// It then returns with the file, and the program goes on with it.
TEST(FileDialogs, OkAfterAWaitInsideTheDialogOpensTheFile) {
  ProgramFolder program("tarvex-dialogwait", LogOpenModeIni(false));
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty());
  TarvexProcess p(TestInstance("dialogwait"),
                  "cmd 57601;waitmodal 1;longjob 1000;filedialog $DIR/data/0001.log;waitnomodal;"
                  "waitcurvemode 2;curve c;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", x.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "data");
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Value("longjob.closed"), "0");
  EXPECT_NE(p.Value("c.log.0"), "<missing>");
}

TEST(Startup, GtkHasNothingToComplainAbout) {
  // The main window with its bars, panes, status bar and tabbed child frames, opened, shown,
  // then closed.
  TarvexProcess p(TestInstance("quietstart"), "cmd 57600;settle;dump a;exit", {},
                  {{"TARVEX_TEST_STDERR", "$DIR/stderr.txt"}});
  ASSERT_EQ(p.Wait(), 0);
  std::ifstream in(p.Dir() / "stderr.txt");
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed.find("-CRITICAL"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("-WARNING"), std::string::npos) << printed;
}

TEST(RefusedRecording, LeavesNoEmptyWindowNamedAfterIt) {
  // A recording of an ordinary sound recorder: no FACT chunk of an instrument.
  std::string bytes = "RIFF";
  loadertest::Put32(bytes, 36 + 400);
  bytes += "WAVEfmt ";
  loadertest::Put32(bytes, 16);
  loadertest::Put16(bytes, 1);
  loadertest::Put16(bytes, 1);
  loadertest::Put32(bytes, 8000);
  loadertest::Put32(bytes, 16000);
  loadertest::Put16(bytes, 2);
  loadertest::Put16(bytes, 16);
  bytes += "data";
  loadertest::Put32(bytes, 400);
  bytes += std::string(400, '\x11');
  TarvexProcess p(TestInstance("plainwav"), "dump a;msg 7001 -1 $DIR/plain.wav;waitmsgbox 1;settle;dump b;exit", {},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  loadertest::WriteBytes(p.Dir() / "plain.wav", bytes);
  ASSERT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"wav文件数据格式错误 不是仪器录制的wav文件（缺少FACT块）"});
  // The file list that was open stays, as it was; no curve window is left.
  EXPECT_EQ(p.Value("b.frames"), "1");
  EXPECT_EQ(p.Value("b.frame.0"), p.Value("a.frame.0"));
  EXPECT_EQ(p.Value("b.activeview"), "CFileDisplayView");
}
