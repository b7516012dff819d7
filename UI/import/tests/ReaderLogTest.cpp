// The readers of instrument logs: the run log (code 26), the level log, the serial instrument
// log (codes 14 and 24) and the sample log (code 20).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/LevelLog.h"
#include "document/tests/DataEdit.h"
#include "import/tests/ReaderTestUtil.h"

using namespace readertest;
using doctest::LocalTime;

namespace {

// A fixed-width line: prefix characters, then one field per value.
std::string FixedLine(std::size_t prefix, const std::vector<float>& values, const char* first,
                      const char* rest) {
  std::string line(prefix, '0');
  for (std::size_t i = 0; i < values.size(); ++i) line += Format(i == 0 ? first : rest, values[i]);
  return line + "\r\n";
}

std::vector<float> Ramp(int count, float base) {
  std::vector<float> values;
  for (int k = 0; k < count; ++k) values.push_back(base + static_cast<float>(k));
  return values;
}

// A run-log line: fields of five characters, six apart, from first.
std::string RunLine(std::size_t first, const std::vector<float>& values) {
  return FixedLine(first, values, "%5.1f", " %5.1f");
}

std::string RunHeader(const std::string& sampleLine, const char* ts = "Ts= 01:02:03") {
  return std::string("Name:RUN1 more\r\nline2\r\nRun@2016-03-05 08:05:00 ") + ts +
         "\r\nline4\r\nRange:30-130dB\r\nOverload\r\nskipped\r\nS1\r\n" + sampleLine +
         "\r\nX1\r\nX2\r\n";
}

// A document's samples and texts, to tell that a refused read left them.
struct Seen {
  int samples;
  std::vector<std::string> texts;
  bool operator==(const Seen&) const = default;
};
Seen SeenOf(const CTarvexDoc& doc) {
  Seen s{doc.GetSampleCount(), {}};
  for (int k = 0; k < CTarvexDoc::kInfoTextCount; ++k) s.texts.push_back(doc.GetInfoText(k));
  return s;
}

struct Notify : ILevelLogNotify {
  void OnLevelLogStart() override { ++calls; }
  int calls = 0;
};

const char* kThirdOctaveSummary =
    "    测点名    \t  测试日期\t测试时间 \t方式  \t经历时间 \t量程 \t12.5 \t16Hz \t20Hz \t25Hz "
    "\t31.5 \t40Hz \t50Hz \t63Hz \t80Hz \t 100 \t 125 \t 160 \t 200 \t 250 \t 315 \t 400 \t 500 "
    "\t 630 \t 800 \t1kHz \t1k25 \t 1k6 \t2kHz \t 2k5 \t3k15 \t4kHz \t5kHz \t 6k3 \t8kHz \t 10k "
    "\t12k5 \t16kHz\tW_A  \tW_C  \tW_Z  \tW_U  \tLat.(deg)\tLon.(deg)\tAlt.(m)  \tVel.(km/h)";

// A summary values line whose words first..first+2 are the position.
std::string SummaryValues(int first) {
  std::string values;
  for (int i = 1; i < first; ++i) values += "w" + std::to_string(i) + " ";
  return values + "3012.34N 12034.56E 88.5 0\r\n";
}

}  // namespace

// ---- Code 26 ------------------------------------------------------------------------------

TEST_F(ReaderTest, RunLogLeqtColumnsAtTenPerSecond) {
  std::string text = RunHeader("sample t:Leqt Sample:0.1s");
  for (int i = 0; i < 11; ++i) text += RunLine(9, {50.0f + i, 60.0f + i, 70.0f + i});
  text += "\r\n";  // repeats the previous values
  Read(WriteGbk(folder.path / "LOG_A.NX", text), 26);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "RUN1");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartDate), "2016-03-05");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), " 01:02:03");
  EXPECT_EQ(doc.IntegrationTime(), 3723);
  EXPECT_EQ(doc.BandCount(), 3);
  EXPECT_EQ(doc.GetColumnName(2), "LAeqt");
  EXPECT_FLOAT_EQ(doc.SampleRate(), 10);
  ASSERT_EQ(doc.GetSampleCount(), 12);
  EXPECT_FLOAT_EQ(Value(3, 0), 53);
  EXPECT_FLOAT_EQ(Value(3, 1), 63);
  EXPECT_FLOAT_EQ(Value(3, 2), 73);
  EXPECT_FLOAT_EQ(Value(11, 2), 80);
  const std::int64_t start = LocalTime(2016, 3, 5, 8, 5, 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(doc.Samples().Time(i), start);
    EXPECT_EQ(doc.Samples().Hundredths(i), 10 * i);
  }
  EXPECT_EQ(doc.Samples().Time(10), start + 1);
  EXPECT_EQ(doc.Channel().m_startTime, start);
  EXPECT_EQ(doc.Channel().m_endTime, start + 1);
  EXPECT_FLOAT_EQ(doc.ColumnMax()[0], 60);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[0], 50);
}

