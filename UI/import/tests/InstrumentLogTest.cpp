// Instrument logs: the header file's two layouts, the row scanner, the column kinds and whole
// loads into the eight channel slots.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include "document/NoiseData.h"
#include "document/tests/FakeDocServices.h"
#include "import/InstrumentLog.h"
#include "import/LocalTime.h"
#include "import/WavFileLoader.h"
#include "import/tests/LoaderTestFiles.h"
#include "platform/sync/ModalWait.h"

using namespace tarvex::import;
using namespace loadertest;
using doctest::LocalTime;

namespace {

// Fixes the time zone, so that local times in the files and the expected LocalTime values agree on
// any machine, and gives each test its own folder.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { doctest::UseShanghaiTime(); }
  std::filesystem::path Dir() const { return folder.path; }
  doctest::TempFolder folder;
};

// Starts from -1, so a failed read returns a value that stands out in the comparison. It uses
// EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
float Sample(NoiseData& d, std::int64_t i) {
  float v = -1;
  EXPECT_TRUE(d.m_store.ReadRecord(i, &v)) << "record " << i;
  return v;
}

// Reads as many records as the slot claims, so a count beyond the store's content fails with the
// number of the record.
std::vector<float> Samples(NoiseData& d) {
  std::vector<float> v;
  for (int i = 0; i < d.m_sampleCount; ++i) v.push_back(Sample(d, i));
  return v;
}

}  // namespace

TEST_F(LogTest, HeaderLayoutsTakeTheIntervalFromTheBlocksLastLine) {
  // The short layout takes the interval from the third tab-separated field, so LAF, tab,
  // SAMPLE:0.3 is not found and the default of 0.05 s stays. calibrationSeen is kept apart from
  // calibration because the text of the sample line alone can make the reader see a calibration,
  // as in the last case.
  struct Case {
    bool shortLayout;
    bool calibration;
    std::string sampleLine;
    float interval;
    int low, high;
    bool calibrationSeen;
  } cases[] = {
      {false, false, "SAMPLE:1.0", 1.0f, 30, 130, false},
      {false, true, "SAMPLE:0.5", 0.5f, 30, 130, true},
      {true, false, "LAF\tLAS\tSAMPLE:0.1", 0.1f, 20, 120, false},
      {true, true, "LAF\tLAS\tSAMPLE:0.2", 0.2f, 20, 120, true},
      {false, false, "no interval here", 0.05f, 30, 130, false},
      {true, false, "LAF\tSAMPLE:0.3", 0.05f, 20, 120, false},
      // Line 18 of the short layout is not searched for "Cali@"; line 32 of the long one is,
      // and then the interval comes from line 35.
      {true, false, "LAF\tCali@\tSAMPLE:0.4", 0.4f, 20, 120, false},
      {false, false, "SAMPLE:0.4 Cali@", 9.5f, 30, 130, true},
  };
  for (const Case& c : cases) {
    HeaderSpec spec;
    spec.shortLayout = c.shortLayout;
    spec.calibration = c.calibration;
    spec.sampleLine = c.sampleLine;
    // A range unlike the long layout's, so the low and high checks show that the values come from
    // the file.
    if (c.shortLayout) spec.range = "Range:20-120";
    const auto path = Dir() / "h.NX";
    WriteGbkLines(path, HeaderLines(spec));
    NxHeader h;
    ASSERT_TRUE(ReadNxHeader(path, h));
    SCOPED_TRACE(c.sampleLine);
    // The reader is not told the layout and has to recognise it from the lines.
    EXPECT_EQ(h.shortLayout, c.shortLayout);
    EXPECT_EQ(h.calibration, c.calibrationSeen);
    EXPECT_FLOAT_EQ(h.sampleInterval, c.interval);
    EXPECT_EQ(h.rangeLow, c.low);
    EXPECT_EQ(h.rangeHigh, c.high);
    EXPECT_EQ(h.startTime, LocalTime(2024, 3, 5, 10, 0, 0));
    EXPECT_EQ(h.endTime, LocalTime(2024, 3, 5, 10, 0, 10));
  }
}

