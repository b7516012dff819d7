// Every kind of row of the view-properties grid clicked with the real mouse (through the X server
// of the test's own), in every view that fills the grid: a log's curve view with its recording,
// a recording's, the document's data, and the result views a recording's stretch opens (its
// 1/3-octave spectrum and time domain). After each click the row is selected with its editor
// open, and once the program is quiet its main loop answers every ping within 100 ms. (A row
// whose editor has a button, a colour's, once made the window size itself again without end:
// the host's watchdog ends such a hang after 2 s with the UI thread's stack.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LoaderTestFiles.h"
#include "OwnXServer.h"
#include "ProgramFolder.h"
#include "TarvexProcess.h"

namespace fs = std::filesystem;

namespace {

// A row to click and the editor it opens: "text+button" (a colour), "choice", "text" (a number,
// a decimal number, a text), or "none" (a category, which opens none).
struct Row {
  std::string caption;
  std::string editor;
};

// The longest time (ms) the program may hold its main loop away from a ping once it is quiet.
constexpr double kAnswerMs = 100.0;

// The script that clicks each row in turn: each click, once the program has settled after it,
// is followed by pings over one more settle (the program quiet) and a dump of the grid, as
// TAG<i>.ping* and TAG<i>g.*. An open choice list is closed before the next row's click.
std::string ClickEach(const std::string& tag, const std::vector<Row>& rows) {
  std::string script;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string label = tag + std::to_string(i);
    script += "gridclick " + rows[i].caption + ";pingstart 5;settle;pingstop " + label + ";grid " + label + "g;";
    if (rows[i].editor == "choice") script += "gridlistclose;";
  }
  return script;
}

// Each click of ClickEach answered: the row selected, its editor open on the screen, and the
// main loop quiet.
void ExpectEachAnswered(const TarvexProcess& p, const std::string& tag, const std::vector<Row>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string label = tag + std::to_string(i);
    const Row& row = rows[i];
    SCOPED_TRACE(label + ": " + row.caption);
    const std::string held = p.Value(label + ".pingheld");
    ASSERT_NE(held, "<missing>") << p.Dump();
    EXPECT_LT(std::atof(held.c_str()), kAnswerMs) << "the main loop held away once quiet";
    EXPECT_GT(std::atoi(p.Value(label + ".pings").c_str()), 1);
    bool selected = false;
    for (const std::string& item : p.Values(label + "g.item"))
      selected = selected || (item.rfind(row.caption + "=", 0) == 0 && item.find("|selected") != std::string::npos);
    EXPECT_TRUE(selected) << "the row is not selected\n" << p.Dump();
    if (row.editor == "none")
      EXPECT_EQ(p.Value(label + "g.editor"), "none");
    else
      EXPECT_EQ(p.Value(label + "g.editor"), row.caption + "|" + row.editor + "|shown");
  }
}

// A 16-bit stereo recording of one second at 8 kHz: a 50 Hz sine.
void WriteWav(const fs::path& path) {
  loadertest::WavSpec w;
  w.channels = 2;
  w.sampleRate = 8000;
  w.fact = loadertest::FactWithStart("2024-03-05 10:00:30", 40);
  for (int i = 0; i < 8000; ++i) {
    const auto v = std::int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 50.0 * i / 8000.0)));
    loadertest::Put16(w.data, std::uint16_t(v));
    loadertest::Put16(w.data, std::uint16_t(v / 2));
  }
  loadertest::WriteBytes(path, loadertest::WavBytes(w));
}

std::map<std::string, std::string> Env(const OwnXServer& x) {
  return {{"TARVEX_TEST_MESSAGE_BOX", "ok"}, {"DISPLAY", x.Display()}};
}

}  // namespace

// A log with its recording: the display mode (a choice of options), a curve's colour and
// transparency, the recording's choice with its offset under it, the analysis' levels and
// thresholds, and a category.
TEST(GridClickGui, EveryKindOfRowOfALogsCurveViewAnswersARealClick) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  ProgramFolder program("tarvex-gridclick-log", LogOpenModeIni(true));
  const std::vector<Row> rows = {
      {"显示模式", "choice"},  {"LAFi-1 颜色", "text+button"}, {"LAFi-1 透明度", "text"},
      {"wav曲线", "choice"},   {"wav偏移(ms)", "text"},        {"LASi-1 颜色", "text+button"},
      {"门限声级(dB)", "choice"}, {"限制声级(dB)", "text"},    {"log曲线设置", "none"},
      {"时间计权选择", "choice"},
  };
  TarvexProcess p(TestInstance("gridclick-log"),
                  "msg 7002 -1 $DIR/log/0001.log;waitgrid wav偏移(ms);settle;" + ClickEach("l", rows) + "exit", {},
                  Env(x), program.Exe());
  loadertest::WriteSawLog(p.Dir() / "log");
  WriteWav(p.Dir() / "log" / "in.wav");
  // The log's start is 1709604000 in the tests' time zone; the recording ends 31 s later.
  loadertest::SetModified(p.Dir() / "log" / "in.wav", 1709604000 + 31);
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ExpectEachAnswered(p, "l", rows);
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