TEST_F(ReaderTest, RunLogDosiMinutesAreStampedAtTheirInterval) {
  std::string text = RunHeader("sample t:DOSI Sample:1min");
  for (int i = 0; i < 3; ++i) text += RunLine(17, Ramp(7, 40.0f + i));
  Read(WriteGbk(folder.path / "LOG_B.NX", text), 26);
  EXPECT_FLOAT_EQ(doc.SampleRate(), 0.016f);
  EXPECT_EQ(doc.BandCount(), 7);
  EXPECT_EQ(doc.GetColumnName(6), "LASmin");
  ASSERT_EQ(doc.GetSampleCount(), 3);
  EXPECT_FLOAT_EQ(Value(2, 6), 48);
  const std::int64_t start = LocalTime(2016, 3, 5, 8, 5, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.Samples().Time(i), start + 60 * i);
}

TEST_F(ReaderTest, RunLogIntervalFoundAfterAChineseWord) {
  // The interval text right behind a Chinese word is still found.
  std::string text = RunHeader("sample t:Leqt 隔le:0.5s");
  for (int i = 0; i < 3; ++i) text += RunLine(9, {50, 60, 70});
  Read(WriteGbk(folder.path / "LOG_F.NX", text), 26);
  EXPECT_FLOAT_EQ(doc.SampleRate(), 2);
  ASSERT_EQ(doc.GetSampleCount(), 3);
  EXPECT_EQ(doc.Samples().Hundredths(1), 50);
}

TEST_F(ReaderTest, RunLogFailures) {
  // A file that cannot be opened.
  Read((folder.path / "LOG_none.NX").string(), 26);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件不可用"});
  EXPECT_EQ(box.captions, std::vector<std::string>{"Error"});

  // A first line without "Name:" is refused, and says so: the document keeps its sample.
  box.ClearAll();
  doctest::AddSample(doc, CDateObject());
  Read(WriteGbk(folder.path / "LOG_C.NX", "Nom\r\n" + RunLine(9, {1, 2, 3})), 26);
  EXPECT_EQ(doc.GetSampleCount(), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件格式非法，无有效数据"});

  // A zero interval is refused: the rate is not known, every sample a second of its own.
  std::string text = RunHeader("sample t:Leqt Sample:0s");
  for (int i = 0; i < 3; ++i) text += RunLine(9, {50, 60, 70});
  Read(WriteGbk(folder.path / "LOG_D.NX", text), 26);
  EXPECT_FLOAT_EQ(doc.SampleRate(), CTarvexDoc::kRateUnknown);
  ASSERT_EQ(doc.GetSampleCount(), 3);
  EXPECT_EQ(doc.Samples().Time(2) - doc.Samples().Time(1), 1);

  // Intervals longer than 10^6 s cannot be stamped: refused like a zero one. The longest one
  // taken steps by whole intervals.
  for (const char* sample : {"Sample:1e19s", "Sample:1000001s", "Sample:inf s", "Sample:1e99s"}) {
    SCOPED_TRACE(sample);
    text = RunHeader(std::string("sample t:Leqt ") + sample);
    for (int i = 0; i < 3; ++i) text += RunLine(9, {50, 60, 70});
    Read(WriteGbk(folder.path / "LOG_L.NX", text), 26);
    EXPECT_FLOAT_EQ(doc.SampleRate(), CTarvexDoc::kRateUnknown);
    ASSERT_EQ(doc.GetSampleCount(), 3);
    EXPECT_EQ(doc.Samples().Time(2) - doc.Samples().Time(1), 1);
  }
  text = RunHeader("sample t:Leqt Sample:1000000s");
  for (int i = 0; i < 3; ++i) text += RunLine(9, {50, 60, 70});
  Read(WriteGbk(folder.path / "LOG_M.NX", text), 26);
  ASSERT_EQ(doc.GetSampleCount(), 3);
  EXPECT_EQ(doc.Samples().Time(2), LocalTime(2016, 3, 5, 8, 5, 0) + 2000000);

  // An integration time beyond the whole-number range is not taken: the read gives none,
  // and nothing of the document's before stays (a fresh document's 1 s).
  for (const char* ts : {"Ts= 99999999", "Ts= 999999:00:00"}) {
    SCOPED_TRACE(ts);
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.integrationTime = 7; });
    Read(WriteGbk(folder.path / "LOG_T.NX", RunHeader("sample t:Leqt Sample:1s", ts) + RunLine(9, {1})), 26);
    ASSERT_EQ(doc.GetSampleCount(), 1);
    EXPECT_EQ(doc.IntegrationTime(), 1);
  }
  Read(WriteGbk(folder.path / "LOG_U.NX",
                RunHeader("sample t:Leqt Sample:1s", "Ts= 596523:00:00") + RunLine(9, {1})),
       26);
  EXPECT_EQ(doc.IntegrationTime(), 596523 * 3600);

  // A header without "Run@": the data follow line 3, the rate of an earlier read is not used.
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = 46.875f; });
  Read(WriteGbk(folder.path / "LOG_E.NX", "Name:R\r\nx\r\nno run\r\n" + RunLine(9, {1, 2, 3}) +
                                               RunLine(9, {4, 5, 6})),
       26);
  EXPECT_FLOAT_EQ(doc.SampleRate(), CTarvexDoc::kRateUnknown);
  ASSERT_EQ(doc.GetSampleCount(), 2);
  EXPECT_FLOAT_EQ(Value(1, 2), 6);
  EXPECT_EQ(doc.Samples().Time(0), LocalTime(2015, 1, 1, 0, 0, 1));
}

