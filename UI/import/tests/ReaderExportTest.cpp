// The readers of text exports: one-third-octave exports (code 10) and the instrument text
// exports (codes 21 and 12).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/tests/DataEdit.h"
#include "import/tests/ReaderTestUtil.h"

using namespace readertest;
using doctest::LocalTime;

namespace {

// The 34 band labels line up one to one with the values OctaveLine writes: label 0 is "10", label
// 31 "12.5k" and label 33 "20k". There is no line end here, so each test adds its own.
const char* kOctaveHeader =
    "time\t\t\tmsec\t10\t12.5\t16\t20\t25\t31.5\t40\t50\t63\t80\t100\t125\t160\t200\t250\t315\t"
    "400\t500\t630\t800\t1000\t1250\t1600\t2000\t2500\t3150\t4k\t5k\t6.3k\t8k\t10k\t12.5k\t16k\t20k";

// Value k is base + k, so a test can tell a shifted column from its number: base 40 puts 73 in
// column 33. The line end is part of the result, which the progress sum in the first test relies
// on.
std::string OctaveLine(const char* date, const char* time, int msec, float base) {
  std::string line = std::string(date) + "\t" + time + "\t" + std::to_string(msec);
  for (int k = 0; k < 34; ++k) line += "\t" + Format("%.1f", base + k);
  return line + "\r\n";
}

// Numbers separated by blanks.
std::string Numbers(int count, float base) {
  // Each number has a blank before it, so the result can be put straight behind a time stamp.
  // Column k holds base + k, and the checks on the last column count on that.
  std::string text;
  for (int k = 0; k < count; ++k) text += " " + Format("%.1f", base + k);
  return text;
}

// Both header lines carry their line end, unlike kOctaveHeader and the column forms below, where
// the caller adds it.
const char* kEnglishHeader = "Project name\t Meas.Date\t  Time  \t Mode \trun time\tweight\r\n";
const char* kChineseHeader = "测点名   \t  测试日期\t测试时间\t 方式 \t经历时间\t 计权\r\n";

// Only 25 labels stand here, yet the cases that use this line expect 36 bands and rows of 36
// values: the line tells the reader which form it has, not how many columns.
const char* kForm1 =
    "12.5\t 16Hz\t 20Hz\t 25Hz\t 31.5\t 40Hz\t 50Hz\t 63Hz\t 80Hz\t100Hz\t125Hz\t160Hz\t200Hz\t"
    "250Hz\t 315 \t 400H\t 500H\t 630H\t 800H\t  1kH\t  1k2\t 1k6H\t  2kH\t 2k5H\t  3k1";
// Eleven octave labels and one level. The case built on it has rows of 20 values, of which
// BandCount tells 9, and its first column name is the level's, not "16Hz".
const char* kForm3 = "16Hz\t31Hz5\t 63Hz\t125Hz\t250Hz\t500Hz\t 1kHz\t 2kHz\t 4kHz\t 8kHz\t16kHz\t LZFi";

}  // namespace

// ---- Code 10 ------------------------------------------------------------------------------

