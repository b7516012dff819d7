// The spectrum view's state without its window: receiving results, units, zoom, the menu, the
// colour settings, the clipboard text and the pictures of the three kinds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/os/Profile.h"
#include "resultviews/SpectrumPicture.h"
#include "resultviews/WaterfallWorker.h"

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
  r.entryTimes = OctEntryTimes::Even(r.startSeconds, 0.0, 0.1);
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
  EXPECT_EQ(s.Result().showDb, 1);
  EXPECT_EQ(s.Result().cursorBand, 4);
  EXPECT_EQ(s.GetLook().background, 0xFA000000u);

  // A time history outside -200..200 dB is refused and leaves an empty view.
  SpectrumState t;
  EXPECT_FALSE(t.Receive(History({250.0f, 260.0f}), ini.path));
  EXPECT_EQ(t.Result().kind, 0);
  EXPECT_TRUE(t.MenuCommands().empty());
  SpectrumState u;
  ASSERT_TRUE(u.Receive(History({61.2f, 70.4f}), ini.path));
  EXPECT_EQ(u.YMax(), 76);
  EXPECT_EQ(u.YMin(), 56);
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
      s.Select(0.2f, 0.4f);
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
  EXPECT_EQ(s.Result().showDb, 0);
  lines = Lines(s.CopyText());
  // 40 dB is 10^((40 - 93.98) / 20) Pa = 0.00200 Pa.
  EXPECT_EQ(lines[1].rfind("等效值\t0.002Pa\t", 0), 0u) << lines[1].substr(0, 40);
  s.ToggleUnit();
  for (std::size_t i = 0; i < s.Result().levels.size(); ++i)
    EXPECT_NEAR(s.Result().levels[i], 40.0f + (149 - i), 1e-3);

  // A double click in the value-axis strip toggles; elsewhere it does not.
  EXPECT_TRUE(s.DoubleClick(780, 300, 800, 600));
  EXPECT_EQ(s.Result().showDb, 0);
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
  fall.entryTimes = OctEntryTimes::Even(fall.startSeconds, 0.0, 0.1);
  fall.bandNames = {"10", "20", "40"};
  fall.rows = std::make_shared<const std::vector<float>>(std::vector<float>{70.0f, 60.0f, 71.0f, -3.0f});
  fall.rowCount = 2;
  fall.rowWidth = 2;
  SpectrumState w;
  ASSERT_TRUE(w.Receive(fall, ini.path));
  // A row value below 0 dB is copied as 0, as it is drawn.
  EXPECT_EQ(w.CopyText(),
            "开始时间: 10:01:05.000\t\t\t\t采样间隔:100ms\t\t1/3OCT瀑布图\r\n20\t40\t\r\n60.0dB\t70.0dB\t\r\n\r\n"
            "开始时间: 10:01:05.100\t\t\t\t采样间隔:100ms\t\t1/3OCT瀑布图\r\n20\t40\t\r\n0.0dB\t71.0dB\t\r\n\r\n");
}

TEST(SpectrumState, ColoursAreKeptPerKind) {
  Ini ini;
  SpectrumState s;
  s.Receive(Spectrum(5), ini.path);
  spectrum::SpectrumState::Look look = s.GetLook();
  look.value = 0xFF123456u;
  s.SetLook(look);
  s.WriteColours(ini.path);
  SpectrumState t;
  t.Receive(History({60, 61}), ini.path);
  spectrum::SpectrumState::Look other = t.GetLook();
  other.value = 0xFF654321u;
  t.SetLook(other);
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
  EXPECT_EQ(again.GetLook().value, 0xFF123456u);
}

