// What the curve view tells stays true after cuts and when another file takes the place of
// what it showed: the read-out's time, the recording cut with the rows, a log opened without
// recordings, a refused recording, and the keys its menus show. Pointer and keys go through
// the X server of the test's own (XTest); every step waits for the state it needs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LoaderTestFiles.h"
#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

// Seconds of an elapsed-time text as the time axis writes it ("01:27", "1:02:03", "45").
double ElapsedSeconds(const std::string& text) {
  double seconds = 0;
  for (const std::string& part : Split(text, ':')) seconds = seconds * 60 + std::atof(part.c_str());
  return seconds;
}

// The text after caption and its colon in a read-out ("时间:  01:27").
std::string Entry(const std::string& readout, const std::string& caption) {
  std::smatch m;
  if (std::regex_search(readout, m, std::regex(caption + ":\\s*([-0-9.:]+)"))) return m[1];
  return {};
}

// The second of the saw log (from 10:00:00) that a row shows after ten-row cuts, made one after
// the other at the shown rows cuts[0], cuts[1], ...: the last cut is undone first.
int OldSecond(int shownRow, const std::vector<int>& cuts) {
  int s = shownRow;
  for (auto c = cuts.rbegin(); c != cuts.rend(); ++c)
    if (s >= *c) s += 10;
  return s;
}

// A recording under the whole saw log whose samples tell their second: (second + 1) x 100,
// 2000 samples a second, ending two minutes after 10:00:00 (Shanghai time).
void WriteSecondsWav(const fs::path& path) {
  loadertest::WavSpec w;
  w.sampleRate = 2000;
  w.fact = loadertest::FactWithStart("2024-03-05 10:00:00", 40);
  for (int i = 0; i < 2000 * 120; ++i) loadertest::Put16(w.data, std::uint16_t((i / 2000 + 1) * 100));
  loadertest::WriteBytes(path, loadertest::WavBytes(w));
  loadertest::SetModified(path, 1709604000 + 120);
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The 16-bit samples of a WAV file's data chunk.
std::vector<int> WavSamples(const fs::path& path) {
  const std::string bytes = ReadAll(path);
  std::vector<int> samples;
  auto data = bytes.find("DATA");
  if (data == std::string::npos) data = bytes.find("data");
  if (data == std::string::npos || data + 8 > bytes.size()) return samples;
  for (std::size_t i = data + 8; i + 1 < bytes.size(); i += 2)
    samples.push_back(int(std::uint8_t(bytes[i])) | int(std::uint8_t(bytes[i + 1])) << 8);
  return samples;
}

}  // namespace

// After a cut the axis is relative: the read-out under the pointer tells the same relative
// time as the axis labels around it, and that row's value, never a clock time.
TEST(CurveFiguresGui, TheReadOutTimeAfterACutAgreesWithTheAxis) {
  ProgramFolder program("tarvex-figures-readout", LogOpenModeIni(false));
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("figures-readout"),
                  "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;cmd 5050;"
                  "input dclick 44% 50%;waitcurve events=20-29-0,50-59-1;cmd 5057;waitcmd;waitcurve log.0=110|;"
                  "curvemark readout.log.0;input click 80% 50%;waitcurvechange readout.log.0;curve a;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Value("a.timeaxis"), "1");
  const std::string readout = p.Value("a.readout.log.0");
  SCOPED_TRACE("read-out: " + readout);
  EXPECT_EQ(readout.find("日期"), std::string::npos) << "no date of a relative time";
  const std::string time = Entry(readout, "时间");
  ASSERT_FALSE(time.empty());
  const double shown = ElapsedSeconds(time);
  // The row under the pointer: rows 50..59 (seconds 50..59) are gone.
  const int row = int(shown);
  ASSERT_GE(row, 60);
  ASSERT_LT(row, 110);
  EXPECT_NEAR(std::atof(Entry(readout, "当前值").c_str()), 40 + OldSecond(row, {50}) % 30, 0.05);
  // The axis labels around the pointer: relative, and the read-out's time lies between them.
  const std::vector<std::string> screen = Split(p.Value("a.screen"), ',');
  ASSERT_EQ(screen.size(), 4u);
  const double x = 0.8 * std::atoi(screen[2].c_str());
  double before = -1, beforeX = 0, after = -1, afterX = 0;
  for (const std::string& label : Split(p.Value("a.timelabels.log.0"), ',')) {
    const auto at = label.find('@');
    ASSERT_NE(at, std::string::npos) << label;
    ASSERT_EQ(label.rfind("10:", 0), std::string::npos) << "a clock label after a cut: " << label;
    const std::vector<std::string> ends = Split(label.substr(at + 1), '-');
    const double centre = (std::atof(ends[0].c_str()) + std::atof(ends[1].c_str())) / 2;
    const double value = ElapsedSeconds(label.substr(0, at));
    if (centre <= x) before = value, beforeX = centre;
    if (centre > x && after < 0) after = value, afterX = centre;
  }
  ASSERT_GE(before, 0) << p.Value("a.timelabels.log.0");
  ASSERT_GT(after, before) << p.Value("a.timelabels.log.0");
  EXPECT_NEAR(shown, before + (x - beforeX) * (after - before) / (afterX - beforeX), 2.0);
}

