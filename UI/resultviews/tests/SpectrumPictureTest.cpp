// The spectrum view's state without its window: receiving results, units, zoom, the menu, the
// colour settings, the clipboard text and the pictures of the three kinds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "platform/os/Profile.h"
#include "resultviews/SpectrumPicture.h"

namespace fs = std::filesystem;
namespace cv = tarvex::canvas;
using spectrum::SpectrumState;

namespace {

// A kind-1 result of n kept bands out of n + 2 labels: band j (lowest first) labelled "Bj",
// its equivalent level 40 + j, maximum 50 + j, minimum 30 + j.
OctResult Spectrum(int n, float minimumBase = 30.0f) {
  OctResult r;
  r.kind = 1;
  r.fraction = 3;
  r.fileName = "rec01.wav";
  r.startSeconds = 1709604065;  // 2024-03-05 10:01:05 in Asia/Shanghai
  r.startFraction = 0.12f;
  r.endSeconds = r.startSeconds + 30;
  r.endFraction = 0.12f;
  r.bandNames = {"L0", "L1"};
  for (int j = 0; j < n; ++j) r.bandNames.push_back("B" + std::to_string(j));
  for (int i = 0; i < n; ++i) {  // highest band first
    const int j = n - 1 - i;
    r.levels.push_back(40.0f + j);
    r.maxima.push_back(50.0f + j);
    r.minima.push_back(minimumBase + j);
  }
  return r;
}

OctResult History(std::vector<float> levels) {
  OctResult r;
  r.kind = 2;
  r.fraction = 3;
  r.centreName = "1000";
  r.intervalMs = 100;
  r.startSeconds = 1709604065;
  r.levels = std::move(levels);
  return r;
}

struct Ini {
  fs::path path = fs::temp_directory_path() / ("tarvex-spectrum-" + std::to_string(::getpid()) + ".ini");
  ~Ini() { fs::remove(path); }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    out.push_back(text.substr(at, end - at));
  return out;
}

int CountIf(const cv::Canvas& c, const cv::Rect& r, bool (*test)(cv::Argb)) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += test(c.GetPixel(x, y));
  return n;
}

}  // namespace

TEST(SpectrumState, ReceivingSetsTitleUnitCursorAndKind) {
  Ini ini;
  SpectrumState s;
  ASSERT_TRUE(s.Receive(Spectrum(10), ini.path));
  EXPECT_EQ(s.Title(), "rec01.wav-1/3OCT-10:01:05");
  EXPECT_EQ(s.m_result.showDb, 1);
  EXPECT_EQ(s.m_result.cursorBand, 4);
  EXPECT_EQ(s.m_backgroundColor, 0xFA000000u);

  // A time history outside -200..200 dB is refused and leaves an empty view.
  SpectrumState t;
  EXPECT_FALSE(t.Receive(History({250.0f, 260.0f}), ini.path));
  EXPECT_EQ(t.m_result.kind, 0);
  EXPECT_TRUE(t.MenuCommands().empty());
  SpectrumState u;
  ASSERT_TRUE(u.Receive(History({61.2f, 70.4f}), ini.path));
  EXPECT_EQ(u.m_yMax, 76);
  EXPECT_EQ(u.m_yMin, 56);
}

TEST(SpectrumState, MenuCommandsByKindAndSelection) {
  Ini ini;
  struct Case {
    OctResult result;
    bool select;
    std::vector<int> commands;
  };
  OctResult fall;
  fall.kind = 3;
  const Case cases[] = {
      {Spectrum(5), false, {5070, 5071, 5042, 5043}},
      {History({60, 61, 62}), false, {5070, 5071}},
      {History({60, 61, 62}), true, {5070, 5071, 5042}},
      {fall, false, {5070, 5071}},
  };
  for (const Case& c : cases) {
    SpectrumState s;
    s.Receive(c.result, ini.path);
    if (c.select) {
      s.m_selStart = 0.2f;
      s.m_selEnd = 0.4f;
    }
    EXPECT_EQ(s.MenuCommands(), c.commands) << c.result.kind;
  }
}