TEST(SpectrumState, ZoomSelectionAndWheel) {
  Ini ini;
  SpectrumState s;
  ASSERT_TRUE(s.Receive(History(std::vector<float>(200, 60.0f)), ini.path));
  // A drag in the plot selects; zoom to the selection narrows the window to it.
  s.LeftDown(200, 200, 800, 600);
  s.MouseMove(400, 200, true, 800, 600);
  s.LeftUp();
  EXPECT_LT(s.SelStart(), s.SelEnd());
  s.ZoomToSelection(800);
  EXPECT_EQ(s.ZoomWidth(), 745);
  EXPECT_GT(s.CutLeft(), 0.0f);
  EXPECT_GT(s.CutRight(), 0.0f);
  int first = 0, count = 0;
  s.VisibleRange(200, 745, first, count);
  EXPECT_NEAR(first, 200 * (200 - 7) / 745, 2);
  EXPECT_NEAR(count, 200 * 200 / 745, 2);
  EXPECT_TRUE(s.ResetZoom());
  EXPECT_EQ(s.ZoomWidth(), 0);

  // Wheel in with fewer than 8 entries left moves the window right by its width.
  SpectrumState few;
  ASSERT_TRUE(few.Receive(Spectrum(6), ini.path));
  few.SetZoom(733, 0.0f, 366.0f);
  few.Wheel(200, 120, 800, 600);
  EXPECT_GT(few.CutLeft(), 0.0f);
  EXPECT_NEAR(few.CutLeft() + few.CutRight(), 366.0f, 1.0f);
}

TEST(SpectrumPicture, BarsAxesAndValueTable) {
  Ini ini;
  SpectrumState s;
  // The lowest minimum 42.7 dB gives a range from 37, whose axis base rounds to 35.
  ASSERT_TRUE(s.Receive(Spectrum(20, 42.7f), ini.path));
  std::vector<std::pair<int, std::string>> status;
  cv::Canvas wide = s.Draw(800, 600, [&](int p, const std::string& t) { status.emplace_back(p, t); });
  EXPECT_EQ(s.AxisBase(), 35);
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
  EXPECT_EQ(z.AxisBase(), 0) << "a lowest minimum of 3.2 dB starts the range at 0";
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
  fall.rows = std::make_shared<const std::vector<float>>(std::vector<float>{60.0f, 70.0f, 80.0f});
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
  EXPECT_TRUE(w.ReadoutPointer().has_value());
  w.WaterfallReadout(5, 5);
  EXPECT_TRUE(w.ReadoutPointer().has_value());
  w.ResetWaterfall(640, 400);
  EXPECT_FALSE(w.ReadoutPointer().has_value());
}

namespace {

// The 31 one-third-octave labels from 20 Hz to 20 kHz: the top five have five digits.
const std::vector<std::string> kThirdOctave = {
    "20",   "25",   "31.5", "40",   "50",   "63",   "80",    "100",   "125",   "160",  "200",
    "250",  "315",  "400",  "500",  "630",  "800",  "1000",  "1250",  "1600",  "2000", "2500",
    "3150", "4000", "5000", "6300", "8000", "10000", "12500", "16000", "20000"};

// A kind-1 result over those bands (highest first in the arrays, as the analyser fills them).
OctResult ThirdOctaveSpectrum() {
  OctResult r = Spectrum(31);
  r.bandNames = kThirdOctave;
  return r;
}

}  // namespace