// Two cuts take exactly their rows' seconds out of the recording: a selection across a cut
// plays the seconds of the rows it covers, from its first row on, and the saved copy holds
// the seconds of the rows shown, each whole.
TEST(CurveFiguresGui, TheRecordingLosesExactlyTheCutRows) {
  ProgramFolder program("tarvex-figures-cuts", LogOpenModeIni(true));
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("figures-cuts"),
                  "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;waitcurve wavfiles=1;"
                  "cmd 5050;input dclick 44% 20%;waitcurve events=20-29-0,50-59-1;cmd 5057;waitcmd;"
                  "waitcurve log.0=110|;cmd 5050;input dclick 66% 20%;waitcurve events=20-29-0,70-79-1;"
                  "cmd 5057;waitcmd;waitcurve log.0=100|;curve c;"
                  "curvemark log.0;input down 64% 20%;input move 68% 20%;input move 72% 20%;input up 72% 20%;"
                  "waitcurvechange log.0;playcapture;cmd 5028;waitcurve playing=0|;curve d;"
                  "cmd 57604;dirdialog $DIR/out;waitcmd;dump s;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                       {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteSecondsWav(p.Dir() / "log" / "rec.wav");
  fs::create_directories(p.Dir() / "out");
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{}) << p.Dump();
  const std::vector<int> cuts = {50, 70};  // shown rows where the cuts were made
  // Twenty one-second rows are gone: twenty seconds of sound, no more and no less.
  EXPECT_EQ(std::atoll(p.Value("c.log.0").c_str()), 100);
  EXPECT_EQ(std::atoll(p.Value("c.left.0").c_str()), 2000 * 100);

  // The selection: fractions of the 100 rows shown.
  const std::vector<std::string> log = Split(p.Value("d.log.0"), '|');
  ASSERT_GE(log.size(), 8u) << p.Value("d.log.0");
  const double from = std::atof(log[6].c_str()) * 100, to = std::atof(log[7].c_str()) * 100;
  ASSERT_GT(to - from, 4) << p.Value("d.log.0");
  std::vector<int> rows;
  for (const std::string& v : Split(p.Value("d.heard"), ',')) {
    const int second = std::atoi(v.c_str()) / 100 - 1;
    int row = -1;
    for (int r = 0; r < 100; ++r)
      if (OldSecond(r, cuts) == second) row = r;
    EXPECT_GE(row, 0) << "heard second " << second << " of a row that was cut: " << p.Value("d.heard");
    rows.push_back(row);
  }
  ASSERT_GE(rows.size(), 4u) << p.Value("d.heard");
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], rows[i - 1] + 1) << p.Value("d.heard");
  // It starts at the row where the selection starts (not a second early).
  if (std::fabs(from - std::round(from)) > 0.01) {
    EXPECT_EQ(rows.front(), int(from)) << from;
  }
  if (std::fabs(to - std::round(to)) > 0.01) {
    EXPECT_EQ(rows.back(), int(to)) << to;
  }

  // The copy saved beside the log: each shown row's second, 2000 samples each.
  EXPECT_TRUE(p.Value("s.status.0").starts_with("数据另存为成功：" + (p.Dir() / "out").string()))
      << p.Value("s.status.0");
  fs::path saved;
  for (const auto& dir : fs::directory_iterator(p.Dir() / "out"))
    if (fs::exists(dir.path() / "rec.wav")) saved = dir.path() / "rec.wav";
  ASSERT_FALSE(saved.empty());
  const std::vector<int> samples = WavSamples(saved);
  ASSERT_EQ(samples.size(), 2000u * 100u);
  for (int r = 0; r < 100; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(samples[std::size_t(r) * 2000], (OldSecond(r, cuts) + 1) * 100);
    EXPECT_EQ(samples[std::size_t(r) * 2000 + 1999], (OldSecond(r, cuts) + 1) * 100);
  }
}

