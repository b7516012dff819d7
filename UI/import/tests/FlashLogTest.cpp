// The instrument log read from flash pages: the record header in every layout, the rows across
// page ends, gaps and the end of the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "LoaderTestFiles.h"
#include "document/NoiseData.h"
#include "import/FlashLog.h"

namespace {

constexpr int kPage = 2048;

float Sample(NoiseData& slot, std::int64_t index) {
  float v = -1;
  slot.m_store.ReadRecord(index, &v);
  return v;
}

std::vector<std::string> Header(const std::string& sampleLine, bool shortLayout = false,
                                 bool calibration = false, const std::string& end = "2024-03-05 10:00:10") {
  loadertest::HeaderSpec h;
  h.end = end;
  h.shortLayout = shortLayout;
  h.calibration = calibration;
  h.sampleLine = sampleLine;
  return loadertest::HeaderLines(h);
}

std::string Row(int second, int hundredths, const std::string& values) {
  char text[64];
  std::snprintf(text, sizeof text, "2024-03-05\t10:00:%02d.%02d\t", second, hundredths);
  return text + values;
}

// Feeds the file's pages to the reader as the download does: the header page, then the pages
// from 16 on until the reader has had enough. Returns the pages read after the header.
int Feed(FlashLogReader& reader, const std::vector<std::uint8_t>& file) {
  if (!reader.ParseFlashRecordHeader(file.data(), kPage)) return -1;
  int pages = 0;
  for (size_t at = 16 * kPage; at < file.size(); at += kPage) {
    ++pages;
    if (!reader.ParseFlashLogPage(file.data() + at, kPage, at != 16 * kPage)) break;
  }
  return pages;
}

TEST(FlashLog, RecordHeaderInEveryLayout) {
  struct Case {
    bool shortLayout, calibration;
    std::string sampleLine, lineEnd;
    float interval;
  } cases[] = {
      {false, false, "SAMPLE:1.0", "\r", 1.0f},
      {false, true, "SAMPLE:0.5", "\r", 0.5f},
      {true, false, "Set18\tx\tSAMPLE:2", "\r", 2.0f},
      {true, true, "Set21\tx\tSAMPLE:0.1", "\r", 0.1f},
      {false, false, "SAMPLE:1.0", "\r\n", 1.0f},  // line feeds behind the carriage returns
      {false, false, "no interval", "\r", 0.05f},
  };
  for (const Case& c : cases) {
    std::array<NoiseData, 8> slots;
    FlashLogReader reader(slots.data());
    auto file = loadertest::FlashLogFile(Header(c.sampleLine, c.shortLayout, c.calibration), {}, c.lineEnd);
    ASSERT_TRUE(reader.ParseFlashRecordHeader(file.data(), kPage)) << c.sampleLine;
    EXPECT_FLOAT_EQ(reader.Header().sampleInterval, c.interval) << c.sampleLine;
    EXPECT_EQ(reader.Header().rangeLow.value_or(0), 30) << c.sampleLine;
    EXPECT_EQ(reader.Header().rangeHigh.value_or(0), 130) << c.sampleLine;
    EXPECT_EQ(slots[7].m_duration, 10);
    EXPECT_EQ(slots[7].m_endTime - slots[7].m_startTime, 10);
    EXPECT_FLOAT_EQ(slots[0].m_interval, c.interval);
    EXPECT_EQ(reader.SampleCount(), std::int64_t(1000 / int(c.interval * 100)));
  }
}

TEST(FlashLog, HeaderWithoutItsLinesOrWithoutALogSpanIsRefused) {
  auto good = loadertest::FlashLogFile(Header("SAMPLE:1.0"), {});
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + 200);  // lines stop early
  cut.resize(kPage, 0xFF);
  std::vector<std::uint8_t> longLine = good;
  std::fill(longLine.begin(), longLine.begin() + 120, 'x');  // line 1 longer than 100 bytes
  auto backwards = loadertest::FlashLogFile(Header("SAMPLE:1.0", false, false, "2024-03-04 10:00:00"), {});
  auto tooFine = loadertest::FlashLogFile(Header("SAMPLE:0.001"), {});
  for (const auto* page : {&cut, &longLine, &backwards, &tooFine}) {
    std::array<NoiseData, 8> slots;
    slots[0].m_startTime = 7;
    FlashLogReader reader(slots.data());
    EXPECT_FALSE(reader.ParseFlashRecordHeader(page->data(), kPage));
    EXPECT_EQ(slots[0].m_startTime, 7);  // nothing set
    EXPECT_FALSE(reader.ParseFlashLogPage(good.data() + 16 * kPage, kPage, false));
  }
}

