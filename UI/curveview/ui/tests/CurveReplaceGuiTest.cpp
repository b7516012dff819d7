// What a curve view shows is replaced whole or not at all, in the running program with real
// input ("打开" on the toolbar, the file chooser): a log that cannot be read leaves the view of a
// log with its recording, of the document's data and of a recording as it was, and the
// document's data shown after a recording keeps nothing of the recording, not even its files in
// the temporary folder. The files are the sample run's (scripts/sample-log.py).
#include <gtest/gtest.h>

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
  int Start(const char* instance, const std::string& script) {
    p = std::make_unique<TarvexProcess>(TestInstance(instance), script, std::vector<std::string>{},
                                        std::map<std::string, std::string>{{"DISPLAY", x.Display()},
                                                                           {"TARVEX_TEST_MESSAGE_BOX", "ok"},
                                                                           {"TARVEX_AUDIO_OUTPUT", "null"},
                                                                           {"TZ", "Asia/Shanghai"}},
                                        folder.Exe());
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