// A log opened without its recordings shows nothing of the recording shown before: no rate in
// the status bar, nothing to play, and Save As writes the log alone, as a file.
TEST(CurveFiguresGui, ALogOpenedWithoutRecordingsKeepsNothingOfThePreviousFile) {
  ProgramFolder program("tarvex-figures-replace", LogOpenModeIni(false));
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("figures-replace"),
                  "waitfile $DIR/ready;msg 7001 -1 $DIR/a.wav;waitcurvemode 3;dump w;"
                  "msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;curve c;dump s;"
                  "input down 30% 50%;input move 40% 50%;input up 50% 50%;input click 50% 50% tool5028;"
                  "cmd 57604;waitmodal 1;dump f;filedialog $DIR/saved.log;waitcmd;dump g;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()},
                       {"TARVEX_AUDIO_OUTPUT", "null"}},
                  program.Exe());
  loadertest::WriteSineWav(p.Dir() / "a.wav", 1, "2024-03-05 10:00:30", 2);
  loadertest::WriteSawLog(p.Dir() / "log");
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ASSERT_EQ(p.Value("w.status.3"), "fs=8kHz");
  EXPECT_EQ(p.Value("c.wavfiles"), "0");
  EXPECT_EQ(p.Value("c.left.0"), "<missing>");
  EXPECT_EQ(p.Value("s.status.3"), "");
  // Play had nothing to play: no box ("文件无法打开" of a recording that is not there).
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
  // Save As asks for a file, not a folder, and writes the log there.
  EXPECT_EQ(p.Value("f.dirdialog"), "0");
  EXPECT_EQ(p.Value("f.filedialog"), "1");
  EXPECT_TRUE(fs::exists(p.Dir() / "saved.log"));
  EXPECT_EQ(p.Value("g.status.0"), "数据另存为成功");
}

// A recording without a sample is refused with its box, and the view keeps what it showed.
TEST(CurveFiguresGui, ARecordingWithoutSamplesLeavesTheViewAsItWas) {
  ProgramFolder program("tarvex-figures-empty");
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("figures-empty"),
                  "waitfile $DIR/ready;msg 7001 -1 $DIR/a.wav;waitcurvemode 3;curve a;status 0 -;"
                  "cmd 57601;filedialog $DIR/empty.wav;waitdialog;waitactive;key enter;waitmsgbox 1;waitcmd;"
                  "curve b;dump s;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSineWav(p.Dir() / "a.wav", 1, "2024-03-05 10:00:30", 2);
  loadertest::WavSpec empty;
  empty.fact = loadertest::FactWithStart("2024-03-05 10:00:30", 40);
  loadertest::WriteBytes(p.Dir() / "empty.wav", loadertest::WavBytes(empty));
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{"wave文件数据为空"});
  EXPECT_NE(p.Value("s.status.0"), "读取wave数据成功");
  // The first recording is still shown, under its own name.
  EXPECT_EQ(p.Value("b.mode"), "3");
  EXPECT_EQ(p.Value("b.caption"), p.Value("a.caption"));
  EXPECT_EQ(p.Value("b.left.0"), p.Value("a.left.0"));
  EXPECT_EQ(std::atoll(p.Value("b.left.0").c_str()), 16000);
  EXPECT_EQ(p.Value("s.status.3"), "fs=8kHz");
}

