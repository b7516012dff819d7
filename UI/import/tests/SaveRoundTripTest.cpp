// Save As and open again: every kind of log, and a recording, opened, edited (a range deleted),
// saved and read back give what the view showed: the same samples, times and settings.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "curveview/CurveEdits.h"
#include "document/TarvexDoc.h"
#include "document/tests/FakeDocServices.h"
#include "import/SavedLog.h"
#include "import/WavFileLoader.h"
#include "import/tests/LoaderTestFiles.h"
#include "import/tests/SavedLogOpen.h"
#include "platform/sync/ModalWait.h"

using namespace loadertest;
namespace fs = std::filesystem;

namespace {


// An instrument log: the header's layout and sample line, the column names, and the rows'
// interval. Row `gap` is left out (read as a zero sample).
struct LogKind {
  const char* name;
  bool shortLayout;
  bool calibration;
  const char* sampleLine;
  std::vector<std::string> columns;
  double interval;
  int rows;
  int gap;
};

const LogKind kKinds[] = {
    {"fast and slow of channel 1", false, false, "SAMPLE:1.0", {"LAFi", "LASi"}, 1.0, 24, 15},
    {"equivalent levels of both channels", true, true, "x\ty\tSAMPLE:0.5", {"LAeqt", "LCeqt", "LZIi"}, 0.5, 30, -1},
    {"unweighted equivalent level", false, true, "SAMPLE:0.1", {"Leqt_", "LAFi"}, 0.1, 40, 22},
    {"all eight slots", true, false, "a\tb\tSAMPLE:0.2",
     {"LAFi", "LASi", "LAIi", "LAeqt", "LCFi", "LCSi", "LCIi", "LCeqt"}, 0.2, 30, 3},
};

std::string Stamp(std::int64_t t, double fraction) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d\t%02d:%02d:%02d.%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(std::lround(fraction * 100)));
  return text;
}

float Level(const NoiseDataCore& c, std::int64_t i) {
  float v = -1;
  EXPECT_TRUE(const_cast<NoiseDataCore&>(c).m_store.ReadRecord(i, &v));
  return v;
}

class SaveRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override { doctest::UseShanghaiTime(); }

  // Writes the log's header and data file (same last-write time) and returns the data file.
  std::string WriteLog(const LogKind& k) {
    HeaderSpec h;
    h.shortLayout = k.shortLayout;
    h.calibration = k.calibration;
    h.sampleLine = k.sampleLine;
    h.start = "2024-03-05 10:00:00";
    h.end = "2024-03-05 10:01:00";
    const fs::path dir = folder.path / std::to_string(++m_files);
    fs::create_directories(dir);
    WriteGbkLines(dir / "h.NX", HeaderLines(h));
    std::string names = "Date Time";
    for (const auto& c : k.columns) names += " " + c;
    std::vector<std::string> lines = {names, "unit"};
    for (int r = 0; r < k.rows; ++r) {
      if (r == k.gap) continue;
      const double at = r * k.interval;
      std::string row = Stamp(start + static_cast<std::int64_t>(std::floor(at + 1e-9)),
                              at - std::floor(at + 1e-9));
      for (std::size_t c = 0; c < k.columns.size(); ++c) {
        char value[16];
        std::snprintf(value, sizeof value, "\t%.1f", 40.0 + (r * 7 + c * 3) % 30 + 0.3);
        row += value;
      }
      lines.push_back(row);
    }
    WriteGbkLines(dir / "d.log", lines);
    SetModified(dir / "h.NX", 1700000000);
    SetModified(dir / "d.log", 1700000000);
    return (dir / "d.log").string();
  }

  // The view's part: display copies of the loaded slots, a range of the first one's samples
  // deleted from all of them, the settings, and Save As; then the saved file read back.
  void EditSaveAndReadBack(std::array<NoiseData, 8>& read, const std::string& label) {
    SCOPED_TRACE(label);
    std::array<CurveLogSlot, 8> edited;
    for (std::size_t i = 0; i < 8; ++i) edited[i].channel = std::move(read[i]);
    int first = -1;
    for (int i = 0; i < 8; ++i) {
      if (edited[i].channel.m_sampleCount <= 0) continue;
      ASSERT_TRUE(edited[i].copy.SetData(edited[i].channel));
      if (first < 0) first = i;
    }
    ASSERT_GE(first, 0);
    ViewEventList events{{5, 8, true}};
    edited[first].copy.ShowEventRanges(1);
    int groups = 0;
    CurveEditor editor({&edited, {}, &events}, groups,
                       BandRect{0, 0, 400, 300});
    ASSERT_TRUE(editor.DeleteSelectedData());

    SavedLogView view;
    view.frameTitle = "run";
    std::array<const NoiseData*, 8> written{};
    for (std::size_t i = 0; i < 8; ++i) written[i] = &edited[i].channel;
    view.logSlots = SavedLogChannels(written);
    for (int i = 0; i < 8; ++i)
      if (edited[i].channel.m_sampleCount > 0) {
        view.shown[i] = &edited[i].copy.Data();
        const NoiseViewData* copy = &edited[i].copy;
        view.recordedRow = [copy](std::int64_t a) { return copy->RecordedRow(a); };
      }
    for (int i = 0; i < 8; ++i) view.settings.m_curveColour[i] = 0x102030u * (i + 1);
    view.settings.m_curveKind = 2;
    view.settings.m_displayMode = 1;
    view.settings.m_criterionLevel = 88;
    view.settings.m_thresholdChoice = 1;
    const std::string path = (folder.path / (label + ".log")).string();
    ASSERT_TRUE(SaveLogFile(path, view));

    std::array<NoiseData, 8> back;
    SavedLogView reread;
    reread.logSlots = back.data();
    int deleted = -1;
    ASSERT_EQ(OpenInto(path, back, reread, &deleted), kSavedLogRead);
    EXPECT_EQ(deleted, 1);
    const CurveSettings& a = view.settings;
    const CurveSettings& b = reread.settings;
    EXPECT_EQ(a.m_curveColour, b.m_curveColour);
    EXPECT_EQ(std::tie(a.m_curveKind, a.m_displayMode, a.m_xAxisMode, a.m_criterionLevel, a.m_exchangeRate,
                       a.m_eventMinDuration, a.m_eventMinLevel, a.m_statChannel, a.m_thresholdChoice),
              std::tie(b.m_curveKind, b.m_displayMode, b.m_xAxisMode, b.m_criterionLevel, b.m_exchangeRate,
                       b.m_eventMinDuration, b.m_eventMinLevel, b.m_statChannel, b.m_thresholdChoice));
    for (int i = 0; i < 8; ++i) {
      const NoiseDataCore& shown = edited[i].copy.Data();
      const int count = edited[i].channel.m_sampleCount > 0 ? shown.m_sampleCount : 0;
      if (count == 0) {
        EXPECT_EQ(back[i].m_sampleCount, 0) << "slot " << i;
        continue;
      }
      EXPECT_EQ(back[i].m_columnName, shown.m_columnName) << "slot " << i;
      EXPECT_EQ(back[i].m_startTime, shown.m_startTime) << "slot " << i;
      // The end is the time of the last row written (a cut log's rows end where their times
      // say): the start plus the interval times the last row's recorded place.
      const double lastRow = static_cast<double>(edited[i].copy.RecordedRow(count - 1));
      EXPECT_EQ(back[i].m_endTime,
                shown.m_startTime + std::llround(shown.m_interval * lastRow * 100.0) / 100)
          << "slot " << i;
      EXPECT_NEAR(back[i].m_interval, shown.m_interval, 1e-6) << "slot " << i;
      EXPECT_NEAR(back[i].m_offset, shown.m_offset, 1e-3) << "slot " << i;
      // Shown again, the file's rows are the rows shown before, each with the time it was
      // recorded at.
      NoiseViewData again;
      ASSERT_TRUE(again.SetData(back[i]));
      ASSERT_EQ(again.StoreCount(), count) << "slot " << i;
      for (int s = 0; s < count; ++s) {
        ASSERT_NEAR(Level(again.Data(), s), std::round(Level(shown, s) * 10) / 10, 1e-4)
            << "slot " << i << " sample " << s;
        const NoiseViewData::RowTime was = edited[i].copy.RecordedTime(s), is = again.RecordedTime(s);
        ASSERT_EQ(is.seconds, was.seconds) << "slot " << i << " sample " << s;
        ASSERT_NEAR(is.fraction, was.fraction, 1e-6) << "slot " << i << " sample " << s;
      }
    }
    m_back = std::move(back);
  }

  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scopedHost{&host};
  doctest::ScopedDocServices services;
  doctest::TempFolder folder;
  CTarvexDoc doc;
  const std::int64_t start = doctest::LocalTime(2024, 3, 5, 10, 0, 0);
  std::array<NoiseData, 8> m_back;
  int m_files = 0;
};

}  // namespace

TEST_F(SaveRoundTripTest, EveryKindOfLogEditedAndSavedReadsBackAsShown) {
  for (const LogKind& k : kKinds) {
    std::array<NoiseData, 8> slots;
    int high = -1, low = 0;
    WavFileLoader loader;
    ASSERT_TRUE(loader.LoadInstrumentLog(WriteLog(k), slots.data(), &high, &low, -1)) << k.name;
    EditSaveAndReadBack(slots, k.name);
    // The saved log is a kind of its own: opened, edited and saved again.
    EditSaveAndReadBack(m_back, std::string(k.name) + " saved again");
  }
  EXPECT_TRUE(services.box.Texts().empty());
}

