// What a curve view shows is replaced whole or not at all, in the running program with real
// input ("打开" on the toolbar, the file chooser): a log that cannot be read leaves the view of a
// log with its recording, of the document's data and of a recording as it was, and a file list
// as it was with its selection and focus; the document's data shown after a recording keeps
// nothing of the recording, not even its files in the temporary folder, nor the status bar's
// message of its read. A file opened goes to the active tab, a second tab of the document
// included, and a run log opened twice opens the recording of its run once. The files are the
// sample run's (scripts/sample-log.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LoaderTestFiles.h"
#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"

namespace fs = std::filesystem;

namespace {

// The sample run in a program folder of the test's own, with a one-line log beside it that no
// header of the run describes: the log reader refuses it.
struct SampleRun {
  OwnXServer x;
  ProgramFolder folder;
  fs::path run;
  std::unique_ptr<TarvexProcess> p;

  explicit SampleRun(const std::string& name, const std::string& ini) : folder("tarvex-replace-" + name, ini) {
    // The files the program ships beside itself (report templates, map page, settings).
    const fs::path bin = TARVEX_BIN_DIR;
    fs::copy(bin / "report", folder.Dir() / "report", fs::copy_options::recursive);
    fs::copy(bin / "map", folder.Dir() / "map", fs::copy_options::recursive);
    for (const char* file : {"map.html", "setting.ini"}) fs::copy_file(bin / file, folder.Dir() / file);
    run = folder.Dir() / "run";
    const std::string command =
        "/usr/bin/python3 '" TARVEX_SOURCE_DIR "/scripts/sample-log.py' '" + run.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // Written long before the run: no header of the run shares its time.
    loadertest::WriteGbkLines(run / "broken.log", {"2024-03-05\t10:00:00\t50.0"});
    loadertest::SetModified(run / "broken.log", 1709600000);
  }
  // "打开" on the toolbar, clicked for real, and the file typed into the chooser.
  std::string Open(const std::string& name) const {
    return "realtool 打开;waitchooseractive;filedialog " + (run / name).string() + ";";
  }
  // The broken log opened, its box answered, the view dumped as `label` afterwards.
  std::string OpenBroken(const std::string& label) const {
    return Open("broken.log") + "waitmsgbox 1;waitcmd;settle;curve " + label + ";dump " + label + ";";
  }
  // The program started on script, with more variables (or other values) given in env; Start
  // waits for its end.
  void Launch(const char* instance, const std::string& script, const std::map<std::string, std::string>& env = {}) {
    std::map<std::string, std::string> all{{"DISPLAY", x.Display()},
                                           {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                                           {"TARVEX_AUDIO_OUTPUT", "null"},
                                           {"TZ", "Asia/Shanghai"}};
    for (const auto& [name, value] : env) all[name] = value;
    p = std::make_unique<TarvexProcess>(TestInstance(instance), script, std::vector<std::string>{}, all, folder.Exe());
  }
  int Start(const char* instance, const std::string& script, const std::map<std::string, std::string>& env = {}) {
    Launch(instance, script, env);
    return p->Wait();
  }
};

// The data file opened as the NX3140 exports it, or a recording as the NX3140+ writes it.
const char* const kAsDataFile = "waitdialog 仪器选择;dialogcheck 1015 1;dialogbutton ok;waitcmd;settle;";
const char* const kAsRecording = "waitdialog 仪器选择;dialogcheck 1016 1;dialogbutton ok;waitcmd;settle;";

// What the user sees of the view and the program, as the `curve` and `dump` steps tell it: what
// the view shows (its kind, caption, channels with their zoom and selection, recordings,
// events, the document's picture), its frames, the menus' items with their enabled states and
// the temporary folder's file count.
std::vector<std::string> Seen(const TarvexProcess& p, const std::string& label) {
  std::vector<std::string> seen;
  std::vector<std::string> keys = {"mode", "caption", "wavfiles", "source", "events", "eventslot", "docbegin",
                                   "docstep", "docevents", "frames", "frame.0", "frame.1", "activeview", "tempfiles",
                                   "status.2", "status.3", "docdata.0"};
  for (int i = 0; i < 8; ++i) keys.push_back("log." + std::to_string(i));
  for (const char* side : {"left.0", "right.0", "start.left.0"}) keys.push_back(side);
  for (int i = 0; i < 8; ++i) keys.push_back("menuitem." + std::to_string(i));
  for (const std::string& key : keys)
    for (const std::string& value : p.Values(label + "." + key)) seen.push_back(key + "=" + value);
  return seen;
}

}  // namespace

// The sample log with its recording ("LOG文件打开方式" set to open them), then the broken log:
// its box, and the log, its recording and the caption as they were.
TEST(CurveReplaceGui, ABrokenLogOverALogWithItsRecordingLeavesItShown) {
  SampleRun r("log", LogOpenModeIni(true));
  ASSERT_FALSE(r.x.Display().empty());
  const int code = r.Start("replace-log", r.Open("0001.log") + "waitcmd;waitcurve wavfiles=1;settle;curve a;dump a;" +
                                              r.OpenBroken("b") + "exit");
  ASSERT_EQ(code, 0) << r.p->Dump();
  const TarvexProcess& p = *r.p;
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"无法找到对应NX文件"});
  // What was shown: the log's levels and its recording under the log's name.
  ASSERT_EQ(p.Value("a.mode"), "2") << p.Dump();
  ASSERT_EQ(p.Value("a.caption"), "0001.log");
  ASSERT_EQ(p.Value("a.wavfiles"), "1");
  ASSERT_EQ(p.Value("a.log.0").substr(0, 4), "120|") << p.Value("a.log.0");
  EXPECT_EQ(Seen(p, "b"), Seen(p, "a"));
}