// A recording another program shortens while the view shows it is closed at the next wheel
// step, named in a box, and the program goes on; one shortened before Save As is refused,
// named, never saved short.
TEST(CurveFiguresGui, ARecordingShortenedUnderTheViewIsClosedNamedAndNeverSavedShort) {
  ProgramFolder program("tarvex-figures-shortened");
  OwnXServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("figures-shortened"),
                  "waitfile $DIR/ready;msg 7001 -1 $DIR/a.wav;waitcurvemode 3;curve a;"
                  "waitfile $DIR/a.cut;mouse wheel+ 50% 50%;waitmsgbox 1;curve b;"
                  "msg 7001 -1 $DIR/c.wav;waitcurvemode 3;curve c;waitfile $DIR/c.cut;"
                  "cmd 57604;waitmsgbox 2;waitcmd;curve d;dump s;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  const fs::path a = p.Dir() / "a.wav", c = p.Dir() / "c.wav";
  loadertest::WriteSineWav(a, 2, "2024-03-05 10:00:30", 60);
  loadertest::WriteSineWav(c, 1, "2024-03-05 10:00:30", 60);
  std::ofstream(p.Dir() / "ready") << "1";
  for (const fs::path& recording : {a, c}) {
    // Once the view shows it, another program cuts it.
    const std::string shown = recording.stem().string();
    ASSERT_TRUE(p.WaitForDump(shown)) << p.Dump();
    fs::resize_file(recording, fs::file_size(recording) / 10);
    std::ofstream(p.Dir() / (shown + ".cut")) << "1";
  }
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  EXPECT_EQ(std::atoll(p.Value("a.left.0").c_str()), 8000 * 60);
  EXPECT_EQ(p.Values("msgbox"), (std::vector<std::string>{"录音文件已被其他程序修改：" + a.string(),
                                                          "录音文件已被其他程序修改：" + c.string()}));
  EXPECT_EQ(p.Value("b.mode"), "0");
  EXPECT_EQ(p.Value("d.mode"), "0");
  EXPECT_EQ(p.Value("s.status.0").find("另存为成功"), std::string::npos) << p.Value("s.status.0");
}