TEST_F(ReaderTest, OctaveExportReadsBandsTimesAndKeepsValuesOfABlankLine) {
  std::string path = WriteGbk(folder.path / "oct.txt",
                              std::string(kOctaveHeader) + "\r\n" +
                                  OctaveLine("2016-03-05", "08:05:00", 500, 40) +
                                  OctaveLine("2016-03-05", "08:05:01", 0, 50) + "\r\n");
  Read(path, 10);
  EXPECT_TRUE(Messages().empty());
  // Two data lines and the blank one: a blank line makes a sample too.
  ASSERT_EQ(doc.GetSampleCount(), 3);
  EXPECT_EQ(doc.BandCount(), 34);
  EXPECT_EQ(doc.GetColumnName(0), "10Hz");
  EXPECT_EQ(doc.GetColumnName(31), "12.5kHz");
  EXPECT_EQ(doc.GetColumnName(33), "20kHz");
  EXPECT_FLOAT_EQ(Value(0, 0), 40);
  EXPECT_FLOAT_EQ(Value(0, 33), 73);
  EXPECT_EQ(doc.Samples().Hundredths(0), 500);  // the msec column as it is
  EXPECT_EQ(Label(0), "2016-03-05 08:05:00");
  EXPECT_EQ(doc.Samples().Time(0), LocalTime(2016, 3, 5, 8, 5, 0));
  // The blank line repeats the line before: values, label and time.
  EXPECT_FLOAT_EQ(Value(2, 5), 55);
  EXPECT_EQ(Label(2), Label(1));
  EXPECT_EQ(doc.Samples().Time(2), doc.Samples().Time(1));
  // Column 0 saw 40, then 50, and 50 again from the blank line.
  EXPECT_FLOAT_EQ(doc.ColumnMax()[0], 50);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[0], 40);
  // Columns 34 and 35 lie past the 34 bands, so no value was noted for them and they still hold
  // the extremes a read starts with: 0 as maximum, 1000 as minimum.
  EXPECT_FLOAT_EQ(doc.ColumnMax()[34], 0);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[35], 1000);
  // Every data line counts with its line end read as one character.
  const long long lines =
      static_cast<long long>(OctaveLine("2016-03-05", "08:05:00", 500, 40).size() +
                             OctaveLine("2016-03-05", "08:05:01", 0, 50).size()) - 2;
  // The 2 taken off above is one character for each of the two data lines, whose two-character
  // line end counts once. The 1 added here is the blank line. The header line is not in the sum.
  EXPECT_EQ(progressPos, lines + 1);
}

// The label is date, blank and time: 17 + 1 + 15 = 33 bytes. A cut at exactly 31 would split the
// last character and leave invalid UTF-8.
TEST_F(ReaderTest, OctaveExportCutsALongLabelBeforeACharacter) {
  // A label of 33 bytes keeps at most 31 of them, whole characters only.
  const std::string date = "2016年03月05日";  // 17 bytes in UTF-8
  const std::string time = "08时05分00秒";     // 15 bytes
  Read(WriteGbk(folder.path / "oct2.txt", std::string(kOctaveHeader) + "\r\n" +
                                              OctaveLine(date.c_str(), time.c_str(), 0, 40)),
       10);
  ASSERT_EQ(doc.GetSampleCount(), 1);
  // 17 + 1 + 12 = 30 bytes are kept. The next character takes three bytes and would reach 33, so
  // the label ends one byte short of the limit.
  EXPECT_EQ(Label(0), date + " 08时05分00");
}

TEST_F(ReaderTest, OctaveExportWithoutHeaderOrFile) {
  // The header has the time and msec columns but no band labels. The data line after it is well
  // formed, so the refusal comes from the header alone.
  std::string path = WriteGbk(folder.path / "bad.txt", "time\tmsec\r\n" +
                                                           OctaveLine("2016-03-05", "08:05:00", 0, 40));
  Read(path, 10);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件格式错误"});
  EXPECT_EQ(doc.GetSampleCount(), 0);

  // A file that cannot be opened leaves the document as it was, and says why.
  box.ClearAll();
  // One sample is put in first, so that a reader which clears the document before opening the file
  // shows up as a count of 0.
  doctest::AddSample(doc, CDateObject());
  Read((folder.path / "missing.txt").string(), 10);
  EXPECT_EQ(Messages(), std::vector<std::string>{"无法打开文件:" + (folder.path / "missing.txt").string() +
                                                 "（文件或文件夹不存在）"});
  EXPECT_EQ(doc.GetSampleCount(), 1);
}

// Every reader of a text file opens it before it begins the read: one that cannot be opened
// leaves the samples there.
TEST_F(ReaderTest, AFileThatCannotBeOpenedLeavesTheSamplesWithEveryTextReader) {
  for (int code : {10, 12, 14, 20, 21, 24, 26}) {
    SCOPED_TRACE(code);
    // Each code starts again from exactly one sample, so a reader that loses it or adds to it
    // cannot hide behind the result of the code before.
    doctest::RemoveAllSamples(doc);
    doctest::AddSample(doc, CDateObject());
    Read((folder.path / "missing.txt").string(), code);
    EXPECT_EQ(doc.GetSampleCount(), 1);
  }
}