TEST(SpectrumState, AButtonDownMarksTheBandWhoseBarsAreUnderThePointer) {
  Ini ini;
  struct Case {
    int bands, w, h;
    bool zoomed;
  };
  const Case cases[] = {{31, 800, 600, false}, {31, 500, 400, false}, {31, 1500, 700, false},
                        {6, 800, 600, false},  {120, 1200, 600, false}, {31, 800, 600, true}};
  for (const Case& c : cases) {
    SpectrumState s;
    ASSERT_TRUE(s.Receive(Spectrum(c.bands), ini.path));
    int first = 0, count = c.bands;
    if (c.zoomed) {  // the middle third of the bands
      s.SetZoom(c.w - 67, (c.w - 67) / 3.0f, (c.w - 67) / 3.0f);
      s.VisibleRange(c.bands, c.w, first, count);
      ASSERT_GT(first, 0);
    }
    // Bars stand at 18 + k * w / (count + 1), w the data width from 18 to R - 45; a bar is
    // 2I/3 to each side of its centre, I = 8w / (20 count + 20).
    const int width = c.w - 45 - 18;
    const int unit = std::max(1, 8 * width / (20 * count + 20));
    for (int k = 1; k <= count; ++k) {
      const int centre = 18 + k * width / (count + 1);
      for (int dx : {0, -(2 * unit) / 3 + 1, (2 * unit) / 3 - 1}) {
        s.LeftDown(centre + dx, c.h / 2, c.w, c.h);
        s.LeftUp();
        ASSERT_EQ(s.Result().cursorBand, first + k - 1)
            << c.bands << " bands, " << c.w << " wide, band " << k << " at " << centre + dx;
      }
    }
  }

  // The status bar names the band that was clicked: 160 Hz, not its neighbour.
  SpectrumState s;
  ASSERT_TRUE(s.Receive(ThirdOctaveSpectrum(), ini.path));
  const int width = 800 - 63;
  const int k160 = 10;  // 20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160
  s.LeftDown(18 + k160 * width / 32, 300, 800, 600);
  std::map<int, std::string> status;
  s.Draw(800, 600, [&](int p, const std::string& t) { status[p] = t; });
  EXPECT_EQ(status[1], "当前中心频率:160Hz");
  EXPECT_EQ(status[2], "等效值:49.0dB");  // band j (lowest first) has 40 + j
  EXPECT_EQ(status[3], "最大值:59.0dB");
  EXPECT_EQ(status[4], "最小值:39.0dB");
}

TEST(SpectrumPicture, BandLabelsStandWholeAndApart) {
  Ini ini;
  SpectrumState s;
  ASSERT_TRUE(s.Receive(ThirdOctaveSpectrum(), ini.path));
  const cv::Font font = cv::Font::Points("Times New Roman", 7);
  const int widest = cv::Canvas::MeasureText("20000Hz", font).width;
  ASSERT_GT(widest, 40) << "a five-digit label is wider than the narrowest label box";
  // The inked width of a five-digit label drawn whole.
  cv::Canvas alone(100, 30, 0xFF000000u);
  alone.DrawText("12500Hz", font, 0xFFFFFFFFu, cv::Point{10, 5});
  int inkLeft = 100, inkRight = -1;
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 30; ++y)
      if (cv::GreenOf(alone.GetPixel(x, y)) > 150) {
        inkLeft = std::min(inkLeft, x);
        inkRight = std::max(inkRight, x);
      }
  const int whole = inkRight - inkLeft + 1;
  for (int w : {500, 800, 1200}) {
    const int h = 500;
    const int s50 = w >= 600 ? 50 : 0;
    const cv::Canvas c = s.Draw(w, h);
    // The label line of the band axis (11 pixels under its top): light text on the dark axis
    // panel, in runs of columns.
    const cv::Rect labels{15 + 4, h - s50 - 39 + 11, w - 43 - 4, h - s50 - 39 + 24};
    std::vector<std::pair<int, int>> runs;  // first and last inked column
    int blank = 100;
    for (int x = labels.left; x < labels.right; ++x) {
      bool ink = false;
      for (int y = labels.top; y < labels.bottom && !ink; ++y) ink = cv::GreenOf(c.GetPixel(x, y)) > 150;
      if (!ink) {
        ++blank;
        continue;
      }
      if (blank >= 5 || runs.empty()) runs.push_back({x, x});  // letters stand closer
      runs.back().second = x;
      blank = 0;
    }
    ASSERT_GE(runs.size(), 4u) << w;
    int longest = 0;
    for (const auto& r : runs) {
      EXPECT_LE(r.second - r.first + 1, widest + 2) << w << ": labels run together at " << r.first;
      longest = std::max(longest, r.second - r.first + 1);
    }
    EXPECT_GE(longest, whole) << w << ": the five-digit labels are cut";
  }
}