// The data file shown as the document's data, then the broken log: the data is still shown in
// the view, and 噪声分析 (enabled as before) finds its two fly-overs.
TEST(CurveReplaceGui, ABrokenLogOverTheDocumentsDataLeavesItShownAndAnalysable) {
  SampleRun r("doc", LogOpenModeIni(false));
  ASSERT_FALSE(r.x.Display().empty());
  const int code = r.Start("replace-doc", r.Open("N1_L_T.NX") + kAsDataFile + "curve a;dump a;" + r.OpenBroken("b") +
                                              "realtool 噪声分析;settle;listdump found;exit");
  ASSERT_EQ(code, 0) << r.p->Dump();
  const TarvexProcess& p = *r.p;
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"无法找到对应NX文件"});
  ASSERT_EQ(p.Value("a.mode"), "5") << p.Dump();
  ASSERT_NE(p.Value("a.docdata.0").find("21|600|"), std::string::npos) << p.Dump();
  EXPECT_EQ(Seen(p, "b"), Seen(p, "a"));
  EXPECT_EQ(p.Value("found.rows"), "2") << p.Dump();
}

// The sample recording on its own, then the broken log: the recording is still shown.
TEST(CurveReplaceGui, ABrokenLogOverARecordingLeavesItShown) {
  SampleRun r("wav", LogOpenModeIni(false));
  ASSERT_FALSE(r.x.Display().empty());
  const int code = r.Start("replace-wav", r.Open("0001.wav") + kAsRecording + "curve a;dump a;" + r.OpenBroken("b") + "exit");
  ASSERT_EQ(code, 0) << r.p->Dump();
  const TarvexProcess& p = *r.p;
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"无法找到对应NX文件"});
  ASSERT_EQ(p.Value("a.mode"), "3") << p.Dump();
  ASSERT_EQ(p.Value("a.caption"), "0001.wav");
  ASSERT_EQ(p.Value("a.left.0").substr(0, 7), "320000|") << p.Value("a.left.0");
  EXPECT_EQ(Seen(p, "b"), Seen(p, "a"));
}

// The document's data, then a long recording (its overview and its copy kept in the temporary
// folder) opened into the same view, then the document's data again: the view shows the data as
// it did the first time, and the temporary folder holds what it held then: nothing of the
// recording that went.
TEST(CurveReplaceGui, TheDocumentsDataAfterARecordingKeepsNothingOfTheRecording) {
  SampleRun r("docwav", LogOpenModeIni(false));
  ASSERT_FALSE(r.x.Display().empty());
  // Five minutes at 8 kHz: more samples than a picture is drawn from without an overview.
  loadertest::WriteSineWav(r.run / "long.wav", 1, "2024-03-05 11:00:00", 300);
  const int code =
      r.Start("replace-docwav", r.Open("N1_L_T.NX") + kAsDataFile + "curve d0;dump d0;" + r.Open("long.wav") +
                                    kAsRecording + "waitcurve preview=0;settle;curve w;dump w;" + r.Open("N1_L_T.NX") +
                                    kAsDataFile + "curve d1;dump d1;exit");
  ASSERT_EQ(code, 0) << r.p->Dump();
  const TarvexProcess& p = *r.p;
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
  ASSERT_EQ(p.Value("d0.mode"), "5") << p.Dump();
  // The recording was shown, with files of its own in the temporary folder.
  ASSERT_EQ(p.Value("w.mode"), "3") << p.Dump();
  ASSERT_EQ(p.Value("w.left.0").substr(0, 8), "2400000|") << p.Value("w.left.0");
  ASSERT_GT(std::atoi(p.Value("w.tempfiles").c_str()), std::atoi(p.Value("d0.tempfiles").c_str())) << p.Dump();
  EXPECT_EQ(p.Value("d1.mode"), "5");
  EXPECT_EQ(p.Value("d1.wavfiles"), "0");
  EXPECT_EQ(p.Value("d1.left.0"), "<missing>");
  EXPECT_EQ(p.Value("d1.tempfiles"), p.Value("d0.tempfiles"));
  EXPECT_EQ(p.Value("d1.caption"), p.Value("d0.caption"));
  EXPECT_EQ(p.Value("d1.docdata.0"), p.Value("d0.docdata.0"));
}