// ---- Level log ----------------------------------------------------------------------------

TEST_F(ReaderTest, LevelLogReadsCarriageReturnLines) {
  doctest::SetInfoText(doc, CTarvexDoc::kStartDate, "2016-03-05");
  doctest::SetInfoText(doc, CTarvexDoc::kStartTime, "08:05:00");
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = 2; });
  std::string path = WriteGbk(folder.path / "level.txt",
                              "Time LAFi LASi LAIi LAeqt\rsecond\r"
                              "60.10 61.20 62.30 63.40\r"
                              "2016-03-05 08:05:01\r"   // 19 characters: a time stamp
                              "60.1 61.2 62.3 6.4\r"    // 18 characters: a sample
                              "70.10 71.20 72.30 73.40\r");
  Notify notify;
  EXPECT_EQ(tarvex::readers::ReadLevelLog(doc, &notify, path), 1);
  EXPECT_EQ(notify.calls, 1);
  EXPECT_EQ(doc.FileType(), 21);
  EXPECT_EQ(doc.BandCount(), 4);
  EXPECT_EQ(doc.AnalysedColumn(), 3);
  EXPECT_EQ(doc.GetColumnName(3), "LAeqt");
  ASSERT_EQ(doc.GetSampleCount(), 3);
  EXPECT_FLOAT_EQ(Value(1, 3), 6.4f);
  EXPECT_FLOAT_EQ(Value(2, 0), 70.1f);
  const std::int64_t start = LocalTime(2016, 3, 5, 8, 5, 0);
  EXPECT_EQ(doc.Samples().Time(1), start);
  EXPECT_EQ(doc.Samples().Hundredths(1), 50);
  EXPECT_EQ(doc.Samples().Time(2), start + 1);

  // Neither "LAFi" nor "LAeqt": columns and code as they were.
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 26; });
  EXPECT_EQ(tarvex::readers::ReadLevelLog(doc, nullptr, WriteGbk(folder.path / "l2.txt", "Time\rx\r1 2 3 4 5 6 7 8\r")), 1);
  EXPECT_EQ(doc.FileType(), 26);
  EXPECT_EQ(doc.GetColumnName(0), "LAFi");
}

// ---- Codes 14 and 24 ----------------------------------------------------------------------