TEST(SpectrumPicture, WaterfallRowsAreDrawnOnceAndTheReadOutGoesOverThem) {
  Ini ini;
  OctResult fall;
  fall.kind = 3;
  fall.fraction = 3;
  fall.intervalMs = 100;
  fall.startSeconds = 1709604065;
  fall.startFraction = 0.25f;
  fall.endSeconds = fall.startSeconds + 60;
  fall.entryTimes = OctEntryTimes::Even(fall.startSeconds, 0.25, 0.1);
  fall.bandNames = {"L0", "B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"};
  fall.rowWidth = 10;
  fall.rowCount = 600;
  std::vector<float> levels;
  for (int b = 0; b < fall.rowCount; ++b)
    for (int i = 0; i < fall.rowWidth; ++i) levels.push_back(30.0f + float((b + 3 * i) % 50));
  fall.rows = std::make_shared<const std::vector<float>>(std::move(levels));
  SpectrumState s;
  s.ResetWaterfall(800, 500);
  ASSERT_TRUE(s.Receive(fall, ini.path));
  // The view and the job its worker draws share the analysed rows: no row is copied.
  EXPECT_EQ(s.MakeWaterfallJob().rows.get(), fall.rows.get());
  const cv::Canvas plain = s.Draw(800, 500);
  EXPECT_EQ(s.WaterfallRenders(), 1);

  // The geometry of the picture: plot 20, 10, 755 x 450; row r shifted by (h r / (N - 1)) / 4
  // to the right and twice that up; band i at i * m, m = (755 - 10 - h / 4) / n.
  const int L = 20, T = 10, h = 450, Bt = T + h, N = 600, n = 10;
  const double m = (755.0 - 10 - h / 4) / n;
  auto pointAt = [&](int row, int band) {
    return cv::Point{static_cast<int>(band * m + L + (h * row / (N - 1)) / 4), Bt - (2 * h * row / (N - 1)) / 4};
  };
  struct Case {
    int row, band;
    const char* time;
  };
  const Case cases[] = {{0, 0, "时间:10:01:05.250  L"}, {299, 4, "时间:10:01:35.150  L"}, {599, 9, "时间:10:02:05.150  L"}};
  for (const Case& c : cases) {
    const cv::Point p = pointAt(c.row, c.band);
    ASSERT_TRUE(s.WaterfallReadout(p.x, p.y));
    const std::optional<spectrum::WaterfallReading> reading = s.ReadWaterfall(p);
    ASSERT_TRUE(reading.has_value()) << c.row;
    EXPECT_EQ(reading->row, c.row);
    EXPECT_EQ(reading->band, c.band);
    EXPECT_EQ(reading->time, c.time);
    EXPECT_EQ(reading->label, "B" + std::to_string(9 - c.band)) << "the highest band at the left";
    char value[32];
    std::snprintf(value, sizeof value, "= %3.1fdB", fall.Row(c.row)[std::size_t(c.band)]);
    EXPECT_EQ(reading->value, value);
    // The read-out's guide lines stand over the kept picture.
    const cv::Canvas shown = s.Draw(800, 500);
    EXPECT_GT(CountIf(shown, shown.Bounds(), [](cv::Argb c) { return c == 0xFFBDCD9Fu; }), 100);
    EXPECT_EQ(CountIf(plain, plain.Bounds(), [](cv::Argb c) { return c == 0xFFBDCD9Fu; }), 0);
  }
  EXPECT_EQ(s.WaterfallRenders(), 1) << "a mouse move draws no rows";

  // The pointer leaves the plot: the last read-out stays. A double click drops it and keeps
  // the picture; a new size draws the rows anew.
  EXPECT_FALSE(s.WaterfallReadout(5, 5));
  EXPECT_TRUE(s.ReadoutPointer().has_value());
  s.DoubleClick(300, 200, 800, 500);
  EXPECT_FALSE(s.ReadoutPointer().has_value());
  const cv::Canvas again = s.Draw(800, 500);
  EXPECT_EQ(s.WaterfallRenders(), 1);
  EXPECT_EQ(CountIf(again, again.Bounds(), [](cv::Argb c) { return c == 0xFFBDCD9Fu; }), 0);
  s.ResetWaterfall(900, 500);
  s.Draw(900, 500);
  EXPECT_EQ(s.WaterfallRenders(), 2);
  s.Receive(fall, ini.path);
  s.Draw(900, 500);
  EXPECT_EQ(s.WaterfallRenders(), 3) << "new data, a new picture";
}