TEST_F(LogTest, HeaderTimeLinesSkipFiveGbkBytes) {
  // "开始:" is five GBK bytes; "开始时" would split a character at byte five.
  EXPECT_EQ(ScanNxTimeLine("开始:2024-03-05 10:20:30").hour, 10);
  // Five ASCII letters are five bytes too, so the same skip lands on the year.
  EXPECT_EQ(ScanNxTimeLine("Start2024-03-05 10:20:30").second, 30);
  // Three characters are six GBK bytes. The skip leaves the second half of the last one in front
  // of the year, which then cannot be read and stays 0.
  const TimeParts split = ScanNxTimeLine("开始时2024-03-05 10:20:30");
  EXPECT_EQ(split.year, 0);
  // Unreadable parts are corrected: 2015-01-01 00:00:00.
  HeaderSpec spec;
  // One line with no numbers at all and one with each part out of range. Both end at the same
  // default time, and the read itself still succeeds.
  spec.start = "garbage";
  spec.end = "1899-13-32 24:60:61";
  WriteGbkLines(Dir() / "h.NX", HeaderLines(spec));
  NxHeader h;
  ASSERT_TRUE(ReadNxHeader(Dir() / "h.NX", h));
  EXPECT_EQ(h.startTime, LocalTime(2015, 1, 1, 0, 0, 0));
  EXPECT_EQ(h.endTime, LocalTime(2015, 1, 1, 0, 0, 0));
}

TEST_F(LogTest, HeaderWithoutRangeLineLeavesTheRangeUnset) {
  HeaderSpec spec;
  spec.range = "Rng 30..130";
  spec.sampleLine = "SAMPLE:1";
  WriteGbkLines(Dir() / "h.NX", HeaderLines(spec));
  NxHeader h;
  ASSERT_TRUE(ReadNxHeader(Dir() / "h.NX", h));
  // An absent range is told apart from a range of zero by the empty optional. The header as a
  // whole is still accepted.
  EXPECT_FALSE(h.rangeLow.has_value());
  EXPECT_FALSE(h.rangeHigh.has_value());
  EXPECT_FALSE(ReadNxHeader(Dir() / "missing.NX", h));
}