namespace {

// The entries of the `dump` as LABEL that name a tab's view ("frame.N"), one a tab.
std::vector<std::string> Frames(const TarvexProcess& p, const std::string& label) {
  std::vector<std::string> frames;
  for (int i = 0; !p.Values(label + ".frame." + std::to_string(i)).empty(); ++i)
    frames.push_back(p.Value(label + ".frame." + std::to_string(i)));
  return frames;
}

bool Holds(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

// Each file opened shows in the active tab: with the document's second tab active (a file list
// made by 窗口 > 新建窗口, chosen by a click on its tab), the sample log goes into that tab, in the
// list's place, and the tab that showed the document's data shows it still.
TEST(CurveReplaceGui, ALogOpenedInTheDocumentsSecondTabShowsThereAndTheDataStaysInTheFirst) {
  SampleRun r("second-tab", LogOpenModeIni(false));
  ASSERT_FALSE(r.x.Display().empty());
  const int code = r.Start("replace-second-tab", "settle;menubarpick 窗口;waitmenu;menupick 新建窗口;waitframes 2;settle;" +
                                                     r.Open("N1_L_T.NX") + kAsDataFile + "realtab 0;settle;dump a;" +
                                                     r.Open("0001.log") + "waitcmd;settle;dump b;exit");
  ASSERT_EQ(code, 0) << r.p->Dump();
  const TarvexProcess& p = *r.p;
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
  // Before: the first tab is the document's file list, active; the second shows its data.
  const std::vector<std::string> before = Frames(p, "a");
  ASSERT_EQ(before.size(), 2u) << p.Dump();
  ASSERT_TRUE(Holds(before[0], "|CFileDisplayView|2|1|")) << before[0];
  ASSERT_TRUE(Holds(before[1], "|mode=5|")) << before[1];
  // After: the log in the first tab, active; the data where it was.
  const std::vector<std::string> after = Frames(p, "b");
  ASSERT_EQ(after.size(), 2u) << p.Dump();
  EXPECT_TRUE(Holds(after[0], "|CTarvexView|") && Holds(after[0], "|1|mode=2|log=" + (r.run / "0001.log").string() + "|"))
      << after[0];
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(p.Value("b.tabs"), "2");
}

// A file refused over a file list leaves the list as it was, with the keyboard's focus: its box
// answered with a click, an arrow key moves the list's selection on from where it was. The list
// is an instrument's disk with four logs.
TEST(CurveReplaceGui, ALogRefusedOverAFileListLeavesTheListWithItsSelectionAndFocus) {
  SampleRun r("list-focus", LogOpenModeIni(false));
  ASSERT_FALSE(r.x.Display().empty());
  const fs::path instrument = r.folder.Dir() / "instrument";
  fs::create_directories(instrument / "disk");
  fs::create_directories(instrument / "flash");
  for (const char* name : {"0001.log", "0002.log", "0003.log", "0004.log"}) fs::copy_file(r.run / "0001.log", instrument / "disk" / name);
  const int code = r.Start("replace-list-focus",
                           "waitnumber 0;inst 0;settle;listclick 0;settle;listselected s0;key down;listselected s1;"
                           "dump a;" + r.Open("broken.log") + "waitboxshown;realboxok;waitnomodal;waitmainactive;settle;"
                           "listselected s2;dump b;key down;listselected s3;exit",
                           {{"TARVEX_TEST_SIM_INSTRUMENT", instrument.string()}, {"TARVEX_TEST_MESSAGE_BOX", "shown"}});
  ASSERT_EQ(code, 0) << r.p->Dump();
  const TarvexProcess& p = *r.p;
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"无法找到对应NX文件"});
  // The arrow key moves the selection in the list shown.
  ASSERT_NE(p.Value("s0.selected"), "") << p.Dump();
  ASSERT_NE(p.Value("s1.selected"), p.Value("s0.selected"));
  // After the refusal: the same list, the same selection, the focus in the list, and the key
  // moves the selection on.
  EXPECT_EQ(Frames(p, "b"), Frames(p, "a"));
  EXPECT_EQ(p.Value("b.activeview"), "CFileDisplayView");
  EXPECT_EQ(p.Value("s2.selected"), p.Value("s1.selected"));
  EXPECT_EQ(p.Value("s2.listfocus"), "1") << p.Value("s2.focus");
  EXPECT_NE(p.Value("s3.selected"), p.Value("s2.selected"));
  EXPECT_NE(p.Value("s3.selected"), "");
}