TEST_F(ReaderTest, SerialLogTwoSectionsAppendAndShareTheExtremes) {
  std::string text = "Name:PA Serial:1\r\n2016-03-05 08:05:00\r\n1/3-LOG Sample:100ms\r\n"
                     "R:30-130dB Ts=00:00:10 Wei:A\r\nx\r\ny\r\n"
                     "No.     SPL(Z) SPL(C) 1kHz 8Hz\r\n";
  for (int i = 0; i < 10; ++i) text += FixedLine(8, Ramp(43, 30.0f + i), "%9.1f", "%7.1f");
  text += "\r\n08:05:01\r\n";  // a blank line and a line with ':' repeat the values
  text += "Name:PB Serial:2\r\n2016-03-05 09:00:00\r\n1/3-LOG Sample:1000ms\r\n"
          "R:30-130dB Ts=00:00:03 Wei:C\r\nx\r\ny\r\nNo.     SPL(Z) SPL(C) 1kHz\r\n";
  for (int i = 0; i < 3; ++i) text += FixedLine(8, Ramp(40, 90.0f + i), "%9.1f", "%7.1f");
  Read(WriteGbk(folder.path / "serial.NX", text), 14);
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(doc.GetSampleCount(), 15);
  const std::int64_t first = LocalTime(2016, 3, 5, 8, 5, 0);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(doc.Samples().Time(i), first);
    EXPECT_EQ(doc.Samples().Hundredths(i), 10 * i);
  }
  EXPECT_FLOAT_EQ(Value(0, 42), 72);  // 43 values per line with "8Hz"
  EXPECT_FLOAT_EQ(Value(10, 0), Value(9, 0));
  EXPECT_FLOAT_EQ(Value(11, 42), Value(9, 42));
  EXPECT_EQ(doc.Samples().Time(10), first + 1);
  EXPECT_EQ(doc.Samples().Hundredths(11), 10);
  // The second section restarts its times, reads 40 values, and its header holds now.
  const std::int64_t second = LocalTime(2016, 3, 5, 9, 0, 0);
  EXPECT_EQ(doc.Samples().Time(12), second);
  EXPECT_EQ(doc.Samples().Time(13), second + 1);
  EXPECT_FLOAT_EQ(Value(12, 39), 129);
  EXPECT_FLOAT_EQ(Value(12, 40), 0);
  EXPECT_EQ(doc.BandCount(), 40);
  EXPECT_EQ(doc.SelectedBand(), 2);
  EXPECT_EQ(doc.GetColumnName(7), "20kHz");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kMode), "1/3OCT");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kWeighting), "C");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "PB");
  EXPECT_EQ(doc.FileType(), 14);
  // The extremes cover both sections.
  EXPECT_FLOAT_EQ(doc.ColumnMin()[0], 30);
  EXPECT_FLOAT_EQ(doc.ColumnMax()[0], 92);
  EXPECT_FLOAT_EQ(doc.ColumnMax()[42], 81);
}