// ---- Code 21 ------------------------------------------------------------------------------

TEST_F(ReaderTest, TextExportEnglishHeaderSingleLevelAt46875) {
  // The rows start at the seventh line. The "5" and "6" stand for the fifth and sixth lines, which
  // this format passes over; if they were read as data, there would be 102 samples and the first
  // value would be 5.
  std::string text = std::string(kEnglishHeader) +
                     "P1 2016/3/5 8:05:00 STA01 00:10:00 A note\r\n"
                     "frequency:46.875Hz\r\n"
                     "Time\tLAFinst(dB)\r\n"
                     "5\r\n6\r\n";
  for (int i = 0; i < 100; ++i) text += Format("  %.1f\r\n", 60.0 + i % 7);
  Read(WriteGbk(folder.path / "A_L_T.txt", text), 21);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "P1");
  // "STA01" in the file: the mode is kept without the digits behind it.
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kMode), "STA");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kWeighting), "A");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kNote), "note");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "00h10m00s");
  EXPECT_FLOAT_EQ(doc.SampleRate(), 46.875f);
  EXPECT_EQ(doc.FileType(), 21);
  EXPECT_EQ(doc.RecordKind(), 2);
  EXPECT_EQ(doc.BandCount(), 1);
  // With a single level the value goes to column 1 and column 0 stays 0, although the level's name
  // stands at index 0. The analysed column has to be 1 to find the data.
  EXPECT_EQ(doc.AnalysedColumn(), 1);
  EXPECT_EQ(doc.GetColumnName(0), "LAFi");
  ASSERT_EQ(doc.GetSampleCount(), 100);
  EXPECT_FLOAT_EQ(Value(0, 1), 60);
  EXPECT_FLOAT_EQ(Value(1, 1), 61);
  EXPECT_FLOAT_EQ(Value(0, 0), 0);
  const std::int64_t start = LocalTime(2016, 3, 5, 8, 5, 0);
  // Row i lies at i * 100 / 46.875 hundredths, cut and not rounded: row 7 gives 14.93 and so 14,
  // row 8 gives 17.07 and so 17.
  const std::vector<int> hundredths = {0, 2, 4, 6, 8, 10, 12, 14, 17};
  for (std::size_t i = 0; i < hundredths.size(); ++i) {
    EXPECT_EQ(doc.Samples().Hundredths(i), hundredths[i]) << i;
  }
  // Seconds turn over after a whole number of rows, not where division would put them. Row 46
  // would lie at 0.98 s, but it opens the next second at hundredth 0, and the one after opens 47
  // rows later, at row 93.
  EXPECT_EQ(doc.Samples().Time(45), start);
  EXPECT_EQ(doc.Samples().Time(46), start + 1);
  EXPECT_EQ(doc.Samples().Hundredths(46), 0);
  EXPECT_EQ(doc.Samples().Time(93), start + 2);
  // The hundredths are padded with a blank, not a zero.
  EXPECT_EQ(Label(1), "2016-03-05 08:05:00. 2");
}

