// The curve view's events, edits, statistics and copies in the running program (gui, under
// Xvfb): an instrument log made here is opened, its events are recognised, one is marked,
// deleted and brought back by undo, and the copies are read back from the clipboard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// The escaped clipboard text cut at its escaped CR LF line ends.
std::vector<std::string> Lines(const std::string& escaped) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (size_t end; (end = escaped.find("\\r\\n", pos)) != std::string::npos; pos = end + 4)
    lines.push_back(escaped.substr(pos, end - pos));
  if (pos < escaped.size()) lines.push_back(escaped.substr(pos));
  return lines;
}

long long CountOf(const std::string& channelLine) { return std::atoll(channelLine.c_str()); }

std::vector<std::string> Fields(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

}  // namespace

TEST(CurveEditsGui, EventsAreRecognisedDeletedUndoneAndTheDataCopied) {
  ProgramFolder program("tarvex-edits-events", LogOpenModeIni(false));
  OwnXServer server;  // a clipboard no parallel test shares
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("curve-edits"),
                  "msg 7002 -1 $DIR/log/0001.log;settle;cmd 5050;curve a;"
                  "mouse dclick 44% 50%;curve b;cmd 5057;curve c;dump sc;cmd 5058;curve d;"
                  "cmd 5076;clipboard t;cmd 5078;clipboard u;cmd 5075;clipboard v;"
                  "cmd 5065;settle;dump s;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0);
  // Recognition at 60 dB for at least 1 s on the first channel.
  EXPECT_EQ(p.Value("a.events"), "20-29-0,50-59-0,80-89-0,110-119-0");
  EXPECT_EQ(p.Value("a.eventslot"), "0");
  // The double click marks the second event.
  EXPECT_EQ(p.Value("b.events"), "20-29-0,50-59-1,80-89-0,110-119-0");
  // Deleting it takes its ten seconds out of both channels and moves the later events left.
  EXPECT_EQ(CountOf(p.Value("c.log.0")), 110);
  EXPECT_EQ(CountOf(p.Value("c.log.1")), 110);
  EXPECT_EQ(p.Value("c.events"), "20-29-0,-1--1-0,70-79-0,100-109-0");
  EXPECT_EQ(p.Value("c.timeaxis"), "1");
  EXPECT_EQ(p.Value("c.xaxis"), "0") << "the user's choice of labels is not the cut's";
  EXPECT_EQ(p.Value("sc.status.2"), "相对时间");
  EXPECT_EQ(p.Value("sc.status.0"), "部分数据已删除，时间坐标自动转换为相对坐标");
  // Undo brings the samples back and hides the events; the labels are the user's choice again.
  EXPECT_EQ(CountOf(p.Value("d.log.0")), 120);
  EXPECT_EQ(CountOf(p.Value("d.log.1")), 120);
  EXPECT_EQ(p.Value("d.events"), "");
  EXPECT_EQ(p.Value("d.eventslot"), "-1");
  EXPECT_EQ(p.Value("d.timeaxis"), "0");
  EXPECT_EQ(p.Value("d.xaxis"), "0");
  // The whole visible window as text: a header and one row per sample, CR LF line ends
  // (the clipboard step of the result views escapes tabs and line ends).
  const std::vector<std::string> rows = Lines(p.Value("t.text"));
  ASSERT_EQ(rows.size(), 121u) << p.Value("t.text").substr(0, 300);
  EXPECT_EQ(rows[0], "Date\\tTime\\tLAFi-1\\tLASi-1");
  EXPECT_EQ(rows[1], "2024-03-05\\t 10:00:00.00\\t40.0\\t62.5");
  EXPECT_EQ(rows[120], "2024-03-05\\t 10:01:59.00\\t69.0\\t62.5");
  // No marked event: the clipboard keeps the text.
  EXPECT_EQ(p.Value("u.text"), p.Value("t.text"));
  // The picture goes as a bitmap of the view's size.
  const std::string screen = p.Value("d.screen");
  const auto comma = screen.find(',', screen.find(',') + 1);
  ASSERT_NE(comma, std::string::npos);
  std::string size = screen.substr(comma + 1);
  size[size.find(',')] = 'x';
  EXPECT_EQ(p.Value("v.bitmap"), size);
  // The statistics of the whole channel open a list of its own key.
  bool list = false;
  for (const std::string& frame : p.Values("s.frame.1"))
    list = list || frame.find("0001.log-LAFi-1|CListAnalysisView") != std::string::npos;
  EXPECT_TRUE(list) << p.Value("s.frame.1");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(CurveEditsGui, TheNewValueIsAskedForWithinItsRange) {
  ProgramFolder program("tarvex-edits-value", LogOpenModeIni(false));
  OwnXServer server;  // a clipboard no parallel test shares
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("curve-value"),
                  "msg 7002 -1 $DIR/log/0001.log;settle;cmd 5050;mouse dclick 44% 50%;"
                  "cmd 5056;waitdialog 事件数据新值;dialog v0;"
                  "dialogtext 1003 5;dialogbutton ok;waitmsgbox 1;dialog v1;"
                  "dialogtext 1003 250;dialogbutton ok;waitmsgbox 2;dialog v2;"
                  "dialogtext 1003 35;dialogbutton ok;curve e;cmd 5076;clipboard t;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Value("v0.title"), "事件数据新值");
  EXPECT_EQ(p.Value("v0.text"), "1003|20");
  // 5 and 250 are refused with the range message and the dialog stays.
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>(2, "请输入一个介于 10 和 200 之间的数。"));
  EXPECT_EQ(p.Value("v1.title"), "事件数据新值");
  EXPECT_EQ(p.Value("v2.title"), "事件数据新值");
  // 35 goes into the marked event's ten samples of the first channel only.
  EXPECT_EQ(p.Value("e.events"), "20-29-0,-1--1-0,80-89-0,110-119-0");
  EXPECT_EQ(p.Value("e.timeaxis"), "0");
  const std::vector<std::string> rows = Lines(p.Value("t.text"));
  ASSERT_EQ(rows.size(), 121u);
  EXPECT_EQ(rows[50], "2024-03-05\\t 10:00:49.00\\t59.0\\t62.5");
  EXPECT_EQ(rows[51], "2024-03-05\\t 10:00:50.00\\t35.0\\t62.5");
  EXPECT_EQ(rows[60], "2024-03-05\\t 10:00:59.00\\t35.0\\t62.5");
  EXPECT_EQ(rows[61], "2024-03-05\\t 10:01:00.00\\t40.0\\t62.5");
}