TEST_F(ReaderTest, SerialLogStatisticsSectionOfVariantB) {
  struct Case {
    const char* name;
    const char* columnHeader;
    const char* period;
    int bands;
    std::vector<std::string> labels;
    float rate;
  };
  const std::vector<Case> cases = {
      {"pair", "No.      LAF(dB)   LCF(dB)", "100ms", 2, {"LA", "LC"}, 10},
      {"single", "No.      LAF(dB)", "100ms", 1, {"LAF"}, 10},
      {"no ms in the period", "No.      LAF(dB)   LCF(dB)", "1s", 2, {"LA", "LC"}, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = std::string("Serial:2\r\nR:30-130dB Ts=00:01:00 Wei:A\r\nCal:94.0dB\r\n"
                                   "Name: Date Time Mode Sample\r\n----\r\n"
                                   "P2 2016-03-05 09:00:00 STA-LOG ") +
                       c.period + "\r\n" + c.columnHeader + "\r\n" +
                       FixedLine(8, {60.1f, 70.2f}, "%6.1f", "%6.1f") +
                       FixedLine(8, {61.1f, 71.2f}, "%6.1f", "%6.1f");
    Read(WriteGbk(folder.path / "stat.NX", text), 14);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(doc.FileType(), 24);
    EXPECT_EQ(doc.BandCount(), c.bands);
    EXPECT_EQ(doc.GetColumnNames(), c.labels);
    EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kWeighting), c.bands == 2 ? "F" : "A");
    EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kMode), "STA-");
    EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "P2");
    EXPECT_EQ(doc.IntegrationTime(), 60);
    EXPECT_FLOAT_EQ(doc.SampleRate(), c.rate);
    ASSERT_EQ(doc.GetSampleCount(), 2);
    EXPECT_FLOAT_EQ(Value(1, 0), 61.1f);
    EXPECT_FLOAT_EQ(Value(1, 1), c.bands == 2 ? 71.2f : 0.0f);
  }

  // The mode is cut to its first four characters as the program's GBK text counts them: a
  // Chinese character takes two of them and is never split.
  for (const auto& [kind, cut] : std::vector<std::pair<std::string, std::string>>{
           {"统STA-LOG", "统ST"}, {"统统STA-LOG", "统统"}, {"STA统-LOG", "STA"}}) {
    SCOPED_TRACE(kind);
    Read(WriteGbk(folder.path / "stat3.NX",
                  "Serial:2\r\nR:30-130dB Ts=00:01:00 Wei:A\r\nName: Date\r\n----\r\n"
                  "P2 2016-03-05 09:00:00 " + kind + " 100ms\r\nNo.      LAF(dB)\r\n" +
                      FixedLine(8, {55.5f}, "%6.1f", "%6.1f")),
         14);
    EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kMode), cut);
  }

  // Variant B without its range line says so and reads on.
  box.ClearAll();
  std::string text = "Serial:3\r\nnothing\r\nName: Date\r\n----\r\n"
                     "P3 2016-03-05 09:00:00 STA-LOG 100ms\r\nNo.      LAF(dB)\r\n" +
                     FixedLine(8, {55.5f}, "%6.1f", "%6.1f");
  Read(WriteGbk(folder.path / "stat2.NX", text), 24);
  EXPECT_EQ(Messages(), std::vector<std::string>{"数据格式不正确"});
  EXPECT_EQ(doc.GetSampleCount(), 1);
}

TEST_F(ReaderTest, SerialLogAllWeightingsWithPosition) {
  std::string text = "Name:PL Serial:3\r\n2016-03-05 08:05:00 Lat:N0 E0 10\r\nALL-LOG Sample:1000ms\r\n"
                     "R:30 Ts=00:00:10 Wei:A\r\nx\r\ny\r\nNo.     LAFi(dB) Lat Lon Alt\r\n"
                     "00000001 65.3 3012.3456N 12034.5678E 100.5\r\n";
  Read(WriteGbk(folder.path / "all.NX", text), 14);
  EXPECT_EQ(doc.FileType(), 24);
  EXPECT_EQ(doc.BandCount(), 1);
  EXPECT_EQ(doc.GetColumnName(0), "LAFi(dB");
  ASSERT_EQ(doc.GetSampleCount(), 1);
  EXPECT_FLOAT_EQ(Value(0, 0), 65.3f);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kLatitude), "3012.3456N");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kLongitude), "12034.5678E");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kAltitude), "100.5");
}