TEST_F(ReaderTest, TextExportColumnFormsSetTheBandDescriptionAndRate) {
  // One form of column line with the description it must lead to. The name is only for the trace
  // of a failed check.
  struct Case {
    const char* name;
    std::string rateLine;
    std::string columnLine;
    std::string row;
    float rate;
    bool warning;
    int bands, recordKind, fileType, analysedColumn;
    const char* firstLabel;
    int lastColumn;  // last column the row fills
  };
  const std::string stamp = "2016-03-05 08:05:00.00";
  // The number in the rate line is not always the rate. An 8 gives 22.93883 with third-octave
  // columns and 46.875 with octave bands and levels, while 10 with the nine levels stays 10. All
  // cases are read into the same document, so a description left over from the case before would
  // fail the next one.
  const std::vector<Case> cases = {
      {"third-octave at rate 1", "采样频率1", std::string("Time\t") + kForm1, Numbers(36, 30),
       1, true, 36, 1, 12, 32, "12.5Hz", 35},
      {"third-octave at another rate", "采样频率8", std::string("Time\t") + kForm1,
       Numbers(36, 30), 22.93883f, false, 36, 1, 12, 32, "12.5Hz", 35},
      {"octave bands and levels, stamped", "collect ,sample:8",
       std::string("YYYY-MM-DD hh:mm:ss.ss\t") + kForm3, stamp + Numbers(20, 30), 46.875f, false,
       9, 2, 21, 18, "LZFi", 19},
      // Rows of 19 characters and the line end: data rows, since these rows carry no times.
      {"Leq three, untimed", "一秒等效声级采集1", "Time\tLAeq1\tLCeq1\tLZeq1(dB)",
       Numbers(3, 30) + "    ", 1, true, 3, 2, 21, 2, "LAeq1", 2},
      {"octave and Leq", "collect Leq1s1",
       "YYYY\t16Hz\t31Hz5\t 63Hz\t125Hz\t250Hz\t500Hz\tLAeq1\tLCeq1\tLZeq1(dB)",
       "2016-03-05 08:05:00" + Numbers(14, 30), 1, true, 14, 2, 21, 8, "16Hz", 13},
      {"nine levels at the header rate", "采样频率10", "Time\tLZFi\t LZSi\t LZIi",
       Numbers(9, 30), 10, false, 9, 2, 21, 7, "LZFi", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box.ClearAll();
    // The "x" and "y" fill the fifth and sixth lines, which are passed over. The row is written
    // twice so that the checks can look at a sample that is not the first.
    std::string text = std::string(kChineseHeader) + "点1 2016-03-05 08:05:00 1/302 00:00:10 A\r\n" +
                       c.rateLine + "\r\n" + c.columnLine + "\r\nx\r\ny\r\n" + c.row + "\r\n" +
                       c.row + "\r\n";
    Read(WriteGbk(folder.path / "form.txt", text), 21);
    EXPECT_FLOAT_EQ(doc.SampleRate(), c.rate);
    // The message is about rows more than 0.5 s apart. Rate 1 leaves a whole second between them,
    // whichever form the columns have; rate 10 leaves 0.1 s and is silent.
    if (c.warning) {
      EXPECT_EQ(Messages(), std::vector<std::string>{
                                "采样间隔大于0.5秒\r\n分析结果将不准确"});
    } else {
      EXPECT_TRUE(Messages().empty());
    }
    EXPECT_EQ(doc.BandCount(), c.bands);
    EXPECT_EQ(doc.RecordKind(), c.recordKind);
    EXPECT_EQ(doc.FileType(), c.fileType);
    EXPECT_EQ(doc.AnalysedColumn(), c.analysedColumn);
    EXPECT_EQ(doc.GetColumnName(0), c.firstLabel);
    EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "点1");
    // "1/302" in the file is kept as "1/3".
    EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kMode), "1/3");
    ASSERT_EQ(doc.GetSampleCount(), 2);
    EXPECT_FLOAT_EQ(Value(1, 0), 30);
    EXPECT_FLOAT_EQ(Value(1, c.lastColumn), 30 + c.lastColumn);
    // The column after the last filled one must stay 0. For the three Leq values that is column 3,
    // which the octave cases before it did fill.
    if (c.lastColumn < 42) {
      EXPECT_FLOAT_EQ(Value(1, c.lastColumn + 1), 0);
    }
  }
}