TEST(SpectrumState, UnitToggleAndCopiedData) {
  Ini ini;
  SpectrumState s;
  ASSERT_TRUE(s.Receive(Spectrum(150), ini.path));
  // 150 kept bands are two chunks of four lines, lowest band first.
  std::vector<std::string> lines = Lines(s.CopyText());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].rfind("\tB0Hz\tB1Hz\t", 0), 0u);
  EXPECT_EQ(lines[4].rfind("\tB100Hz\t", 0), 0u);
  EXPECT_EQ(lines[1].rfind("等效值\t40.0dB\t41.0dB\t", 0), 0u);
  EXPECT_EQ(lines[2].rfind("最大值\t50.0dB\t", 0), 0u);
  EXPECT_EQ(lines[3].rfind("最小值\t30.0dB\t", 0), 0u);
  EXPECT_EQ(lines[5].rfind("等效值\t140.0dB\t", 0), 0u);

  // In pressure mode the cells show the pressure in Pa; twice toggled gives the levels back.
  s.ToggleUnit();
  EXPECT_EQ(s.m_result.showDb, 0);
  lines = Lines(s.CopyText());
  // 40 dB is 10^((40 - 93.98) / 20) Pa = 0.00200 Pa.
  EXPECT_EQ(lines[1].rfind("等效值\t0.002Pa\t", 0), 0u) << lines[1].substr(0, 40);
  s.ToggleUnit();
  for (std::size_t i = 0; i < s.m_result.levels.size(); ++i)
    EXPECT_NEAR(s.m_result.levels[i], 40.0f + (149 - i), 1e-3);

  // A double click in the value-axis strip toggles; elsewhere it does not.
  EXPECT_TRUE(s.DoubleClick(780, 300, 800, 600));
  EXPECT_EQ(s.m_result.showDb, 0);
  EXPECT_FALSE(s.DoubleClick(300, 300, 800, 600));
}

TEST(SpectrumState, TimeHistoryAndWaterfallText) {
  Ini ini;
  SpectrumState s;
  ASSERT_TRUE(s.Receive(History({60.0f, 61.5f, 62.25f}), ini.path));
  const std::string text = s.CopyText();
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "当前中心频率:1000Hz\t\t\t开始时间:2024-03-05 10:01:05\t\t\t\t采样间隔:100ms\t\t\n");
  EXPECT_NE(text.find(" 10:01:05.000\t 10:01:05.100\t 10:01:05.200\t\r\n60.0dB\t61.5dB\t62.2dB\t\r\n"),
            std::string::npos);

  OctResult fall;
  fall.kind = 3;
  fall.fraction = 3;
  fall.intervalMs = 100;
  fall.startSeconds = 1709604065;
  fall.bandNames = {"10", "20", "40"};
  fall.rows = {{70.0f, 60.0f}, {71.0f, -3.0f}};
  fall.rowCount = 2;
  fall.rowWidth = 2;
  SpectrumState w;
  ASSERT_TRUE(w.Receive(fall, ini.path));
  w.Draw(640, 400);  // a row value below 0 dB is drawn, and then copied, as 0
  EXPECT_EQ(w.CopyText(),
            "开始时间: 10:01:05.000\t\t\t\t采样间隔:100ms\t\t1/3OCT瀑布图\r\n20\t40\t\r\n60.0dB\t70.0dB\t\r\n\r\n"
            "开始时间: 10:01:05.100\t\t\t\t采样间隔:100ms\t\t1/3OCT瀑布图\r\n20\t40\t\r\n0.0dB\t71.0dB\t\r\n\r\n");
}

TEST(SpectrumState, ColoursAreKeptPerKind) {
  Ini ini;
  SpectrumState s;
  s.Receive(Spectrum(5), ini.path);
  s.m_valueColor = 0xFF123456u;
  s.WriteColours(ini.path);
  SpectrumState t;
  t.Receive(History({60, 61}), ini.path);
  t.m_valueColor = 0xFF654321u;
  t.WriteColours(ini.path);
  OctResult fall;
  fall.kind = 3;
  SpectrumState w;
  w.Receive(fall, ini.path);
  w.WriteColours(ini.path);  // a waterfall writes nothing

  EXPECT_EQ(tarvex::os::GetProfileText(spectrum::kSpectrumSection, "Equivalent Value Color(等效值颜色)", "", ini.path),
            std::to_string(0xFF123456u));
  EXPECT_EQ(tarvex::os::GetProfileText(spectrum::kTimeDomainSection, "Curve Color(曲线颜色)", "", ini.path),
            std::to_string(0xFF654321u));
  EXPECT_EQ(tarvex::os::GetProfileText(spectrum::kSpectrumSection, "Background Color(背景颜色)", "", ini.path),
            "4194304000");
  EXPECT_EQ(tarvex::os::GetProfileSectionNames(ini.path).size(), 2u);
  SpectrumState again;
  again.Receive(Spectrum(5), ini.path);
  EXPECT_EQ(again.m_valueColor, 0xFF123456u);
}