TEST(CurveEditsGui, ALogOpenedAfterADeletionShowsAllItsRows) {
  ProgramFolder program("tarvex-edits-reopen", LogOpenModeIni(false));
  TarvexProcess p(TestInstance("curve-reopen"),
                  "msg 7002 -1 $DIR/log/0001.log;settle;cmd 5050;mouse dclick 44% 50%;cmd 5057;"
                  "curve c;msg 7002 -1 $DIR/other/0001.log;settle;curve d;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  loadertest::WriteSawLog(p.Dir() / "other");
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(CountOf(p.Value("c.log.0")), 110);
  // The deletion belonged to the first log: the second one opens whole, with absolute times.
  EXPECT_EQ(CountOf(p.Value("d.log.0")), 120);
  EXPECT_EQ(CountOf(p.Value("d.log.1")), 120);
  EXPECT_EQ(p.Value("d.timeaxis"), "0");
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

TEST(CurveEditsGui, PlaybackAfterADeletionPlaysWhatTheViewShows) {
  ProgramFolder program("tarvex-edits-play", LogOpenModeIni(true));
  TarvexProcess p(TestInstance("curve-play"),
                  "msg 7002 -1 $DIR/log/0001.log;settle;cmd 5050;mouse dclick 44% 20%;cmd 5057;waitcmd;"
                  "curve c;mouse down 40% 20%;mouse up 40% 20%;playcapture;cmd 5028;waitheard 10;"
                  "curve d;cmd 5032;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  // A recording under the whole log whose samples tell their second: (second + 1) x 100.
  loadertest::WavSpec w;
  w.sampleRate = 2000;
  w.fact = loadertest::FactWithStart("2024-03-05 10:00:00", 40);
  for (int i = 0; i < 2000 * 120; ++i) loadertest::Put16(w.data, std::uint16_t((i / 2000 + 1) * 100));
  loadertest::WriteBytes(p.Dir() / "log" / "rec.wav", loadertest::WavBytes(w));
  // The recording ends when it was last written: two minutes after 10:00:00 in Shanghai.
  loadertest::SetModified(p.Dir() / "log" / "rec.wav", 1709604000 + 120);
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ASSERT_EQ(p.Value("c.wavfiles"), "1");
  // The marked event's ten seconds left the levels, and whole seconds left the recording.
  EXPECT_EQ(CountOf(p.Value("c.log.0")), 110);
  const long long cut = (2000 * 120 - CountOf(p.Value("c.left.0"))) / 2000;
  EXPECT_GE(cut, 9);
  std::vector<int> seconds;
  for (const std::string& v : Fields(p.Value("d.heard"), ',')) seconds.push_back(std::atoi(v.c_str()) / 100 - 1);
  ASSERT_GE(seconds.size(), 5u) << p.Value("d.heard");
  // Played from before the cut across it: the sound skips exactly the seconds cut out, once.
  int jumps = 0;
  for (size_t i = 1; i < seconds.size(); ++i) {
    if (seconds[i] == seconds[i - 1] + 1) continue;
    ++jumps;
    EXPECT_EQ(seconds[i] - seconds[i - 1] - 1, cut) << p.Value("d.heard");
  }
  EXPECT_EQ(jumps, 1) << p.Value("d.heard");
}