TEST_F(ReaderTest, SerialLogMalformedFiles) {
  // More sections than a file may hold: a clear message, nothing read.
  std::string many;
  for (int i = 0; i < 101; ++i) many += "Serial\r\n";
  Read(WriteGbk(folder.path / "many.NX", many), 14);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件中的测量段多于100段，无法读取"});
  EXPECT_EQ(doc.GetSampleCount(), 0);

  // A zero sampling period is refused: the rate is not known.
  box.ClearAll();
  std::string zero = "Name:P Serial\r\n2016-03-05 08:05:00\r\n1/1-LOG Sample:0ms\r\n"
                     "R:1 Ts=00:00:10 Wei:A\r\nx\r\ny\r\nNo.     LZF\r\n" +
                     FixedLine(8, {50}, "%9.1f", "%7.1f") + FixedLine(8, {51}, "%9.1f", "%7.1f");
  Read(WriteGbk(folder.path / "zero.NX", zero), 14);
  EXPECT_TRUE(Messages().empty());
  EXPECT_FLOAT_EQ(doc.SampleRate(), CTarvexDoc::kRateUnknown);
  ASSERT_EQ(doc.GetSampleCount(), 2);
  EXPECT_EQ(doc.Samples().Time(0), LocalTime(2016, 3, 5, 8, 5, 1));
  EXPECT_EQ(doc.Samples().Hundredths(1), 0);
  EXPECT_EQ(doc.BandCount(), 1);

  // A range line that ends too soon after "Ts=" ends the read, saying so.
  box.ClearAll();
  std::string cut = "Name:P Serial\r\n2016-03-05 08:05:00\r\n1/1-LOG Sample:100ms\r\nR:1 Ts=00:0\r\n";
  Read(WriteGbk(folder.path / "cut.NX", cut), 14);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件的量程行不完整：“Ts=”后的测量时长不足9个字符，无法读取"});
  EXPECT_TRUE(doc.ReadDone());

  // A start year before 1970 cannot be a time value: the read ends, naming the file's start.
  box.ClearAll();
  std::string old = "Name:P Serial\r\n1950-03-05 08:05:00\r\n1/1-LOG Sample:100ms\r\n"
                    "R:1 Ts=00:00:10 Wei:A\r\nx\r\ny\r\nNo.     LZF\r\n" +
                    FixedLine(8, {50}, "%9.1f", "%7.1f");
  Read(WriteGbk(folder.path / "old.NX", old), 14);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件的开始时间（1950-03-05 08:05:00）早于1970年，无法读取"});

  // No "Serial" line: no samples, and a message that says so; the document keeps what it held.
  box.ClearAll();
  const int held = doc.GetSampleCount();
  Read(WriteGbk(folder.path / "none.NX", "nothing here\r\n"), 14);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件格式非法，无有效数据"});
  EXPECT_EQ(doc.GetSampleCount(), held);
}

// ---- Code 20 ------------------------------------------------------------------------------

// A one-octave sample log as the instrument writes it with its 16 Hz band: the three sound
// levels, then the bands from 16 kHz down to 16 Hz, one line per 100 ms. Line r holds
// 40 + 10 r + k in column k.
std::string OctaveSampleLog14(int rows) {
  std::string text = "Name:P3\r\n2016-03-05 08:05:00\r\n1/1-LOG Sample:100ms\r\n"
                     "R:30-130dB Ts=00:00:10 Wei:A\r\nx\r\n"
                     "No.      SPL(Z) SPL(C) SPL(A)  16kHz   8kHz   4kHz   2kHz   1kHz  500Hz  250Hz  "
                     "125Hz   63Hz 31.5Hz   16Hz\r\n";
  for (int r = 0; r < rows; ++r) text += FixedLine(8, Ramp(14, 40.0f + 10 * r), "%9.1f", "%7.1f");
  return text;
}

TEST_F(ReaderTest, SampleLogOctaveWith16HzReadsFourteenBands) {
  std::string text = OctaveSampleLog14(2);
  text.replace(text.rfind("\r\n", text.size() - 3) + 4, 1, ":");  // a line with ':' is read like any other
  Read(WriteGbk(folder.path / "s.txt", text), 20);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(doc.GetColumnName(12), "31.5Hz");
  EXPECT_EQ(doc.GetColumnName(13), "16Hz");
  EXPECT_EQ(doc.BandCount(), 14);
  EXPECT_EQ(doc.SelectedBand(), 7);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kMode), "1/1OCT");
  EXPECT_EQ(doc.IntegrationTime(), 10);
  EXPECT_EQ(doc.FileType(), 20);
  EXPECT_FLOAT_EQ(doc.SampleRate(), 10);
  ASSERT_EQ(doc.GetSampleCount(), 2);
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 14; ++k) EXPECT_FLOAT_EQ(Value(r, k), 40.0f + 10 * r + k) << "line " << r << ", " << doc.GetColumnName(k);
  }
  EXPECT_FLOAT_EQ(doc.ColumnMax()[13], 63);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[13], 53);
  EXPECT_EQ(doc.Samples().Hundredths(1), 10);
}