TEST(FlashLog, RowsAcrossPagesWithGapsAndTwoColumnsOfAKind) {
  // 60 s at 1 s; rows of about 40 bytes fill more than one page, so rows are cut by page ends.
  std::vector<std::string> data = {"日期\t时间\tLAFi\tLCFi\tLXYZ\tLAeqt", "\t\tdB\tdB\tdB\tdB"};
  for (int s = 0; s < 60; ++s) {
    if (s >= 20 && s < 23) continue;  // three rows missing
    data.push_back(Row(s, s == 0 ? 50 : 0, std::to_string(40 + s) + ".5\t" + std::to_string(100 - s) +
                                                 "\t1.0\t" + std::to_string(s)));
  }
  auto file = loadertest::FlashLogFile(Header("SAMPLE:1.0", false, false, "2024-03-05 10:01:00"), data);
  ASSERT_GT(file.size(), 17u * kPage) << "the rows span two pages";
  std::array<NoiseData, 8> slots;
  FlashLogReader reader(slots.data());
  ASSERT_GE(Feed(reader, file), 2);
  EXPECT_EQ(reader.SampleCount(), 60);
  EXPECT_EQ(reader.SampleIndex(), 60);
  // F-kind columns: the A one to slot 1, the C one to slot 5; eq to slot 4.
  EXPECT_EQ(slots[0].m_columnName, "LAFi-1");
  EXPECT_EQ(slots[4].m_columnName, "LCFi-2");
  EXPECT_EQ(slots[3].m_columnName, "LAeqt-1");
  EXPECT_EQ(slots[1].m_sampleCount, 0);  // no column of that kind
  EXPECT_EQ(slots[0].m_sampleCount, 60);
  EXPECT_EQ(slots[0].m_quantityName, "时间");
  EXPECT_EQ(slots[0].m_unit, "dB");
  EXPECT_FLOAT_EQ(slots[0].m_offset, 0.5f);
  for (int s : {0, 19, 23, 45, 59}) {
    EXPECT_FLOAT_EQ(Sample(slots[0], s), 40.5f + s) << s;
    EXPECT_FLOAT_EQ(Sample(slots[4], s), 100.0f - s) << s;
    EXPECT_FLOAT_EQ(Sample(slots[3], s), float(s)) << s;
  }
  for (int s : {20, 21, 22}) EXPECT_EQ(Sample(slots[0], s), 0.0f) << "gap sample " << s;
}

TEST(FlashLog, DataEndAtAnUnreadableRowOrAFarJump) {
  struct Case {
    std::string row;
    std::int64_t index;  // samples placed when the page is done
  } cases[] = {
      {"", 5},                              // an empty row ends the data
      {"garbage\tline\t1", 5},              // so does a row without a date and time
      {"2024-03-05\t23:59:59.00\t70", 10},  // far behind the end: the gap stops at the count
      {"2024-03-05\t10:00:02.00\t70", 9},   // back in time: no gap; the next row's gap counts from it
  };
  for (const Case& c : cases) {
    std::vector<std::string> data = {"Date\tTime\tLASi", "\t\tdB"};
    for (int s = 0; s < 5; ++s) data.push_back(Row(s, 0, "50"));
    data.push_back(c.row);
    data.push_back(Row(5, 0, "51"));
    std::array<NoiseData, 8> slots;
    FlashLogReader reader(slots.data());
    auto file = loadertest::FlashLogFile(Header("SAMPLE:1.0"), data);
    ASSERT_TRUE(reader.ParseFlashRecordHeader(file.data(), kPage));
    EXPECT_FALSE(reader.ParseFlashLogPage(file.data() + 16 * kPage, kPage, false)) << c.row;
    EXPECT_EQ(reader.SampleIndex(), c.index) << c.row;
    EXPECT_EQ(slots[1].m_sampleCount, 10);
  }
}

