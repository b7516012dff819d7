// Every time the curve view tells comes from its one owner, in the running program (gui, under
// Xvfb, real pointer and keys through an X server of the test's own): a row's time in the
// statistics list, the copied rows and an octave analysis's caption after a cut; a recording's
// start from its header whatever its file's time, in the view and in the folder Save As; and
// the relative axis a cut forces, which the next start of the program does not keep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LoaderTestFiles.h"
#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"
#include "platform/text/TextCodec.h"

namespace fs = std::filesystem;

namespace {

// 2024-03-05 10:00:00 in the tests' time zone (Asia/Shanghai), the saw log's first row.
constexpr std::int64_t kLogStart = 1709604000;

std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (std::size_t end; (end = text.find(sep, pos)) != std::string::npos; pos = end + sep.size())
    out.push_back(text.substr(pos, end - pos));
  out.push_back(text.substr(pos));
  return out;
}

// A recording whose samples tell their second ((second + 1) x 100), kRate samples a second,
// whose header says it started at start.
constexpr int kRate = 8000;
void WriteSecondsWav(const fs::path& path, const std::string& start, int seconds) {
  loadertest::WavSpec w;
  w.sampleRate = kRate;
  w.fact = loadertest::FactWithStart(start, 40);
  for (int i = 0; i < kRate * seconds; ++i) loadertest::Put16(w.data, std::uint16_t((i / kRate + 1) * 100));
  loadertest::WriteBytes(path, loadertest::WavBytes(w));
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens the saw log with its recording, recognises the events, deletes the second (rows 50-59)
// with real input, recognises again and marks the event recorded at 10:01:20 (rows 80-89, shown
// as rows 70-79 now).
std::string CutAndMark() {
  return "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;waitcurve wavfiles=1;"
         "input move 30% 20%;key ctrl+r;waitcurve eventslot=0;input dclick 44% 20%;"
         "waitcurve events=20-29-0,50-59-1;key delete;waitcurve log.0=110|;"
         "cmd 5050;waitcurve events=20-29-0,70-79-0;input dclick 66% 20%;waitcurve events=20-29-0,70-79-1;";
}

}  // namespace

// After a cut, the rows of an event are listed, copied and analysed with the time they were
// recorded at, not the start plus their place among the rows left.
TEST(CurveTimesGui, AfterACutEveryTextTellsWhenItsRowsWereRecorded) {
  OwnXServer server;  // real input and a clipboard of the test's own
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  auto prepare = [](TarvexProcess& p) {
    loadertest::WriteSawLog(p.Dir() / "log");
    WriteSecondsWav(p.Dir() / "log" / "rec.wav", "2024-03-05 10:00:00", 120);
    std::ofstream(p.Dir() / "ready") << "1";
  };
  {
    SCOPED_TRACE("statistics and copy");
    ProgramFolder program("tarvex-times-rows", LogOpenModeIni(true));
    TarvexProcess p(TestInstance("times-rows"),
                    CutAndMark() + "cmd 5078;clipboard t;cmd 5064;waitcmd;listdump l;exit", {},
                    {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                     {"TARVEX_AUDIO_OUTPUT", "null"}},
                    program.Exe());
    prepare(p);
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
    // The copied rows: the header, then ten rows from 10:01:20 on (values 40 + second % 30).
    const std::vector<std::string> rows = Split(p.Value("t.text"), "\\r\\n");
    ASSERT_GE(rows.size(), 11u) << p.Value("t.text");
    EXPECT_EQ(rows[1], "2024-03-05\\t 10:01:20.00\\t60.0\\t62.5");
    EXPECT_EQ(rows[10], "2024-03-05\\t 10:01:29.00\\t69.0\\t62.5");
    // The statistics list's row of the event: its date and time.
    const std::vector<std::string> cells = Split(p.Value("l.row.0"), "|");
    ASSERT_GE(cells.size(), 3u) << p.Value("l.row.0");
    EXPECT_EQ(cells[0], "2024-03-05");
    EXPECT_EQ(cells[1], "10:01:20");
  }
  {
    SCOPED_TRACE("octave analysis");
    ProgramFolder program("tarvex-times-oct", LogOpenModeIni(true));
    TarvexProcess p(TestInstance("times-oct"),
                    CutAndMark() + "curvemark log.0;input down 65% 20%;input move 68% 20%;input up 71% 20%;"
                                   "waitcurvechange log.0;curve c;cmd 5079;waitcmd;spectrum s;exit",
                    {},
                    {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                     {"TARVEX_AUDIO_OUTPUT", "null"}},
                    program.Exe());
    prepare(p);
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
    // The selection lies in the rows shown as 71..78 (recorded 81..88): the sound analysed was
    // recorded from 10:01:21 on.
    const std::vector<std::string> log = Split(p.Value("c.log.0"), "|");
    ASSERT_GE(log.size(), 8u) << p.Value("c.log.0");
    const double first = std::atof(log[6].c_str()) * 110;  // the first row selected, as shown
    ASSERT_GE(first, 70);
    ASSERT_LT(first, 80);
    const std::string caption = p.Value("s.caption");
    const std::string prefix = "rec.wav-1/3OCT-10:01:";
    ASSERT_EQ(caption.rfind(prefix, 0), 0u) << caption;
    // Recorded ten seconds after the place it is shown at (the ten rows cut before it).
    EXPECT_NEAR(60 + std::atof(caption.substr(prefix.size()).c_str()), first + 10, 1.0) << caption;
  }
}