TEST(SpectrumState, ZoomSelectionAndWheel) {
  Ini ini;
  SpectrumState s;
  ASSERT_TRUE(s.Receive(History(std::vector<float>(200, 60.0f)), ini.path));
  // A drag in the plot selects; zoom to the selection narrows the window to it.
  s.LeftDown(200, 200, 800, 600);
  s.MouseMove(400, 200, true, 800, 600);
  s.LeftUp();
  EXPECT_LT(s.m_selStart, s.m_selEnd);
  s.ZoomToSelection(800);
  EXPECT_EQ(s.m_zoomWidth, 745);
  EXPECT_GT(s.m_cutLeft, 0.0f);
  EXPECT_GT(s.m_cutRight, 0.0f);
  int first = 0, count = 0;
  s.VisibleRange(200, 745, first, count);
  EXPECT_NEAR(first, 200 * (200 - 7) / 745, 2);
  EXPECT_NEAR(count, 200 * 200 / 745, 2);
  EXPECT_TRUE(s.ResetZoom());
  EXPECT_EQ(s.m_zoomWidth, 0);

  // Wheel in with fewer than 8 entries left moves the window right by its width.
  SpectrumState few;
  ASSERT_TRUE(few.Receive(Spectrum(6), ini.path));
  few.m_zoomWidth = 733;
  few.m_cutLeft = 0.0f;
  few.m_cutRight = 366.0f;
  few.Wheel(200, 120, 800, 600);
  EXPECT_GT(few.m_cutLeft, 0.0f);
  EXPECT_NEAR(few.m_cutLeft + few.m_cutRight, 366.0f, 1.0f);
}

TEST(SpectrumPicture, BarsAxesAndValueTable) {
  Ini ini;
  SpectrumState s;
  // The lowest minimum 42.7 dB gives a range from 37, whose axis base rounds to 35.
  ASSERT_TRUE(s.Receive(Spectrum(20, 42.7f), ini.path));
  std::vector<std::pair<int, std::string>> status;
  cv::Canvas wide = s.Draw(800, 600, [&](int p, const std::string& t) { status.emplace_back(p, t); });
  EXPECT_EQ(s.m_axisBase, 35);
  ASSERT_EQ(status.size(), 4u);
  EXPECT_EQ(status[0].second, "当前中心频率:B4Hz");
  EXPECT_EQ(status[1].second, "等效值:44.0dB");
  // Bars: the maxima's green inside the dark data area; the cursor band's bars are opaque.
  const cv::Rect data{18, 56, 800 - 45, 600 - 50 - 42};
  const int green = CountIf(wide, data, [](cv::Argb c) { return cv::GreenOf(c) > 100 && cv::RedOf(c) < 90; });
  EXPECT_GT(green, 500);
  EXPECT_GT(CountIf(wide, data, [](cv::Argb c) { return c == 0xFF009600u; }), 20) << "the cursor band's bar";
  // A narrow window has no value table: the plot reaches 50 pixels further down.
  cv::Canvas narrow = s.Draw(500, 600);
  const cv::Rect low{18, 600 - 92, 500 - 45, 600 - 44};
  EXPECT_GT(CountIf(narrow, low, [](cv::Argb c) { return cv::GreenOf(c) > 100 && cv::RedOf(c) < 90; }), 50);

  SpectrumState z;
  ASSERT_TRUE(z.Receive(Spectrum(20, 3.2f), ini.path));
  z.Draw(800, 600);
  EXPECT_EQ(z.m_axisBase, 0) << "a lowest minimum of 3.2 dB starts the range at 0";
}

TEST(SpectrumPicture, TimeHistoryAndWaterfallDraw) {
  Ini ini;
  auto curve = [](cv::Argb c) { return cv::RedOf(c) > 200 && cv::GreenOf(c) > 120 && cv::GreenOf(c) < 180; };
  for (int n : {30, 3000}) {  // points joined by lines; more entries than columns: min-max lines
    std::vector<float> levels;
    for (int i = 0; i < n; ++i) levels.push_back(60.0f + 10.0f * std::sin(i * 0.1f));
    SpectrumState s;
    ASSERT_TRUE(s.Receive(History(levels), ini.path));
    cv::Canvas c = s.Draw(800, 500);
    EXPECT_GT(CountIf(c, cv::Rect{8, 56, 752, 458}, curve), 200) << n;
  }
  // A waterfall of a single row draws its line at the front.
  OctResult fall;
  fall.kind = 3;
  fall.bandNames = {"20", "40", "80"};
  fall.rows = {{60.0f, 70.0f, 80.0f}};
  fall.rowCount = 1;
  fall.rowWidth = 3;
  fall.intervalMs = 100;
  SpectrumState w;
  ASSERT_TRUE(w.Receive(fall, ini.path));
  w.ResetWaterfall(640, 400);
  cv::Canvas c = w.Draw(640, 400);
  EXPECT_GT(CountIf(c, c.Bounds(), [](cv::Argb p) { return p == 0xFFF09E9Fu; }), 50);
  // The read-out over the plot stays until the next resize.
  w.WaterfallReadout(100, 300);
  EXPECT_TRUE(w.m_readoutImage.has_value());
  w.WaterfallReadout(5, 5);
  EXPECT_TRUE(w.m_readoutImage.has_value());
  w.ResetWaterfall(640, 400);
  EXPECT_FALSE(w.m_readoutImage.has_value());
}