TEST(FlashLog, AClaimTooLargeForAHeaderGrowsWithTheRowsOrIsRefused) {
  // Eight months at 0.01 s are claimed (a 422-byte header page asking for GBs per column); the store
  // holds what the rows describe, and rows that describe more records than the budget of the
  // bytes read so far (2^20 records for a page) end the read.
  struct Case {
    std::string lastRow;
    std::int64_t count;  // -1: refused
  } cases[] = {
      {"2024-03-05\t10:01:40.03\t9", 10004},
      {"2024-03-05\t12:54:45.75\t9", 1048576},
      {"2024-03-05\t12:54:45.76\t9", -1},
      {"2024-10-30\t10:00:00.00\t9", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastRow);
    std::vector<std::string> data = {"Date\tTime\tLASi", "\t\tdB", Row(0, 0, "50"), Row(0, 1, "51"),
                                     c.lastRow};
    std::array<NoiseData, 8> slots;
    FlashLogReader reader(slots.data());
    auto file = loadertest::FlashLogFile(Header("SAMPLE:0.01", false, false, "2024-11-01 10:00:00"), data);
    ASSERT_TRUE(reader.ParseFlashRecordHeader(file.data(), kPage));
    EXPECT_EQ(reader.SampleCount(), 2082240000);
    EXPECT_FALSE(reader.ParseFlashLogPage(file.data() + 16 * kPage, kPage, false));
    EXPECT_EQ(reader.Refused(), c.count < 0);
    if (c.count < 0) {
      EXPECT_EQ(reader.RefusalMessage(), "文件内容不合理：所描述的记录多于文件大小所能容纳的数量（此文件的数据行最多可描述1048576个记录）");
      EXPECT_EQ(slots[1].m_sampleCount, 0);
      EXPECT_EQ(slots[1].m_store.GetAllocatedCount(), 0);
      continue;
    }
    ASSERT_EQ(slots[1].m_sampleCount, c.count);
    EXPECT_EQ(slots[1].m_store.GetCount(), c.count);
    // Room is taken at once up to the budget of the rows read (its unwritten pages take no
    // memory), never past it.
    EXPECT_LE(slots[1].m_store.GetAllocatedCount(),
              std::max<std::int64_t>(2 * c.count, tarvex::import::kHeaderSizedRecords));
    EXPECT_FLOAT_EQ(Sample(slots[1], 1), 51.0f);
    EXPECT_FLOAT_EQ(Sample(slots[1], 5000), 0.0f);
    EXPECT_FLOAT_EQ(Sample(slots[1], c.count - 1), 9.0f);
  }
}

}  // namespace

TEST(FlashLog, AnEmptyColumnIsAnEmptySampleOfItsOwnColumn) {
  std::vector<std::string> data = {"日期\t时间\tLAFi\tLASi\tLAeqt", "\t\tdB\tdB\tdB",
                                   Row(0, 0, "50\t51\t52"), Row(1, 0, "60\t\t62"), Row(2, 0, "70\t71\t")};
  auto file = loadertest::FlashLogFile(Header("SAMPLE:1.0"), data);
  std::array<NoiseData, 8> slots;
  FlashLogReader reader(slots.data());
  ASSERT_GE(Feed(reader, file), 1);
  const std::vector<std::vector<float>> expected = {{50, 60, 70}, {51, 0, 71}, {52, 62, 0}};
  const int slotOf[3] = {0, 1, 3};
  for (int c = 0; c < 3; ++c)
    for (int s = 0; s < 3; ++s) EXPECT_FLOAT_EQ(Sample(slots[slotOf[c]], s), expected[c][s]) << c << "," << s;
}