// An octave time-domain result over the seam of a cut, copied with the user's own right click
// and keys to the real clipboard: each entry tells when its sound was recorded, a tenth of a
// second after the one before, except across the seam, where the ten seconds cut out lie.
TEST(CurveTimesGui, AnOctaveResultAcrossACutCopiesTheTimesItsSoundWasRecordedAt) {
  OwnXServer server;  // real input and a clipboard of the test's own
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ProgramFolder program("tarvex-times-octcopy", LogOpenModeIni(true));
  TarvexProcess p(TestInstance("times-octcopy"),
                  CutAndMark() + "curvemark log.0;input down 40% 20%;input move 46% 20%;input up 52% 20%;"
                                 "waitcurvechange log.0;curve c;cmd 5084;waitcmd;spectrum s;"
                                 "uimouse rclick 50% 50%;waitmenu;key up;key enter;clipboard t;exit",
                  {},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                   {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteSecondsWav(p.Dir() / "log" / "rec.wav", "2024-03-05 10:00:00", 120);
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
  ASSERT_EQ(p.Value("s.kind"), "2") << p.Dump();
  // The rows selected, as shown: around the seam at row 50 (recorded 60, the ten before it cut).
  const std::vector<std::string> log = Split(p.Value("c.log.0"), "|");
  ASSERT_GE(log.size(), 8u) << p.Value("c.log.0");
  const double first = std::atof(log[6].c_str()) * 110;
  ASSERT_LT(first, 50);
  ASSERT_GT(first, 30);
  // The copied times, in seconds after 10:00:00.
  const std::string text = p.Value("t.text");
  ASSERT_EQ(text.rfind("当前中心频率:", 0), 0u) << text.substr(0, 200);
  std::vector<double> times;
  for (std::size_t at = 0; (at = text.find(" 10:0", at)) != std::string::npos; ++at) {
    const std::string t = text.substr(at + 1, 12);
    if (t.size() < 12 || t[8] != '.' || text.compare(at + 13, 2, "\\t") != 0) continue;
    times.push_back((std::atoi(t.substr(3, 2).c_str())) * 60 + std::atoi(t.substr(6, 2).c_str()) +
                    std::atoi(t.substr(9, 3).c_str()) / 1000.0);
  }
  ASSERT_GT(times.size(), 30u) << text.substr(0, 400);
  EXPECT_NEAR(times.front(), first, 1.0);
  int seams = 0;
  for (std::size_t e = 1; e < times.size(); ++e) {
    const double step = times[e] - times[e - 1];
    if (std::fabs(step - 0.1) < 0.0015) continue;
    ++seams;
    EXPECT_NEAR(step, 10.1, 0.0015) << "entry " << e;
    EXPECT_NEAR(times[e], 60.0, 0.1) << "entry " << e;  // the first sound after the cut
  }
  EXPECT_EQ(seams, 1);
}

// A cut log saved with the folder Save As and opened again keeps where it was cut: its rows
// tell the times they were recorded at, as the view that saved it told them.
TEST(CurveTimesGui, ACutLogSavedAndOpenedAgainTellsWhenItsRowsWereRecorded) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ProgramFolder program("tarvex-times-reopen", LogOpenModeIni(true));
  const std::map<std::string, std::string> env = {{"TARVEX_TEST_MESSAGE_BOX", "ok"},
                                                  {"DISPLAY", server.Display()},
                                                  {"TARVEX_AUDIO_OUTPUT", "null"}};
  fs::path saved;
  {
    TarvexProcess p(TestInstance("times-reopen-save"), CutAndMark() + "cmd 57604;dirdialog $DIR/out;waitcmd;exit",
                    {}, env, program.Exe());
    loadertest::WriteSawLog(p.Dir() / "log");
    WriteSecondsWav(p.Dir() / "log" / "rec.wav", "2024-03-05 10:00:00", 120);
    fs::create_directories(p.Dir() / "out");
    std::ofstream(p.Dir() / "ready") << "1";
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    for (const auto& dir : fs::directory_iterator(p.Dir() / "out"))
      for (const auto& f : fs::directory_iterator(dir.path()))
        if (f.path().extension() != ".wav") saved = f.path();
    ASSERT_FALSE(saved.empty());
    fs::copy(saved.parent_path(), fs::temp_directory_path() / "tarvex-times-reopen-files",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    saved = fs::temp_directory_path() / "tarvex-times-reopen-files" / saved.filename();
  }
  // Opened again: the same two events, the second (recorded 10:01:20..29) shown at rows 70..79.
  TarvexProcess p(TestInstance("times-reopen-open"),
                  "waitfile $DIR/ready;msg 7002 -1 " + saved.string() +
                      ";waitcurvemode 2;waitcurve wavfiles=1;input move 30% 20%;key ctrl+r;waitcurve eventslot=0;"
                      "waitcurve events=20-29-0,70-79-0;input dclick 66% 20%;waitcurve events=20-29-0,70-79-1;"
                      "cmd 5078;clipboard t;dump s;curvemark log.0;input down 65% 20%;input move 68% 20%;"
                      "input up 71% 20%;waitcurvechange log.0;curve c;cmd 5079;waitcmd;spectrum o;exit",
                  {}, env, program.Exe());
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  fs::remove_all(saved.parent_path());
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
  const std::vector<std::string> rows = Split(p.Value("t.text"), "\\r\\n");
  ASSERT_GE(rows.size(), 11u) << p.Value("t.text");
  EXPECT_EQ(rows[1], "2024-03-05\\t 10:01:20.00\\t60.0\\t62.5");
  EXPECT_EQ(rows[10], "2024-03-05\\t 10:01:29.00\\t69.0\\t62.5");
  EXPECT_EQ(p.Value("s.status.2"), "相对时间");
  // The recording saved beside it, analysed behind the seam: its sound was recorded ten
  // seconds after the place it is shown at.
  const std::vector<std::string> log = Split(p.Value("c.log.0"), "|");
  ASSERT_GE(log.size(), 8u) << p.Value("c.log.0");
  const double first = std::atof(log[6].c_str()) * 110;
  ASSERT_GE(first, 70);
  ASSERT_LT(first, 80);
  const std::string caption = p.Value("o.caption");
  const std::string prefix = "rec.wav-1/3OCT-10:01:";
  ASSERT_EQ(caption.rfind(prefix, 0), 0u) << caption;
  EXPECT_NEAR(60 + std::atof(caption.substr(prefix.size()).c_str()), first + 10, 1.0) << caption;
}

// A recording is placed by the start its header gives, as it was found by it, whatever the
// file's time says (a copy's time is when it was copied): it is shown under the log, and the
// folder Save As writes what the view shows, with that start.
TEST(CurveTimesGui, ARecordingIsPlacedAndSavedByTheStartItsHeaderGives) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ProgramFolder program("tarvex-times-start", LogOpenModeIni(true));
  TarvexProcess p(TestInstance("times-start"),
                  "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;waitcurve wavfiles=1;curve c;"
                  "cmd 57604;dirdialog $DIR/out;waitcmd;dump s;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                       {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  // Thirty seconds from 10:00:30, copied a year later.
  WriteSecondsWav(p.Dir() / "log" / "rec.wav", "2024-03-05 10:00:30", 30);
  loadertest::SetModified(p.Dir() / "log" / "rec.wav", kLogStart + 365 * 86400);
  fs::create_directories(p.Dir() / "out");
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{}) << p.Dump();
  // The whole recording lies under the log, from 10:00:30.
  EXPECT_EQ(std::atoll(p.Value("c.left.0").c_str()), kRate * 30) << p.Value("c.left.0");
  EXPECT_EQ(p.Value("c.start.left.0"), std::to_string(kLogStart + 30));
  // The copy beside the saved log holds the samples shown and the same start.
  EXPECT_TRUE(p.Value("s.status.0").starts_with("数据另存为成功：" + (p.Dir() / "out").string()))
      << p.Value("s.status.0");
  fs::path saved;
  for (const auto& dir : fs::directory_iterator(p.Dir() / "out"))
    if (fs::exists(dir.path() / "rec.wav")) saved = dir.path() / "rec.wav";
  ASSERT_FALSE(saved.empty());
  const std::string bytes = ReadAll(saved);
  ASSERT_GT(bytes.size(), 79u);
  EXPECT_EQ(bytes.substr(60, 19), "2024-03-05 10:00:30");
  const auto data = bytes.find("DATA");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(bytes.size() - data - 8, 2u * kRate * 30);
}

// The relative axis that a cut forces belongs to the cut data: the user's choice stays
// absolute, so after a restart an uncut log shows clock times again.
TEST(CurveTimesGui, TheAxisACutForcesIsNotKeptAsTheUsersChoice) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ProgramFolder program("tarvex-times-axis", LogOpenModeIni(false));
  const std::map<std::string, std::string> env = {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}};
  {
    TarvexProcess p(TestInstance("times-axis-cut"),
                    "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;input move 30% 50%;"
                    "key ctrl+r;waitcurve eventslot=0;input dclick 44% 50%;waitcurve events=20-29-0,50-59-1;"
                    "key delete;waitcurve log.0=110|;curve c;dump s;exit",
                    {}, env, program.Exe());
    loadertest::WriteSawLog(p.Dir() / "log");
    std::ofstream(p.Dir() / "ready") << "1";
    ASSERT_EQ(p.Wait(), 0) << p.Dump();
    EXPECT_EQ(p.Value("c.timeaxis"), "1");
    EXPECT_EQ(p.Value("s.status.2"), "相对时间");
  }
  EXPECT_NE(program.ReadIni().find("X-Axis Coordinate(X轴坐标)=Absolute Coordinate(绝对坐标)"), std::string::npos)
      << program.ReadIni();
  TarvexProcess p(TestInstance("times-axis-next"),
                  "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;settle;curve a;dump s;exit",
                  {}, env, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Value("s.status.2"), "绝对时间");
  const std::string labels = p.Value("a.timelabels.log.0");
  ASSERT_NE(labels, "<missing>");
  EXPECT_EQ(labels.rfind("10:0", 0), 0u) << labels;
}