// A recording, then the 1/3-octave spectrum and time domain of a stretch of it, each in a view
// of its own that fills the grid: their colours and their yes/no choices.
TEST(GridClickGui, EveryKindOfRowOfARecordingAndItsResultViewsAnswersARealClick) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  ProgramFolder program("tarvex-gridclick-wav", LogOpenModeIni(false));
  const std::vector<Row> recording = {
      {"采样间隔(ms)", "text"}, {"分析通道选择", "choice"}, {"左通道灵敏度", "text"},
      {"OCT选取", "choice"},    {"通道设置", "none"},
  };
  const std::vector<Row> spectrum = {
      {"背景颜色", "text+button"}, {"显示等效值图形", "choice"}, {"字体颜色", "text+button"},
      {"显示最小值图形", "choice"}, {"界面颜色设置", "none"},
  };
  const std::vector<Row> timeDomain = {{"背景颜色", "text+button"}, {"曲线颜色", "text+button"}};
  const std::string select = "mouse down 20% 30%;mouse drag 70% 30%;mouse up 70% 30%;";
  TarvexProcess p(TestInstance("gridclick-wav"),
                  "msg 7001 -1 $DIR/rec.wav;waitgrid 采样间隔(ms);settle;" + ClickEach("w", recording) +
                      // 1/3OCT频谱分析 of a stretch.
                      select + "cmd 5079;waitframes 2;settle;spectrum s;waitgrid 显示等效值图形;settle;grid sg;" +
                      ClickEach("s", spectrum) +
                      // 1/3OCT时域图 of the same stretch: its colours under a category shown
                      // collapsed.
                      "frame 0;settle;" + select + "cmd 5084;waitframes 3;settle;spectrum t;waitgrid 界面颜色设置;"
                      "settle;gridexpand 界面颜色设置;settle;" + ClickEach("t", timeDomain) + "exit",
                  {}, Env(x), program.Exe());
  WriteWav(p.Dir() / "rec.wav");
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ExpectEachAnswered(p, "w", recording);
  ASSERT_EQ(p.Value("s.view"), "1") << p.Dump();
  EXPECT_EQ(p.Value("s.kind"), "1");
  EXPECT_EQ(p.Value("sg.view"), "SpectrumView");
  ExpectEachAnswered(p, "s", spectrum);
  ASSERT_EQ(p.Value("t.view"), "1") << p.Dump();
  EXPECT_EQ(p.Value("t.kind"), "2");
  ExpectEachAnswered(p, "t", timeDomain);
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}

// The document's data: its texts, numbers, a decimal number (inside a category that opens
// collapsed), its band choice, its colours and a category. (Its calculation standard is a choice
// under a category of the same caption, which a click by caption cannot tell apart.)
TEST(GridClickGui, EveryKindOfRowOfTheDocumentsDataAnswersARealClick) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  ProgramFolder program("tarvex-gridclick-doc", LogOpenModeIni(false));
  std::string levels = "LAF";
  for (int i = 0; i < 60; ++i) levels += (i >= 20 && i < 32) ? "|80" : "|60";
  const std::vector<Row> rows = {
      {"开始日期", "text"},       {"积分时间(s)", "text"},
      {"页面底色", "text+button"}, {"曲线颜色", "text+button"},   {"频率点选择", "choice"},
      {"放大倍数", "text"},        {"时间长度", "text"},           {"白天环境噪声(dB)", "text"},
      {"视图属性", "none"},
  };
  TarvexProcess p(TestInstance("gridclick-doc"),
                  "msg 7008 -1 data;samples 21 " + levels + ";docextremes;update;waitgrid 白天环境噪声(dB);settle;"
                  "gridexpand 事件设置;settle;" + ClickEach("d", rows) + "exit",
                  {}, Env(x), program.Exe());
  ASSERT_EQ(p.Wait(), 0) << p.Dump();
  ExpectEachAnswered(p, "d", rows);
  EXPECT_EQ(p.Value("msgbox"), "<missing>");
}