TEST_F(ReaderTest, SampleLogSummaryIsChosenByItsOwnLayout) {
  // A one-third-octave log after an earlier read left record kind 2 in the document.
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.recordKind = 2; });
  WriteGbk(folder.path / "A_1_3.txt", std::string(kThirdOctaveSummary) + "\r\n" + SummaryValues(43));
  WriteGbk(folder.path / "A_STA.txt", "nothing\r\n");
  std::string text = "Name:P4\r\n2016-03-05 08:05:00\r\n1/3-LOG Sample:100ms\r\n"
                     "R:30-130dB Ts=00:00:10 Wei:A\r\nx\r\nNo.     SPL(Z) SPL(C) 1kHz\r\n" +
                     FixedLine(8, Ramp(40, 40), "%9.1f", "%7.1f");
  Read(WriteGbk(folder.path / "A_L_T.txt", text), 20);
  EXPECT_EQ(doc.RecordKind(), 1);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kLatitude), "3012.34N");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kLongitude), "12034.56E");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kAltitude), "88.5");
  EXPECT_EQ(doc.BandCount(), 40);
  ASSERT_EQ(doc.GetSampleCount(), 1);
  EXPECT_FLOAT_EQ(Value(0, 39), 79);

  // A statistics log (no "Name:" line: no point name, nothing of the read before stays) uses
  // the statistics summary.
  WriteGbk(folder.path / "C_STA.txt",
           "测点名\t测试日期\t测试时间\t方式 \t经历时间\t 计权\tLAeq \tLCeq \tLZeq \tLmax \tLmin \t L5  "
           "\t L10 \t L50 \t L90 \t L95 \t SD  \t SEL \tLCpk(dB)\tLat.(deg)\tLon.(deg)\tAlt.(m)  "
           "\tVel.(km/h)\r\n" + SummaryValues(20));
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.recordKind = 1; });
  doctest::SetInfoText(doc, CTarvexDoc::kLatitude, "");
  std::string stats = "no name\r\n2016-03-05 08:05:00\r\nStat.-LOG Sample:1000ms\r\n"
                      "R:30-130dB Ts=00:00:10 Wei:A\r\nx\r\nNo.      LAF(dB)   LCF(dB)\r\n" +
                      FixedLine(8, {60.1f, 70.2f}, "%6.1f", "%6.1f");
  Read(WriteGbk(folder.path / "C_L_T.txt", stats), 20);
  EXPECT_EQ(doc.RecordKind(), 2);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kMode), "Stat.-LOG");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kWeighting), "A");
  EXPECT_EQ(doc.GetColumnNames(), (std::vector<std::string>{"LAF", "LCF"}));
  EXPECT_EQ(doc.FileType(), 20);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kLatitude), "3012.34N");
}

TEST_F(ReaderTest, SampleLogHeaderCases) {
  struct Case {
    const char* name;
    const char* date;
    const char* kind;
    std::int64_t start;  // 0: no samples
    std::vector<std::string> messages;
    const char* range = "no range";  // line 4
  };
  const std::vector<Case> cases = {
      {"no date", "nothing", "ALL-LOG Sample:1000ms", LocalTime(2010, 1, 1, 0, 0, 0), {}},
      {"year 1899", "1899-03-05 08:05:00", "ALL-LOG Sample:1000ms",
       LocalTime(2015, 3, 5, 8, 5, 0), {}},
      {"year 1950", "1950-03-05 08:05:00", "ALL-LOG Sample:1000ms", 0,
       {"文件的开始时间（1950-03-05 08:05:00）早于1970年，无法读取"}},
      {"unknown kind", "2016-03-05 08:05:00", "XYZ-LOG Sample:1000ms", 0, {"数据格式不对"}},
      {"range line cut", "2016-03-05 08:05:00", "ALL-LOG Sample:1000ms", 0,
       {"文件的量程行不完整：“Ts=”后的测量时长不足9个字符，无法读取"}, "R:1 Ts=00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box.ClearAll();
    // Line 4 is no range line: the column header is line 7.
    std::string text = std::string("Name:P\r\n") + c.date + "\r\n" + c.kind + "\r\n" + c.range +
                       "\r\nx\r\ny\r\nNo.     LAFi LASi\r\n" +
                       FixedLine(8, Ramp(12, 40), "%6.1f", "%7.1f");
    const Seen held = SeenOf(doc);
    Read(WriteGbk(folder.path / "h.txt", text), 20);
    EXPECT_EQ(Messages(), c.messages);
    if (c.start == 0) {
      EXPECT_EQ(SeenOf(doc), held);  // refused: the document keeps what it held
      continue;
    }
    ASSERT_EQ(doc.GetSampleCount(), 1);
    EXPECT_EQ(doc.Samples().Time(0), c.start);
    EXPECT_EQ(doc.BandCount(), 12);
    EXPECT_FLOAT_EQ(Value(0, 11), 51);
  }
}