// A log's view with its recording, on a relative axis, that turns to the document's data (a
// run log opened with File Open into the same document): the status bar tells what the view
// shows now, the samples' clock times and no recording's rate.
TEST(CurveTimesGui, TheStatusPanesTellWhatTheViewShowsAfterItTurnsToDocumentData) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ProgramFolder program("tarvex-times-panes",
                        LogOpenModeIni(true) +
                            "[Log Curve Setup(log曲线设置)]\nX-Axis Coordinate(X轴坐标)=Relative Coordinate(相对坐标)\n");
  TarvexProcess p(TestInstance("times-panes"),
                  "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;waitcurve wavfiles=1;settle;"
                  "statusfit a;cmd 57601;filedialog $DIR/log/LOG_other.NX;waitcmd;waitcurvemode 5;settle;"
                  "statusfit b;exit",
                  {},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}, {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteSecondsWav(p.Dir() / "log" / "rec.wav", "2024-03-05 10:00:00", 2);
  loadertest::WriteBytes(p.Dir() / "log" / "LOG_other.NX", tarvex::text::Utf8ToGbk(loadertest::RunLogText()));
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
  // The log and its recording, as the view showed them first.
  EXPECT_EQ(p.Value("a.pane.2"), "whole|相对时间");
  EXPECT_EQ(p.Value("a.pane.3"), "whole|fs=8kHz");
  // The document's data: drawn at its clock times, without a recording.
  EXPECT_EQ(p.Value("b.pane.2"), "whole|绝对时间");
  EXPECT_EQ(p.Value("b.pane.3"), "whole|");
}