// The status bar's message of a read tells of what the active view shows: once the sample
// recording's view shows the document's data instead (a data file opened into its tab), or has
// closed the recording because another program shortened its file (at the next click on the
// picture), the message of the recording's read is gone.
TEST(CurveReplaceGui, TheRecordingsReadMessageGoesWithTheRecording) {
  struct Case {
    const char* name;
    const char* replace;  // the script that takes the recording's place
    int boxes;            // the boxes it raises
  };
  const std::string dataFile = std::string(kAsDataFile);
  const Case cases[] = {
      {"data", nullptr, 0},
      {"shortened", "waitfile $DIR/shortened;input click 50% 50%;waitmsgbox 1;settle;", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleRun r(std::string("message-") + c.name, LogOpenModeIni(false));
    ASSERT_FALSE(r.x.Display().empty());
    const std::string replace = c.replace ? std::string(c.replace) : r.Open("N1_L_T.NX") + dataFile;
    r.Launch("replace-message", r.Open("0001.wav") + kAsRecording + "curve a;dump a;" + replace + "curve b;dump b;exit");
    if (c.replace) {
      ASSERT_TRUE(r.p->WaitForDump("a")) << r.p->Dump();
      fs::resize_file(r.run / "0001.wav", fs::file_size(r.run / "0001.wav") / 10);
      std::ofstream(r.p->Dir() / "shortened") << "1";
    }
    ASSERT_EQ(r.p->Wait(), 0) << r.p->Dump();
    const TarvexProcess& p = *r.p;
    EXPECT_EQ(p.Values("msgbox").size(), std::size_t(c.boxes)) << ::testing::PrintToString(p.Values("msgbox"));
    ASSERT_EQ(p.Value("a.mode"), "3") << p.Dump();
    ASSERT_EQ(p.Value("a.status.0"), "读取wave数据成功");
    EXPECT_EQ(p.Value("b.wavfiles"), "0");
    EXPECT_NE(p.Value("b.status.0"), "读取wave数据成功");
  }
}

// The sample run log opened twice opens the recording of its run once: from the run's own tab
// (chosen by a click) the run's data is read again and no tab is added; from the recording's
// tab, that tab shows the run's data and the recording opens again in a tab of its own. Either
// way exactly one tab shows the recording.
TEST(CurveReplaceGui, ARunLogOpenedTwiceOpensTheRecordingOfItsRunOnce) {
  struct Case {
    const char* name;
    const char* between;  // the steps between the two opens
    int tabsAdded;        // the tabs the second open adds
  };
  const Case cases[] = {
      {"run-tab", "realtab 0;settle;", 0},
      {"recording-tab", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleRun r(std::string("runlog-") + c.name, LogOpenModeIni(false));
    ASSERT_FALSE(r.x.Display().empty());
    const std::string open = r.Open("runlog/LOG_SAMPLE.NX") + "waitcmd;settle;";
    const int code = r.Start("replace-runlog", open + "dump a;" + c.between + open + "dump b;exit");
    ASSERT_EQ(code, 0) << r.p->Dump();
    const TarvexProcess& p = *r.p;
    EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
    const std::string recording = "|wav=" + (r.run / "runlog" / "SAMPLE_01.wav").string() + "|";
    for (const char* label : {"a", "b"}) {
      const std::vector<std::string> frames = Frames(p, label);
      EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [&](const std::string& f) { return Holds(f, recording); }), 1)
          << label << ": " << ::testing::PrintToString(frames);
      EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const std::string& f) { return Holds(f, "|mode=5|"); }),
                std::string(label) == "a" ? 1 : 1 + c.tabsAdded)
          << label << ": " << ::testing::PrintToString(frames);
    }
    EXPECT_EQ(Frames(p, "b").size(), Frames(p, "a").size() + std::size_t(c.tabsAdded));
  }
}