// A recording another program shortened (or rewrote) while it was open is never saved: not
// short, not as a mix of what was read before and after. The user is told which recording;
// a file already at the target stays as it was.
TEST_F(SaveRoundTripTest, ARecordingChangedUnderItsViewIsRefusedNotSavedShort) {
  WavSpec w;
  w.channels = 2;
  w.sampleRate = 100;
  w.fact = FactWithStart("2024-03-05 10:20:30", 60);
  for (int i = 0; i < 20000; ++i) {
    Put16(w.data, static_cast<std::uint16_t>(i));
    Put16(w.data, static_cast<std::uint16_t>(-i));
  }
  struct Case {
    const char* what;
    bool edited;  // a range deleted first: the working copy is made before the change
  };
  for (const Case c : {Case{"as opened", false}, Case{"edited", true}}) {
    SCOPED_TRACE(c.what);
    const fs::path original = folder.path / "rec.wav";
    WriteBytes(original, WavBytes(w));
    NoiseData left, right;
    WavFileLoader loader;
    ASSERT_TRUE(loader.Load(original.string(), &left, &right, -1));
    if (c.edited) left.AddEdit({kEditDeleteRange, 20, 39, 0.0f, 1, 0.0f});
    NoiseViewData leftCopy;
    ASSERT_TRUE(leftCopy.SetData(left));
    const fs::path target = folder.path / "target.wav";
    WriteBytes(target, "kept");
    fs::resize_file(original, fs::file_size(original) / 16);  // another program cuts it
    const std::size_t boxes = services.box.Texts().size();
    EXPECT_FALSE(SaveShownRecording(target.string(), &leftCopy.Data(), left, leftCopy.PlacedStart()));
    ASSERT_EQ(services.box.Texts().size(), boxes + 1);
    EXPECT_EQ(services.box.Texts().back(), "录音文件已被其他程序修改：" + original.string());
    std::ifstream kept(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    const fs::path fresh = folder.path / "fresh.wav";
    EXPECT_FALSE(SaveShownRecording(fresh.string(), &leftCopy.Data(), left, leftCopy.PlacedStart()));
    EXPECT_FALSE(fs::exists(fresh));
  }
}

TEST_F(SaveRoundTripTest, RecordingEditedAndSavedReadsBackAsShown) {
  // A stereo recording of ten seconds at 10 samples per second, read by either loader; both
  // date it by its header's start text, whatever the file's own time says.
  WavSpec w;
  w.channels = 2;
  w.sampleRate = 10;
  w.fact = FactWithStart("2024-03-05 10:20:30", 60);
  for (int i = 0; i < 100; ++i) {
    Put16(w.data, static_cast<std::uint16_t>(1000 + i));
    Put16(w.data, static_cast<std::uint16_t>(-2000 - i));
  }
  const fs::path original = folder.path / "rec.wav";
  WriteBytes(original, WavBytes(w));
  SetModified(original, doctest::LocalTime(2024, 3, 5, 11, 0, 0));  // a copy's time, not its end
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "sound level meter" : "analyser");
    auto load = [second](const fs::path& p, NoiseData& l, NoiseData& r) {
      WavFileLoader loader;
      return second ? loader.Load2(p.string(), &l, &r, -1) : loader.Load(p.string(), &l, &r, -1);
    };
    NoiseData left, right;
    ASSERT_TRUE(load(original, left, right));
    EXPECT_EQ(left.m_startTime, doctest::LocalTime(2024, 3, 5, 10, 20, 30));
    // Two seconds deleted from both channels, as an edit of the view records it.
    for (NoiseData* d : {&left, &right}) d->AddEdit({kEditDeleteRange, 20, 39, 0.0f, 1, 0.0f});
    NoiseViewData leftCopy;
    ASSERT_TRUE(leftCopy.SetData(left));
    ASSERT_EQ(leftCopy.Data().m_sampleCount, 80);

    const fs::path saved = folder.path / (second ? "b.wav" : "a.wav");
    ASSERT_TRUE(SaveShownRecording(saved.string(), &leftCopy.Data(), left, leftCopy.PlacedStart()));
    NoiseData left2, right2;
    ASSERT_TRUE(load(saved, left2, right2));
    // Both channels lose the deleted frames; the left one is what the view showed.
    for (NoiseData* back : {&left2, &right2}) {
      ASSERT_EQ(back->m_sampleCount, 80);
      EXPECT_EQ(back->m_startTime, left.m_startTime);
      EXPECT_EQ(back->m_sensitivityInt, left.m_sensitivityInt);
      EXPECT_EQ(back->m_sampleRate, 10);
      for (int s = 0; s < 80; ++s) {
        const int frame = s < 20 ? s : s + 20;
        std::int16_t a = 0;
        std::int32_t shown = 0;
        ASSERT_TRUE(back->m_store.ReadRecord(s, &a));
        ASSERT_EQ(a, back == &left2 ? 1000 + frame : -2000 - frame) << s;
        if (back != &left2) continue;
        ASSERT_TRUE(leftCopy.ReadInt(s, shown));
        ASSERT_EQ(a, shown) << s;
      }
    }
  }
  EXPECT_TRUE(services.box.Texts().empty());
}