// Whatever road changes what the active curve view shows (a log with its recording, a click
// on its time axis, a recording opened into it, the document's data), the status panes say
// what the view's state says, worked out afresh after each step.
TEST(CurveTimesGui, TheStatusPanesFollowTheViewsStateOnEveryRoad) {
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ProgramFolder program("tarvex-times-roads", LogOpenModeIni(true));
  TarvexProcess p(TestInstance("times-roads"),
                  "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;waitcurve wavfiles=1;settle;"
                  "statusfit a;curve a;input dclick 50% 97%;settle;statusfit b;curve b;"
                  "msg 7001 -1 $DIR/other/rec2.wav;waitcurvemode 3;settle;statusfit c;curve c;"
                  // Apart from the first double click: the toolkit takes a press near the place of
                  // a double click just before as a third click.
                  "input dclick 60% 97%;settle;statusfit d;curve d;"
                  "cmd 57601;filedialog $DIR/log/LOG_other.NX;waitcmd;waitcurvemode 5;settle;statusfit e;curve e;exit",
                  {},
                  {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}, {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteSecondsWav(p.Dir() / "log" / "rec.wav", "2024-03-05 10:00:00", 2);
  fs::create_directories(p.Dir() / "other");
  WriteSecondsWav(p.Dir() / "other" / "rec2.wav", "2024-03-05 11:00:00", 1);
  loadertest::WriteBytes(p.Dir() / "log" / "LOG_other.NX", tarvex::text::Utf8ToGbk(loadertest::RunLogText()));
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
  for (const char* step : {"a", "b", "c", "d", "e"}) {
    const std::string s = step;
    EXPECT_EQ(p.Value(s + ".pane.2"), "whole|" + p.Value(s + ".axistext")) << s;
    EXPECT_EQ(p.Value(s + ".pane.3"), "whole|" + p.Value(s + ".ratetext")) << s;
  }
  // The roads did change what the panes say.
  EXPECT_EQ(p.Value("a.pane.3"), "whole|fs=8kHz");
  EXPECT_NE(p.Value("b.axistext"), p.Value("a.axistext"));
  EXPECT_NE(p.Value("d.axistext"), p.Value("c.axistext"));
  EXPECT_EQ(p.Value("e.ratetext"), "");
}