TEST_F(ReaderTest, TextExportTimeLinesBlankRowsAndUnmatchedForm) {
  // A time line later than the start, then rows at 10 per second with a blank one among them.
  std::string text = std::string(kChineseHeader) +
                     "P 2016-03-05 08:05:00 STA02 00:10:00 A\r\n"
                     "采样频率10\r\nTime\tLZFi\t LZSi\t LZIi\r\nx\r\ny\r\n" +
                     Numbers(9, 40) + "\r\n" + "2016-03-05 08:15:00\r\n" + "\r\n";
  for (int i = 0; i < 12; ++i) text += Numbers(9, 41 + i) + "\r\n";
  Read(WriteGbk(folder.path / "t.txt", text), 21);
  // One row before the time line, the blank row and twelve rows after it: 14. The time line itself
  // makes no sample.
  ASSERT_EQ(doc.GetSampleCount(), 14);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "00h10m00s");
  EXPECT_FLOAT_EQ(Value(1, 8), Value(0, 8));  // the blank row repeats the previous values
  const std::int64_t start = LocalTime(2016, 3, 5, 8, 5, 0);
  // The time line at 08:15:00 does not move the clock: rows go on being counted from the header's
  // 08:05:00 at ten a second, so sample 9 is at 0.90 s and sample 10 opens the next second.
  EXPECT_EQ(doc.Samples().Time(9), start);
  EXPECT_EQ(doc.Samples().Hundredths(9), 90);
  EXPECT_EQ(doc.Samples().Time(10), start + 1);
  // The last row starts at 41 + 11 = 52, so its column 8 holds 60. The lowest value of column 0 is
  // the 40 of the first row.
  EXPECT_FLOAT_EQ(doc.ColumnMax()[8], 60);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[0], 40);

  // A column line that matches no form describes no columns: nothing of the earlier read's
  // band description stays to fill its rows (a fresh document's one band, no value read).
  std::string other = std::string(kChineseHeader) + "P 2016-03-05 08:05:00 STA 00:00:05 A\r\n" +
                      "采样频率1\r\nsomething else\r\nx\r\ny\r\n" + Numbers(9, 70) + "\r\n";
  Read(WriteGbk(folder.path / "u.txt", other), 21);
  EXPECT_EQ(doc.BandCount(), 1);
  // The read before described nine bands, so index 8 is the last name that could be left over from
  // it.
  EXPECT_EQ(doc.GetColumnName(8), "");
  ASSERT_EQ(doc.GetSampleCount(), 1);
  // The ninth number of the row is 78, but without a column description it is not stored. The row
  // still counts as a sample, and the rate still comes from the third line.
  EXPECT_FLOAT_EQ(Value(0, 8), 0);
  EXPECT_FLOAT_EQ(doc.SampleRate(), 1);
}

TEST_F(ReaderTest, TextExportHeaderErrors) {
  // Line 1 without a header: nothing is read, and the document keeps its texts.
  doctest::SetInfoText(doc, CTarvexDoc::kPointName, "old");
  Read(WriteGbk(folder.path / "h.txt", "nothing\r\nP 2016-03-05 08:05:00\r\n"), 21);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件格式错误"});
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "old");
  EXPECT_EQ(doc.GetSampleCount(), 0);

  // Line 3 without a rate keyword: message with the caption; the read is refused whole.
  box.ClearAll();
  Read(WriteGbk(folder.path / "r.txt", std::string(kChineseHeader) +
                                           "P2 2016-03-05 08:05:00\r\nno rate\r\nx\r\n"),
       21);
  EXPECT_EQ(Messages(), std::vector<std::string>{"文件格式错误"});
  EXPECT_EQ(box.captions, std::vector<std::string>{"文件出错"});
  // The point name "P2" stands in the second line, before the line that fails. Had the reader
  // written to the document as it went along, the name would now be "P2".
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "old");
  EXPECT_EQ(doc.GetSampleCount(), 0);

  // A file that cannot be opened changes nothing, and says why.
  box.ClearAll();
  Read((folder.path / "missing.txt").string(), 21);
  EXPECT_EQ(Messages(), std::vector<std::string>{"无法打开文件:" + (folder.path / "missing.txt").string() +
                                                 "（文件或文件夹不存在）"});
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "old");

  // Date corrections: year 15 and hour 24.
  box.ClearAll();
  Read(WriteGbk(folder.path / "d.txt", std::string(kChineseHeader) +
                                           "P 15-3-5 24:05:00\r\n采样频率1\r\nLZFi\t LZSi\t LZIi\r\n"
                                           "x\r\ny\r\n" + Numbers(9, 1) + "\r\n"),
       21);
  ASSERT_EQ(doc.GetSampleCount(), 1);
  // Year 15 is taken as 2015. Hour 24 becomes hour 0 of the same day, so the result is 00:05 on
  // the 5th, not on the 6th.
  EXPECT_EQ(doc.Samples().Time(0), LocalTime(2015, 3, 5, 0, 5, 0));
}