namespace {

// A waterfall result of `rows` rows over `bands` bands, with a tall peak in every 97th row
// (rows behind others, which only their peak shows).
OctResult PeakedWaterfall(int rows, int bands) {
  OctResult r;
  r.kind = 3;
  r.fraction = 3;
  r.intervalMs = 100;
  r.startSeconds = 1709604065;
  r.endSeconds = r.startSeconds + rows / 10;
  r.entryTimes = OctEntryTimes::Even(r.startSeconds, 0.0, 0.1);
  r.fileName = "rec01.wav";
  for (int i = 0; i < bands; ++i) r.bandNames.push_back("B" + std::to_string(i));
  r.rowWidth = bands;
  r.rowCount = rows;
  std::vector<float> levels;
  for (int b = 0; b < rows; ++b)
    for (int i = 0; i < bands; ++i) {
      float v = 55.0f + 15.0f * std::sin(b * 0.05f + i * 0.4f) + float((b * 7 + i) % 5);
      if (b % 97 == 0 && i == b % bands) v += 35.0f;
      if (b % 13 == 0 && i == 0) v = -3.0f;  // set to 0
      levels.push_back(v);
    }
  r.rows = std::make_shared<const std::vector<float>>(std::move(levels));
  r.levels.assign(std::size_t(rows), 0.0f);
  return r;
}

// How far a pixel has gone from white towards the waterfall's line colour (0..1).
double LineInk(cv::Argb p) {
  const double green = (255.0 - cv::GreenOf(p)) / (255.0 - 0x9E);
  const double blue = (255.0 - cv::BlueOf(p)) / (255.0 - 0x9F);
  return std::clamp(std::min(green, blue), 0.0, 1.0);
}

}  // namespace