// Every key the menus show does what the menu says, with real keys.
TEST(CurveFiguresGui, TheKeysTheMenusShowDoWhatTheySay) {
  ProgramFolder program("tarvex-figures-keys", LogOpenModeIni(false));
  OwnXServer server;  // its own keyboard and clipboard
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  // A double click on the second event marks it. Two double clicks at one point within twice
  // the toolkit's double-click time are a triple click to it, which marks nothing: each double
  // click lands away from the one before.
  auto mark = [](const char* x) {
    return std::string("input dclick ") + x + " 50%;waitcurve events=20-29-0,50-59-1;";
  };
  const std::string recognise = "key ctrl+r;waitcurve eventslot=0;";
  TarvexProcess p(TestInstance("figures-keys"),
                  "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;waitgrid LAFi-1 透明度;"
                  "viewmenu m 300 200;input move 30% 50%;" +
                  recognise + mark("44%") + "key delete;waitcurve log.0=110|;key ctrl+z;waitcurve log.0=120|;curve z;" +
                  recognise + mark("46%") + "key ctrl+e;waitdialog 事件数据新值;waitactive;key esc;waitnomodal;"
                  "key delete;waitcurve log.0=110|;key ctrl+b;waitcurve log.0=120|;curve b;" +
                  recognise + "key shift+r;waitcurve eventslot=-1;curve r;key ctrl+c;" +
                  recognise + mark("44%") + "key delete;waitcurve log.0=110|;curve t;clipboard v;"
                  "key ctrl+n;waitframes 2;key ctrl+o;waitchooseractive;dump o;key esc;waitnomodal;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  // The menu shows these keys.
  const std::string items = p.Value("m.items");
  for (const char* shown : {"事件识别|Ctrl+R", "取消事件识别|Shift+R", "选中事件数据到指定值|Ctrl+E",
                            "删除选中事件数据|", "后退一步|Ctrl+Z", "返回到原始曲线|Ctrl+B", "复制图形|Ctrl+C"})
    EXPECT_NE(items.find(shown), std::string::npos) << shown << " in " << items;
  // Ctrl+Z took the deletion back; Ctrl+B went back to the original curve.
  EXPECT_EQ(std::atoll(p.Value("z.log.0").c_str()), 120);
  EXPECT_EQ(std::atoll(p.Value("b.log.0").c_str()), 120);
  // Shift+R took the recognised events off the curve.
  EXPECT_EQ(p.Value("r.eventslot"), "-1");
  EXPECT_EQ(std::atoll(p.Value("t.log.0").c_str()), 110);
  // Ctrl+C copied the view's picture.
  EXPECT_NE(p.Value("v.bitmap"), "<missing>");
  // Ctrl+N made a second window; Ctrl+O showed the file chooser.
  EXPECT_EQ(p.Value("o.frames"), "2");
  EXPECT_EQ(p.Value("o.filedialog"), "1");
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
}

// Ctrl+Z undoes what was typed in a text field that has the focus (the view-properties grid's
// field, then a dialog's), and the curve keeps its deletion; with the focus back in the curve
// view the same key takes the deletion back. A key of the frame's table that types a character (Shift+R)
// types it into the field and leaves the recognised events on the curve.
TEST(CurveFiguresGui, CtrlZUndoesTheFocusedFieldsTextAndElseTheCurvesEdit) {
  ProgramFolder program("tarvex-figures-undo", LogOpenModeIni(false));
  OwnXServer server;  // its own keyboard focus
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  TarvexProcess p(TestInstance("figures-undo"),
                  "waitfile $DIR/ready;msg 7002 -1 $DIR/log/0001.log;waitcurvemode 2;waitgrid LAFi-1 透明度;"
                  "input move 30% 50%;key ctrl+r;waitcurve eventslot=0;input dclick 44% 50%;"
                  "waitcurve events=20-29-0,50-59-1;key delete;waitcurve log.0=110|;"
                  "gridfocus LAFi-1 透明度;waitfocustext 100;key delete;waitfocustext;focustext d;"
                  "key ctrl+z;focustext z;key shift+r;focustext r;key ctrl+z;focustext y;curve f;"
                  "input click 80% 50%;key ctrl+z;waitcurve log.0=120|;curve v;"
                  "key ctrl+r;waitcurve eventslot=0;input dclick 46% 50%;waitcurve events=20-29-0,50-59-1;"
                  "key ctrl+e;waitdialog 事件数据新值;waitactive;focus 1003;focustext e0;key text 12;focustext e1;"
                  "key ctrl+z;focustext e2;key esc;waitnomodal;curve w;exit",
                  {}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", server.Display()}}, program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  std::ofstream(p.Dir() / "ready") << "1";
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  // The field's whole text after each key.
  EXPECT_EQ(p.Value("d.focustext"), "");
  EXPECT_EQ(p.Value("z.focustext"), "100");
  EXPECT_EQ(p.Value("r.focustext"), "100R");
  EXPECT_EQ(p.Value("y.focustext"), "100");
  // The curve kept its deletion and its recognised events while the field had the keys.
  EXPECT_EQ(std::atoll(p.Value("f.log.0").c_str()), 110);
  EXPECT_EQ(p.Value("f.eventslot"), "0");
  EXPECT_EQ(std::atoll(p.Value("v.log.0").c_str()), 120);
  // In a dialog's field the same: the characters typed over its selected text go at once, and
  // the text they replaced comes back.
  EXPECT_EQ(p.Value("e0.focustext"), "20");
  EXPECT_EQ(p.Value("e1.focustext"), "12");
  EXPECT_EQ(p.Value("e2.focustext"), "20");
  EXPECT_EQ(std::atoll(p.Value("w.log.0").c_str()), 120);
  EXPECT_EQ(p.Values("msgbox"), std::vector<std::string>{});
}