TEST_F(ReaderTest, TextExportTakesThePositionFromTheSummaryFile) {
  std::string summaryHeader =
      "测点名\t测试日期\t测试时间\t方式 \t经历时间\t 计权\tLAeq \tLCeq \tLZeq \tLmax \tLmin \t L5  \t L10 "
      "\t L50 \t L90 \t L95 \t SD  \t SEL \tLCpk(dB)  \tLat.(deg)\tLon.(deg)\tAlt.(m)  \tVel.(km/h)";
  // Nineteen fillers for the nineteen columns ahead of the latitude, so the position is found only
  // if the reader counts the columns rightly. The speed closes the line.
  std::string values;
  for (int i = 1; i <= 19; ++i) values += "v" + std::to_string(i) + " ";
  values += "3012.34N 12034.56E 100.5 0";
  // The summary must be in the folder before the read: only A_L_T.txt is passed to Read, and the
  // reader finds A_STA.txt beside it by the shared start of the name.
  WriteGbk(folder.path / "A_STA.txt", summaryHeader + "\r\n" + values + "\r\n");
  std::string text = std::string(kEnglishHeader) + "P 2016-03-05 08:05:00 STA 00:00:05 A\r\n" +
                     "frequency:1\r\nTime\tLZFi\t LZSi\t LZIi\r\nx\r\ny\r\n" + Numbers(9, 1) + "\r\n";
  Read(WriteGbk(folder.path / "A_L_T.txt", text), 21);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kLatitude), "3012.34N");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kLongitude), "12034.56E");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kAltitude), "100.5");
}

// ---- Code 12 ------------------------------------------------------------------------------

TEST_F(ReaderTest, OctaveTextExportReadsThirtySixBandsAfterTheStamp) {
  // Here the rows follow the fourth line directly, without the two passed-over lines of code 21,
  // and the text of the fourth line does not matter.
  std::string text = std::string(kChineseHeader) + "点2 2016-03-05 08:05:00 1/312 00:00:10 A\r\n" +
                     "采样频率1Hz\r\nanything\r\n";
  for (int i = 0; i < 3; ++i) text += "2016-03-05 08:05:00.00" + Numbers(36, 20 + i) + "\r\n";
  Read(WriteGbk(folder.path / "B_L_T.txt", text), 12);
  EXPECT_TRUE(Messages().empty());
  // The rate line says 1 Hz, but this format has a fixed rate for it and gives no warning. Code 21
  // takes the same number as 1.
  EXPECT_FLOAT_EQ(doc.SampleRate(), 22.93883f);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kMode), "1/312");  // only 1/302 is normalised here
  EXPECT_EQ(doc.BandCount(), 36);
  EXPECT_EQ(doc.SelectedBand(), 32);
  EXPECT_EQ(doc.ColumnOffset(), 0);
  EXPECT_EQ(doc.GetColumnName(32), "W_A");
  ASSERT_EQ(doc.GetSampleCount(), 3);
  EXPECT_FLOAT_EQ(Value(2, 0), 22);
  EXPECT_FLOAT_EQ(Value(2, 35), 57);
  EXPECT_EQ(doc.Samples().Time(0), LocalTime(2016, 3, 5, 8, 5, 0));
  // All three stamps end in .00, so the 4 comes from the row's index and the rate (4.36, cut), not
  // from the stamp.
  EXPECT_EQ(doc.Samples().Hundredths(1), 4);  // 100 / 22.93883

  // The first text fails at its header line. The second has a good header but no usable start or
  // rate behind it. Both must end in the same message and caption.
  for (const char* bad : {"nothing\r\n", "测点名   \t  测试日期\t测试时间\t 方式 \t经历时间\t 计权\r\nP\r\nrate\r\n"}) {
    box.ClearAll();
    Read(WriteGbk(folder.path / "bad.txt", bad), 12);
    EXPECT_EQ(Messages(), std::vector<std::string>{"文件格式错误"});
    EXPECT_EQ(box.captions, std::vector<std::string>{"文件出错"});
    EXPECT_EQ(doc.GetSampleCount(), 3);  // refused: the document keeps the export before
  }
}