// The waterfall's rows found pixel by pixel against every row stroked and filled: each pixel
// that the stroked rows ink at least half has a pixel of the fast drawing next to it (no row
// or band a user could see goes missing), and each pixel of the fast drawing lies next to a
// pixel the stroked rows ink (nothing hidden shows). The fast lines are not smoothed: a pixel
// the stroked lines cover partly is either drawn whole or left white, so the tolerance is
// one pixel either way. The dense cases hold rows whose area over the first band ends above
// the rows in front of them (the pixels between are not hidden).
TEST(SpectrumPicture, WaterfallRowsMatchEveryRowStroked) {
  struct Case {
    int rows, bands, w, h;
  };
  for (const Case& c : {Case{40, 31, 640, 400}, Case{1200, 31, 640, 400}, Case{6000, 12, 900, 500},
                        Case{6000, 31, 640, 400}, Case{36000, 31, 900, 500}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows over " + std::to_string(c.h) + " pixels");
    SpectrumState s;
    s.ResetWaterfall(c.w, c.h);
    ASSERT_TRUE(s.Receive(PeakedWaterfall(c.rows, c.bands), "/nonexistent/init.ini"));
    s.ResetWaterfall(c.w, c.h);
    const spectrum::WaterfallLayout g = s.Waterfall();
    const int pixelsPer10dB = (g.backFloor - g.top) / 12;
    const std::vector<float>& rows = *s.Result().rows;
    cv::Canvas stroked(c.w, c.h, 0xFFFFFFFFu), fast(c.w, c.h, 0xFFFFFFFFu);
    spectrum::StrokeWaterfallRows(stroked, g, rows, 0, pixelsPer10dB);
    spectrum::RasterWaterfallRows(fast, g, rows, 0, pixelsPer10dB);
    auto near = [&](const cv::Canvas& img, int x, int y, double ink) {
      for (int v = std::max(0, y - 1); v <= std::min(c.h - 1, y + 1); ++v)
        for (int u = std::max(0, x - 1); u <= std::min(c.w - 1, x + 1); ++u)
          if (LineInk(img.GetPixel(u, v)) >= ink) return true;
      return false;
    };
    int strokedInk = 0, missing = 0, extra = 0;
    std::string firstMissing, firstExtra;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        if (LineInk(stroked.GetPixel(x, y)) >= 0.5) {
          ++strokedInk;
          if (!near(fast, x, y, 0.99) && missing++ == 0) firstMissing = std::to_string(x) + "," + std::to_string(y);
        }
        if (LineInk(fast.GetPixel(x, y)) > 0.0 && !near(stroked, x, y, 0.2) && extra++ == 0)
          firstExtra = std::to_string(x) + "," + std::to_string(y);
      }
    EXPECT_GT(strokedInk, 1000);
    // Rows closer than a pixel (6000 and 36000 rows over some 200 pixels of depth) included.
    EXPECT_EQ(missing, 0) << "first at " << firstMissing << " of " << strokedInk;
    EXPECT_EQ(extra, 0) << "first at " << firstExtra;
  }
}

// The waterfall drawn by the worker is the picture drawn on the spot, pixel for pixel; a job
// handed over while another is drawn replaces it, and only the newest picture comes back.
TEST(WaterfallWorker, DrawsTheNewestJobAsTheStateWouldAndDropsTheOnesItReplaced) {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::pair<std::uint64_t, cv::Canvas>> drawn;
  spectrum::WaterfallWorker worker([&](std::uint64_t generation, cv::Canvas picture) {
    std::lock_guard<std::mutex> lock(mutex);
    drawn.emplace_back(generation, std::move(picture));
    wake.notify_all();
  });
  // A long recording at one size, then at another before the first is done.
  SpectrumState s;
  s.ResetWaterfall(1200, 700);
  ASSERT_TRUE(s.Receive(PeakedWaterfall(36000, 31), "/nonexistent/init.ini"));
  const spectrum::WaterfallJob stale = s.MakeWaterfallJob();
  worker.Draw(stale);
  s.ResetWaterfall(900, 500);
  const spectrum::WaterfallJob current = s.MakeWaterfallJob();
  ASSERT_NE(stale.generation, current.generation);
  worker.Draw(current);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(wake.wait_for(lock, std::chrono::seconds(120), [&] { return !drawn.empty(); }))
        << "no picture came back";
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].first, current.generation) << "the replaced job's picture came back";
  }
  EXPECT_FALSE(s.TakeWaterfallImage(stale.generation, drawn[0].second.Clone())) << "a stale picture is kept";
  EXPECT_EQ(s.WaterfallRenders(), 0);
  ASSERT_TRUE(s.TakeWaterfallImage(current.generation, drawn[0].second.Clone()));
  EXPECT_EQ(s.WaterfallRenders(), 1);
  const cv::Canvas shown = s.Draw(900, 500);
  EXPECT_EQ(s.WaterfallRenders(), 1) << "the worker's picture is the one shown";
  SpectrumState fresh;
  fresh.ResetWaterfall(900, 500);
  ASSERT_TRUE(fresh.Receive(PeakedWaterfall(36000, 31), "/nonexistent/init.ini"));
  const cv::Canvas onTheSpot = fresh.Draw(900, 500);
  int differ = 0;
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 900; ++x) differ += shown.GetPixel(x, y) != onTheSpot.GetPixel(x, y);
  EXPECT_EQ(differ, 0);
}