TEST_F(LogTest, ParseDateTimeHundredths) {
  // Years from 1950 to 2499 are accepted. Within them a bad month or day becomes 1 and a bad hour,
  // minute or second becomes 0, so 2024-13-32 24:61:75.05 gives 2024-01-01 00:00:00 and 0.05 s. On
  // a refused year the time keeps its old value, but the fraction holds the undivided number, 50
  // and not 0.5, so callers must check the result before using it.
  struct Case {
    const char* date;
    const char* time;
    bool ok;
    std::int64_t expected;
    float fraction;
  } cases[] = {
      {"2024-03-05", "10:20:30.25", true, LocalTime(2024, 3, 5, 10, 20, 30), 0.25f},
      {"2024-13-32", "24:61:75.05", true, LocalTime(2024, 1, 1, 0, 0, 0), 0.05f},
      {"1950-01-02", "00:00:00.00", true, LocalTime(1950, 1, 2, 0, 0, 0), 0.0f},
      {"2499-12-31", "23:59:59.99", true, LocalTime(2499, 12, 31, 23, 59, 59), 0.99f},
      {"1949-12-31", "10:00:00.50", false, 7, 50.0f},
      {"2500-01-01", "10:00:00.50", false, 7, 50.0f},
      {"", "", false, 7, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    // A marker: still 7 after a refusal means the time was not written.
    std::int64_t t = 7;
    float f = 0;
    EXPECT_EQ(ParseDateTimeHundredths(t, c.date, c.time, f), c.ok);
    EXPECT_EQ(t, c.expected);
    EXPECT_FLOAT_EQ(f, c.fraction);
  }
  // A fraction that is no number or longer than a day is refused like a bad year.
  for (const char* time : {"10:00:00.inf", "10:00:00.nan", "10:00:00.1e30", "10:00:00.-1e9",
                           "10:00:00.8640001"}) {
    SCOPED_TRACE(time);
    std::int64_t t = 7;
    float f = 0;
    EXPECT_FALSE(ParseDateTimeHundredths(t, "2024-03-05", time, f));
    EXPECT_EQ(t, 7);
  }
  std::int64_t t = 7;
  float f = 0;
  // The digits count hundredths, so 8,640,000 is exactly 86,400 s. One day is the largest fraction
  // accepted; 8,640,001 is refused above.
  EXPECT_TRUE(ParseDateTimeHundredths(t, "2024-03-05", "10:00:00.8640000", f));
  EXPECT_FLOAT_EQ(f, 86400.0f);
}

TEST_F(LogTest, ColumnKindsMapToSlotsAndNames) {
  // Twelve names, of which ten are read. The first two are date and time, which leaves eight
  // columns.
  auto cols = ClassifyLogColumns("日期 时间 LAFi LASi LCFi Foo LAeqt Leqt_1 LZeq LZIi LAFi LCSi");
  ASSERT_EQ(cols.size(), 8u);  // names after the tenth are not read
  const std::pair<int, const char*> expected[] = {
      {1, "LAFi-1"}, {2, "LASi-1"}, {5, "LCFi-2"}, {0, ""},
      {4, "LAeqt-1"}, {8, "Leqt-0"}, {0, ""}, {3, "LZIi-1"},
  };
  for (size_t i = 0; i < cols.size(); ++i) {
    EXPECT_EQ(cols[i].slot, expected[i].first) << cols[i].name;
    EXPECT_EQ(cols[i].channelName, expected[i].second) << cols[i].name;
  }
  EXPECT_TRUE(ClassifyLogColumns("Date Time").empty());
}

// A log folder: data file and header file with the same last-write time.
class LogLoadTest : public LogTest {
 protected:
  // Sets only the paths. A test that never calls Write therefore starts without either file.
  void SetUp() override {
    LogTest::SetUp();
    dataPath = Dir() / "0001.log";
    headerPath = Dir() / "a.nx";  // the extension is found without case
  }

  // Writes a matching pair of files. The data file has the column names, then the units, then the
  // rows; tail goes behind the last line as it is.
  void Write(const HeaderSpec& header, const std::vector<std::string>& rows,
             const std::string& columns = "日期\t时间\tLAFi\tLASi\tLCFi",
             const std::string& tail = std::string()) {
    WriteGbkLines(headerPath, HeaderLines(header));
    std::vector<std::string> lines = {columns, "单位\t\tdB\tdB\tdB"};
    lines.insert(lines.end(), rows.begin(), rows.end());
    WriteGbkLines(dataPath, lines, tail);
    // The loader pairs the files by last-write time, so both get the same one, and only after the
    // writing that would change it.
    SetModified(headerPath, 1700000000);
    SetModified(dataPath, 1700000000);
  }

  // The slots are members and outlive the call, so a second Load in a test meets what the first
  // one left.
  bool Load(int instrumentIndex = -1) {
    WavFileLoader loader;
    // Marker values that no header here gives, so a range equal to the header's must have been
    // written by the loader.
    high = 1234;
    low = 5678;
    return loader.LoadInstrumentLog(dataPath.string(), slots.data(), &high, &low, instrumentIndex);
  }

  // One record a second from 10:00:00, so the default end gives ten records.
  static HeaderSpec OneSecond(const std::string& end = "2024-03-05 10:00:10") {
    HeaderSpec h;
    h.end = end;
    h.sampleLine = "SAMPLE:1.0";
    return h;
  }

  // Must be declared before scopedHost, which holds its address: members are built in this order
  // and destroyed in reverse.
  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scopedHost{&host};
  doctest::ScopedDocServices services;
  // One slot for each of the four kinds, twice over. Slot n of ClassifyLogColumns is element n - 1
  // here.
  std::array<NoiseData, 8> slots;
  int high = 0, low = 0;
  std::filesystem::path dataPath, headerPath;
};

TEST_F(LogLoadTest, RowsFillTheSlotsWithGapsAsZeros) {
  Write(OneSecond(), {
                         "2024-03-05\t10:00:00.00\t50.5\t51.5\t60.25",
                         "2024-03-05\t10:00:01.00\t52\t53\t61",
                         "2024-03-05\t10:00:04.00\t54\t55\t62",  // two rows missing
                         "2024-03-05\t10:00:03.00\t56\t57\t63",  // earlier: no gap
                     });
  ASSERT_TRUE(Load());
  EXPECT_EQ(low, 30);
  EXPECT_EQ(high, 130);
  EXPECT_EQ(slots[0].m_columnName, "LAFi-1");
  EXPECT_EQ(slots[1].m_columnName, "LASi-1");
  EXPECT_EQ(slots[4].m_columnName, "LCFi-2");
  EXPECT_EQ(slots[0].m_quantityName, "时间");
  // Taken from the second line of the data file, while the quantity name above comes from the
  // heading of the time column.
  EXPECT_EQ(slots[0].m_unit, "dB");
  EXPECT_EQ(slots[0].m_bytesPerSample, 4);
  ASSERT_EQ(slots[0].m_sampleCount, 10);
  // The step from 10:00:01 to 10:00:04 leaves records 2 and 3 at zero. The row at 10:00:03 goes
  // back in time and is simply stored next, as record 5. The rest is filled up to the ten records
  // of the header.
  EXPECT_EQ(Samples(slots[0]), (std::vector<float>{50.5f, 52, 0, 0, 54, 56, 0, 0, 0, 0}));
  EXPECT_EQ(Samples(slots[4]), (std::vector<float>{60.25f, 61, 0, 0, 62, 63, 0, 0, 0, 0}));
  // The times, interval and offset are set in all eight slots, also in those that got no column.
  for (const NoiseData& s : slots) {
    EXPECT_EQ(s.m_startTime, LocalTime(2024, 3, 5, 10, 0, 0));
    EXPECT_EQ(s.m_endTime, LocalTime(2024, 3, 5, 10, 0, 10));
    EXPECT_EQ(s.m_duration, 10);
    EXPECT_FLOAT_EQ(s.m_interval, 1.0f);
    EXPECT_FLOAT_EQ(s.m_offset, 0.0f);
  }
  EXPECT_EQ(slots[2].m_sampleCount, 0);
  ASSERT_EQ(services.frame.statusTexts.size(), 1u);
  EXPECT_EQ(services.frame.statusTexts[0], std::make_pair(0, std::string("读取log数据成功")));
  EXPECT_TRUE(services.box.Texts().empty());
  ASSERT_EQ(host.Runs().size(), 1u);
  EXPECT_EQ(host.Runs()[0].caption, dataPath.string() + "数据文件读取中");
  // The last row went into record 5 of 10, so the display ends at 50 and need not reach 100.
  EXPECT_EQ(host.Runs()[0].percents.back(), 50);
}

TEST_F(LogLoadTest, FirstRowAfterTheStartGivesTheOffset) {
  Write(OneSecond(), {"2024-03-05\t10:00:02.50\t50\t51\t52", "2024-03-05\t10:00:03.50\t53\t54\t55"});
  ASSERT_TRUE(Load());
  for (const NoiseData& s : slots) EXPECT_FLOAT_EQ(s.m_offset, 2.5f);
  // A single zero record stands before the first row, not one for each second it is late. The
  // delay itself is kept in the offset of 2.5 s.
  EXPECT_EQ(Samples(slots[0]), (std::vector<float>{0, 50, 53, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LogLoadTest, DefaultIntervalAndRowLimit) {
  HeaderSpec h;  // no readable interval: 0.05 s, so 10 s give 200 records
  h.sampleLine = "nothing";
  std::vector<std::string> rows;
  for (int i = 0; i < 250; ++i) {
    char buf[64];
    // Row i is at i x 0.05 s and carries i as its value, so row 21 is at 10:00:01.05. Rows 200 to
    // 249 lie at or after the header's end and must not be stored.
    std::snprintf(buf, sizeof buf, "2024-03-05\t10:00:%02d.%02d\t%d\t1\t2", i / 20, (i % 20) * 5, i);
    rows.push_back(buf);
  }
  Write(h, rows);
  ASSERT_TRUE(Load());
  ASSERT_EQ(slots[0].m_sampleCount, 200);
  const auto v = Samples(slots[0]);
  // ASSERT stops at the first wrong record, since one misplaced row would shift all that follow.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(v[i], static_cast<float>(i)) << i;
}

TEST_F(LogLoadTest, StoreOfAFewRowsEndsAtTheLastRecordTheyReach) {
  // The header claims a day at 0.01 s, 8,640,000 records; the rows reach 101.
  HeaderSpec h = OneSecond("2024-03-06 10:00:00");
  h.sampleLine = "SAMPLE:0.01";
  // The third row is 1.00 s after the start, at record 100, so the store needs 101 records and the
  // 98 between the rows are zeros.
  Write(h, {"2024-03-05\t10:00:00.00\t1\t2\t3", "2024-03-05\t10:00:00.01\t4\t5\t6",
            "2024-03-05\t10:00:01.00\t7\t8\t9"});
  ASSERT_TRUE(Load());
  for (int slot : {0, 1, 4}) {
    ASSERT_EQ(slots[slot].m_sampleCount, 101);
    EXPECT_EQ(slots[slot].m_store.GetCount(), 101);
  }
  const std::vector<float> v = Samples(slots[0]);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], 4.0f);
  EXPECT_EQ(v[50], 0.0f);
  EXPECT_EQ(v[100], 7.0f);
  // The time axis spans the records there are (101 x 0.01 s, in whole seconds up), not the
  // header's day, and the user is told.
  EXPECT_EQ(slots[0].m_duration, 2);
  EXPECT_EQ(slots[0].m_endTime, slots[0].m_startTime + 2);
  EXPECT_EQ(services.box.Texts(),
            std::vector<std::string>{"头文件所记录的测量时长超出数据文件中的记录，时间坐标按实际数据显示"});
  // Record 100 of 101 is 99 percent, so the display follows the records there are and not the
  // 8,640,000 claimed.
  EXPECT_EQ(host.Runs().back().percents.back(), 99);

  // Without rows nothing is stored; a header of up to 2^20 records keeps its size and span.
  Write(h, {});
  ASSERT_TRUE(Load());
  EXPECT_EQ(slots[0].m_sampleCount, 0);
  h.end = "2024-03-05 12:00:00";  // 720,000 records
  Write(h, {"2024-03-05\t10:00:00.00\t1\t2\t3"});
  // Removes the messages of the loads before, so the check below is about this load alone.
  services.box.Clear();
  ASSERT_TRUE(Load());
  EXPECT_EQ(slots[0].m_sampleCount, 720000);
  EXPECT_EQ(slots[0].m_duration, 2 * 3600);
  EXPECT_TRUE(services.box.Texts().empty());
}

TEST_F(LogLoadTest, RowsThatDescribeMoreRecordsThanTheirBudgetRefuseTheLogBeforeAStoreIsMade) {
  // Headers that claim far more records than their few rows hold: the rows decide, and rows
  // that describe more than the budget of their bytes (2^20 records for a small file) are
  // refused as a whole rather than held in memory, however the gaps are spread.
  const std::string kRefused = "文件内容不合理：所描述的记录多于文件大小所能容纳的数量（此文件的数据行最多可描述1048576个记录）";
  // At 0.01 s a row's record is its distance from 10:00:00 times 100. 10:01:40.03 is 100.03 s,
  // record 10,003, so 10,004 records are held. 12:54:45.75 is 10,485.75 s, record 1,048,575, which
  // just fits into 2^20; one hundredth later is one record too many.
  struct Case {
    const char* end;
    const char* lastRow;
    std::int64_t count;  // 0: refused
  } cases[] = {
      // 2,064,960,000 records claimed; the last row lies in October.
      {"2024-11-01 10:00:00", "2024-10-30\t10:00:00.00\t7\t8\t9", 0},
      {"2024-03-06 10:00:00", "2024-03-05\t10:01:40.03\t7\t8\t9", 10004},  // a gap of 10,001
      // The last row at record 1,048,575 (the budget's last), then at 1,048,576.
      {"2024-03-06 10:00:00", "2024-03-05\t12:54:45.75\t7\t8\t9", 1048576},
      {"2024-03-06 10:00:00", "2024-03-05\t12:54:45.76\t7\t8\t9", 0},
      // A row past the claimed end would make the store hold the whole claim (8,640,000).
      {"2024-03-06 10:00:00", "2024-03-08\t10:00:00.00\t7\t8\t9", 0},
      {"2024-03-06 10:00:00", "2024-03-06\t10:00:00.00\t7\t8\t9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end + std::string(" ") + c.lastRow);
    services.box.Clear();
    HeaderSpec h = OneSecond(c.end);
    h.sampleLine = "SAMPLE:0.01";
    Write(h, {"2024-03-05\t10:00:00.00\t1\t2\t3", "2024-03-05\t10:00:00.01\t4\t5\t6", c.lastRow});
    EXPECT_EQ(Load(), c.count > 0);
    // The slots carry over from case to case, so a zero after a refusal also shows that the
    // records of the case before are gone. The allocated count must match as well, so no extra
    // memory is held.
    for (int slot : {0, 1, 4}) {
      EXPECT_EQ(slots[slot].m_sampleCount, c.count);
      EXPECT_EQ(slots[slot].m_store.GetAllocatedCount(), c.count);
    }
    // A log that is held spans its rows, and the user is told the header claimed more.
    const std::vector<std::string> boxes =
        c.count == 0 ? std::vector<std::string>{kRefused}
                     : std::vector<std::string>{"头文件所记录的测量时长超出数据文件中的记录，时间坐标按实际数据显示"};
    EXPECT_EQ(services.box.Texts(), boxes);
  }
}

TEST_F(LogLoadTest, RefusedYearDoesNotZeroTheRestOfTheLog) {
  Write(OneSecond(), {
                         "2024-03-05\t10:00:00.00\t1\t1\t1",
                         "1900-03-05\t10:00:01.00\t2\t2\t2",  // refused: stored next, no gap
                         "2024-03-05\t10:00:02.00\t3\t3\t3",
                         "2024-03-05\t10:00:04.00\t4\t4\t4",
                     });
  ASSERT_TRUE(Load());
  // The refused row takes record 1, and the next row still lands on record 2. Had 1900 been kept
  // as the previous time, the step to the row after it would span 124 years of records.
  EXPECT_EQ(Samples(slots[0]), (std::vector<float>{1, 2, 3, 0, 4, 0, 0, 0, 0, 0}));
}

TEST_F(LogLoadTest, RowTimesWithoutANumberAreRefusedLikeABadDate) {
  // The first two are not finite numbers; the others are finite but far longer than a day. The
  // row's values are kept all the same, only its time is not used.
  for (const char* fraction : {"inf", "nan", "1e30", "1e15"}) {
    SCOPED_TRACE(fraction);
    Write(OneSecond(), {
                           std::string("2024-03-05\t10:00:00.") + fraction + "\t1\t1\t1",
                           "2024-03-05\t10:00:01.00\t2\t2\t2",
                           "2024-03-05\t10:00:03.00\t3\t3\t3",
                       });
    ASSERT_TRUE(Load());
    for (const NoiseData& s : slots) EXPECT_EQ(s.m_offset, 0.0f);
    // The first row goes to record 0 and the second to record 1. From there the times count again,
    // so the step of two seconds leaves one zero.
    EXPECT_EQ(Samples(slots[0]), (std::vector<float>{1, 2, 0, 3, 0, 0, 0, 0, 0, 0}));
  }
}

TEST_F(LogLoadTest, RefusedFirstRowGivesNoOffset) {
  Write(OneSecond(), {"1800-01-01\t00:00:00.50\t1\t1\t1", "2024-03-05\t10:00:01.00\t2\t2\t2"});
  ASSERT_TRUE(Load());
  // A refused parse still leaves 50 in the fraction, so an offset taken from it without checking
  // the result would show here.
  for (const NoiseData& s : slots) EXPECT_FLOAT_EQ(s.m_offset, 0.0f);
  EXPECT_EQ(Samples(slots[0]), (std::vector<float>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LogLoadTest, LineFeedAfterTheLastRowRepeatsItsValues) {
  // A file written with CR LF: every row after the first begins with a line feed, and the
  // final line feed forms one more row without fields.
  Write(OneSecond(), {"2024-03-05\t10:00:00.00\t1\t2\t3", "\n2024-03-05\t10:00:01.00\t4\t5\t6"},
        "日期\t时间\tLAFi\tLASi\tLCFi", "\n");
  ASSERT_TRUE(Load());
  // This slot is LASi. The row without fields has no time to place it and no new values, so 5 is
  // stored once more in the next record.
  EXPECT_EQ(Samples(slots[1]), (std::vector<float>{2, 5, 5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LogLoadTest, FilesWithLineFeedsAloneLoadAsWithCarriageReturns) {
  const std::vector<std::string> rows = {"2024-03-05\t10:00:00.00\t1\t2\t3",
                                         "2024-03-05\t10:00:03.00\t4\t5\t6"};
  Write(OneSecond(), rows);
  ASSERT_TRUE(Load());
  // The file written with carriage returns is the reference, and the loops below must give the
  // same samples. The step of three seconds puts two zeros between the rows, so the row times are
  // covered as well.
  const std::vector<float> expected = Samples(slots[1]);
  ASSERT_EQ(expected, (std::vector<float>{2, 0, 0, 5, 0, 0, 0, 0, 0, 0}));
  for (const char* end : {"\n", "\r\n"}) {
    SCOPED_TRACE(end[0] == '\n' ? "LF" : "CR LF");
    // Written afresh for each ending, because the pass before has replaced the carriage returns
    // that the conversion looks for.
    Write(OneSecond(), rows);
    for (const auto& path : {headerPath, dataPath}) {
      std::ifstream in(path, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::string converted;
      for (char ch : text) converted += ch == '\r' ? std::string(end) : std::string(1, ch);
      WriteBytes(path, converted);
      // Rewriting changes the last-write time, and without this the header would no longer be
      // matched to the data file.
      SetModified(path, 1700000000);
    }
    ASSERT_TRUE(Load());
    EXPECT_EQ(slots[0].m_columnName, "LAFi-1");
    EXPECT_FLOAT_EQ(slots[1].m_interval, 1.0f);
    EXPECT_EQ(low, 30);
    std::vector<float> want = expected;
    // With CR LF the line feed behind the last carriage return is one more row without
    // fields: it repeats the last values.
    if (end[0] == '\r') want[4] = 5;
    EXPECT_EQ(Samples(slots[1]), want);
  }
}

TEST_F(LogLoadTest, LaterColumnsOfAKindShareTheSecondSlot) {
  // LAFi is the first F column, and LCFi and LZFi both go to the second F slot. XYZ is of no known
  // kind, so its value 2 is not stored, but it must still take up its field or the later values
  // would shift.
  Write(OneSecond(), {"2024-03-05\t10:00:00.00\t1\t2\t3\t4\t5"},
        "日期\t时间\tLAFi\tXYZ\tLCFi\tLZFi\tLAeqt");
  ASSERT_TRUE(Load());
  EXPECT_EQ(slots[4].m_columnName, "LZFi-2");
  EXPECT_EQ(Sample(slots[4], 0), 4.0f);  // the third F column is written last
  EXPECT_EQ(Sample(slots[3], 0), 5.0f);
  // No column of the S kind was given, so its slot stays empty.
  EXPECT_EQ(slots[1].m_sampleCount, 0);
}

TEST_F(LogLoadTest, HeaderChosenByLastWriteTimeNotName) {
  Write(OneSecond(), {"2024-03-05\t10:00:00.00\t1\t2\t3"});
  HeaderSpec other = OneSecond();
  other.sampleLine = "SAMPLE:2.0";
  // Chosen by name, this header would give an interval of 2 s and five records instead of ten.
  WriteGbkLines(Dir() / "0001.NX", HeaderLines(other));  // same name, other time
  SetModified(Dir() / "0001.NX", 1700000001);
  ASSERT_TRUE(Load());
  EXPECT_FLOAT_EQ(slots[0].m_interval, 1.0f);
  EXPECT_EQ(slots[0].m_sampleCount, 10);
}

TEST_F(LogLoadTest, MissingFilesAreReported) {
  // With an instrument index a missing data file is passed over without a message, as an
  // instrument may have no log. Without one the user is told which file was not found.
  struct Case {
    const char* what;
    int instrument;
    std::vector<std::string> messages;
  } cases[] = {
      {"no data file", -1, {"无法打开文件:" + (Dir() / "0001.log").string() + "（文件或文件夹不存在）"}},
      {"no data file on an instrument", 3, {}},
      {"no header file", -1,
       {"找不到" + (Dir() / "0001.log").string() + "的头文件（同一文件夹中没有.NX文件）", "无法找到对应NX文件"}},
      {"no header with the time", -1, {"无法找到对应NX文件"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, so files of the case before cannot be found by this
    // one.
    std::filesystem::remove_all(Dir());
    std::filesystem::create_directories(Dir());
    services.box.Clear();
    services.frame.statusTexts.clear();
    // A std::string, so that the comparisons below compare the text and not the pointers.
    const std::string w = c.what;
    if (w != "no data file" && w != "no data file on an instrument") {
      Write(OneSecond(), {"2024-03-05\t10:00:00.00\t1\t2\t3"});
      if (w == "no header file") std::filesystem::remove(headerPath);
      // The header is there but has another last-write time, so it does not belong to this log.
      if (w == "no header with the time") SetModified(headerPath, 1600000000);
    }
    EXPECT_FALSE(Load(c.instrument));
    EXPECT_EQ(services.box.Texts(), c.messages);
    if (c.instrument >= 0) {
      EXPECT_EQ(high, c.instrument);  // the index went in, nothing came out
    }
    // One status text is set on failure too, and it is empty, so no text of an earlier load stays
    // on display.
    ASSERT_EQ(services.frame.statusTexts.size(), 1u);
    EXPECT_EQ(services.frame.statusTexts[0].second, "");
  }
}

TEST_F(LogLoadTest, ImpossibleHeadersAreRefused) {
  // Each refused with what is wrong with the header, not as a header that was not found.
  struct Case {
    const char* end;
    const char* sample;
    const char* says;
  } cases[] = {
      {"2024-03-05 09:59:59", "SAMPLE:1.0", "所记录的结束时间早于开始时间"},
      {"2025-03-07 10:00:00", "SAMPLE:1.0", "所记录的测量时长超过一年"},
      {"2099-12-31 10:00:00", "SAMPLE:1.0", "所记录的测量时长超过一年"},
      {"2024-03-05 10:00:10", "SAMPLE:0.001", "所记录的采样间隔不合理（应不小于0.01秒）"},
      {"2024-03-05 10:00:10", "SAMPLE:-1", "所记录的采样间隔不合理（应不小于0.01秒）"},
      {"2024-03-05 10:00:10", "SAMPLE:nan", "所记录的采样间隔不合理（应不小于0.01秒）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.end) + " " + c.sample);
    services.box.Clear();
    HeaderSpec h = OneSecond(c.end);
    h.sampleLine = c.sample;
    // The second row is a good one, so the refusal can only come from the header.
    Write(h, {"1900-01-01\t00:00:00.00\t1\t2\t3", "2024-03-05\t10:00:00.00\t1\t2\t3"});
    EXPECT_FALSE(Load());
    EXPECT_EQ(services.box.Texts(), std::vector<std::string>{"NX文件" + headerPath.string() + c.says});
    EXPECT_EQ(slots[0].m_sampleCount, 0);
  }
}

namespace {

// A host whose progress display counts as closed by the user from the start.
class ClosedDisplayHost : public tarvex::sync::ModalWaitHost {
 public:
  // The sink is closed before the job starts, so the job finds the cancel at its first look. The
  // join must come before Run returns, because the job uses the local sink by reference.
  void Run(const std::string&, const tarvex::sync::ModalWaitJob& job) override {
    tarvex::sync::RecordingProgressSink sink;
    sink.Close();
    std::thread worker([&] { job(sink); });
    worker.join();
    sink.Done();
  }
};

}  // namespace

TEST_F(LogLoadTest, CancelReleasesEverySlotItFilled) {
  Write(OneSecond(), {"2024-03-05\t10:00:00.00\t1\t2\t3"});
  ClosedDisplayHost closed;
  // Replaces the fixture's recording host until the end of the test.
  tarvex::sync::ScopedModalWaitHost use(&closed);
  EXPECT_FALSE(Load());
  // Checks the allocated count as well as the sample count, because a cancelled load must also
  // give its memory back.
  for (const NoiseData& s : slots) {
    EXPECT_EQ(s.m_sampleCount, 0);
    EXPECT_EQ(s.m_store.GetAllocatedCount(), 0);
  }
  ASSERT_EQ(services.frame.statusTexts.size(), 1u);
  // A cancel has its own status text, unlike the failures above, which leave it empty.
  EXPECT_EQ(services.frame.statusTexts[0].second, "读取log数据已取消");
}

TEST_F(LogLoadTest, ANewLoadReplacesTheSlotsOfTheLastOne) {
  Write(OneSecond(), {"2024-03-05\t10:00:00.00\t1\t2\t3"});
  ASSERT_TRUE(Load());
  // Shorter and without the LCFi column. The first load filled slots[4], so its zero count shows
  // that slots are cleared even when the new log has nothing for them.
  Write(OneSecond("2024-03-05 10:00:04"), {"2024-03-05\t10:00:00.00\t7\t8"}, "日期\t时间\tLAFi\tLASi");
  ASSERT_TRUE(Load());
  EXPECT_EQ(Samples(slots[0]), (std::vector<float>{7, 0, 0, 0}));
  EXPECT_EQ(slots[4].m_sampleCount, 0);
}

TEST_F(LogLoadTest, AnEmptyColumnIsAnEmptySampleOfItsOwnColumn) {
  Write(OneSecond(),
        {
            "2024-03-05\t10:00:00.00\t50\t51\t52\t53\t54\t55\t56\t57",
            "2024-03-05\t10:00:01.00\t60\t\t62\t63\t64\t65\t66\t67",     // LASi empty
            "2024-03-05\t10:00:02.00\t70\t71\t72\t73\t74\t75\t76\t",      // LCeqt empty
            "2024-03-05\t10:00:03.00\t80\t \t82\t83\t84\t85\t86\t87",     // a blank is empty too
            "2024-03-05\t10:00:04.00\t90",                               // ends early: kept as before
        },
        "日期\t时间\tLAFi\tLASi\tLAIi\tLAeqt\tLCFi\tLCSi\tLCIi\tLCeqt");
  ASSERT_TRUE(Load());
  // Each slot has the header's ten records. Only the first five hold rows, so the zeros behind
  // them are cut off.
  auto first5 = [this](int slot) {
    std::vector<float> v = Samples(slots[slot]);
    v.resize(5);
    return v;
  };
  EXPECT_EQ(first5(0), (std::vector<float>{50, 60, 70, 80, 90}));  // LAFi
  // Two different reasons for the last two zeros: the field in row 4 is blank and counts as 0,
  // while row 5 ends before this column and repeats the value before it, which is that 0.
  EXPECT_EQ(first5(1), (std::vector<float>{51, 0, 71, 0, 0}));     // LASi
  // The same short row 5 here repeats 82, which shows that a missing field keeps the last value
  // and is not read as empty.
  EXPECT_EQ(first5(2), (std::vector<float>{52, 62, 72, 82, 82}));  // LAIi
  EXPECT_EQ(first5(6), (std::vector<float>{56, 66, 76, 86, 86}));  // LCIi
  // The trailing tab of row 3 leaves an empty last field, which is stored as 0 and not as a
  // repeated 67.
  EXPECT_EQ(first5(7), (std::vector<float>{57, 67, 0, 87, 87}));   // LCeqt
  EXPECT_TRUE(services.box.Texts().empty());
}
