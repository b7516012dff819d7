// The readers of analysed workbooks (file-type codes 11 and 22) on workbooks of another
// spreadsheet writer.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "document/tests/DataEdit.h"
#include "import/AnalysedSheets.h"
#include "import/tests/AnalysedDayFile.h"
#include "import/tests/ReaderTestUtil.h"
#include "platform/excel/XlsxWriter.h"

namespace fs = std::filesystem;

namespace {

std::string Data(const char* name) { return (fs::path(TARVEX_TEST_DATA_DIR) / name).string(); }

class AnalysedSheetsTest : public readertest::ReaderTest {
 protected:
  // A copy of a fixture in the test's folder.
  std::string Copy(const char* name) {
    fs::path to = folder.path / name;
    fs::copy_file(Data(name), to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  std::vector<int> Hundredths() const {
    std::vector<int> h;
    for (std::size_t i = 0; i < doc.Samples().size(); ++i) h.push_back(doc.Samples().Hundredths(i));
    return h;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> l;
    for (int i = 0; i < doc.GetSampleCount(); ++i) l.push_back(Label(i));
    return l;
  }
};

}  // namespace

TEST_F(AnalysedSheetsTest, ThirdOctaveSheetByColumnNames) {
  Read(Data("analysed_third.xls"), 11);
  EXPECT_TRUE(Messages().empty());
  // The "1h" row marks; "00:01:00" holds no 'h' and is data.
  ASSERT_EQ(doc.GetSampleCount(), 3);
  EXPECT_EQ(Labels(), (std::vector<std::string>{"2016-03-05 08:05:00.25", "2016-03-05 08:05:07",
                                                "2016-03-05 08:05:08.5"}));
  // Hundredths from the fraction of the seconds, never the seconds' digits.
  EXPECT_EQ(Hundredths(), (std::vector<int>{25, 0, 50}));
  EXPECT_EQ(doc.Samples().Time(0), doctest::LocalTime(2016, 3, 5, 8, 5, 0));
  EXPECT_EQ(doc.Samples().Time(1), doctest::LocalTime(2016, 3, 5, 8, 5, 7));
  EXPECT_FLOAT_EQ(Value(0, 0), 40);
  EXPECT_FLOAT_EQ(Value(0, 23), 63);
  EXPECT_FLOAT_EQ(Value(1, 10), 51.5);
  EXPECT_FLOAT_EQ(Value(2, 5), 0);  // "n/a"
  EXPECT_FLOAT_EQ(doc.ColumnMax()[0], 42);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[0], 40);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[5], 0);
  EXPECT_FLOAT_EQ(doc.ColumnMax()[30], 0);  // reset up to column 35
  EXPECT_FLOAT_EQ(doc.ColumnMin()[30], 1000);
  EXPECT_EQ(doc.BandCount(), 24);
  EXPECT_EQ(doc.SelectedBand(), 10);
  EXPECT_EQ(doc.ColumnOffset(), 0);
  EXPECT_EQ(doc.GetColumnName(14), "1k25Hz");
  EXPECT_EQ(doc.GetColumnName(26), "W_Z");
  EXPECT_EQ(doc.FileType(), 11);
}

TEST_F(AnalysedSheetsTest, ThirdOctaveRetryNamesSwitchTheMarker) {
  Read(Data("analysed_third_retry.xlsx"), 11);
  EXPECT_TRUE(Messages().empty());
  // With the second list ':' marks: "00:01:00" is skipped and "1h" is data.
  ASSERT_EQ(doc.GetSampleCount(), 3);
  EXPECT_EQ(Label(2), "");
  EXPECT_FLOAT_EQ(Value(2, 0), 99);
  EXPECT_EQ(doc.Samples().Time(2), doctest::LocalTime(1971, 1, 1, 0, 0, 0));
  EXPECT_FLOAT_EQ(Value(1, 14), 55.5);  // the "1250Hz" column
}

TEST_F(AnalysedSheetsTest, OctaveSheetMarksEvents) {
  Read(Data("analysed_octave.xlsx"), 22);
  EXPECT_TRUE(Messages().empty());
  // Leq,T and Leq,1s rows are ignored, a marker of a Leq,T row included.
  ASSERT_EQ(doc.GetSampleCount(), 6);
  EXPECT_EQ(Label(3), "2016-03-05 08:05:03.25");  // a date cell with its hundredths
  EXPECT_EQ(Hundredths(), (std::vector<int>{0, 0, 0, 25, 0, 0}));
  ASSERT_EQ(doc.Events().size(), 2u);  // two markers in a row add one event only
  EXPECT_EQ(doc.Events()[0].m_start, 0);
  EXPECT_EQ(doc.Events()[0].m_end, 2);
  EXPECT_EQ(doc.Events()[0].m_startTime, "2016-03-05 08:05:00");
  EXPECT_EQ(doc.Events()[0].m_endTime, "2016-03-05 08:05:02");
  EXPECT_EQ(doc.Events()[1].m_start, 3);
  EXPECT_EQ(doc.Events()[1].m_end, 4);
  EXPECT_EQ(doc.Events()[1].m_included, 1);
  EXPECT_FLOAT_EQ(Value(5, 0), 57);
  EXPECT_FLOAT_EQ(Value(5, 13), 70);
  EXPECT_FLOAT_EQ(doc.ColumnMax()[0], 57);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[0], 50);
  EXPECT_EQ(doc.BandCount(), 3);
  EXPECT_EQ(doc.AnalysedColumn(), 11);
  EXPECT_EQ(doc.GetColumnName(0), "W_A");
}

TEST_F(AnalysedSheetsTest, BadWorkbooksLeaveDocumentAndFileAlone) {
  Read(Data("analysed_octave.xlsx"), 22);
  ASSERT_EQ(doc.GetSampleCount(), 6);
  struct Case {
    std::string path;
    const char* detail;
  } cases[] = {
      {readertest::WriteGbk(folder.path / "corrupt.xls", std::string(3000, 'x')), "不是可读的 Excel 工作簿"},
      {(folder.path / "missing.xlsx").string(), "不存在"},
      {Copy("analysed_third.xls"), "中没有工作表「OCT分析」"},
  };
  fs::copy_file(Data("analysed_octave.xlsx"), folder.path / "cut.xlsx");
  fs::resize_file(folder.path / "cut.xlsx", fs::file_size(folder.path / "cut.xlsx") / 2);
  for (Case& c : cases) {
    SCOPED_TRACE(c.path);
    box.ClearAll();
    struct stat before{};
    bool existed = stat(c.path.c_str(), &before) == 0;
    Read(c.path, 22);
    ASSERT_EQ(Messages().size(), 1u);
    // In Chinese, naming the file and the cause.
    EXPECT_NE(Messages()[0].find(c.path), std::string::npos) << Messages()[0];
    EXPECT_NE(Messages()[0].find(c.detail), std::string::npos) << Messages()[0];
    EXPECT_EQ(doc.GetSampleCount(), 6);  // the document keeps what it held
    struct stat after{};
    EXPECT_EQ(stat(c.path.c_str(), &after) == 0, existed);  // never created
    if (existed) {
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    }
  }
  box.ClearAll();
  Read((folder.path / "cut.xlsx").string(), 11);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("已损坏或不完整"), std::string::npos);
}

TEST_F(AnalysedSheetsTest, FileTypeOfAWorkbookFromItsSheets) {
  EXPECT_EQ(AnalysedSheetFileType(Data("analysed_third.xls")), 11);
  EXPECT_EQ(AnalysedSheetFileType(Data("analysed_third_retry.xlsx")), 11);
  EXPECT_EQ(AnalysedSheetFileType(Data("analysed_octave.xlsx")), 22);
  EXPECT_EQ(AnalysedSheetFileType((folder.path / "none.xls").string()), -1);
  EXPECT_EQ(SheetHundredths("2016-03-05 08:05:07"), 0);
  EXPECT_EQ(SheetHundredths("2016-03-05 08:05:07.4"), 40);
  EXPECT_EQ(SheetHundredths("2016-03-05 08:05:07.45"), 45);
  EXPECT_EQ(SheetHundredths("2016-03-05 08:05:07.456"), 45);
}

// A band value is the cell's number shown with six significant digits and read back: a number
// of six digits or fewer is itself, one of more is rounded to six (half to even, as the text is
// written), however large or small.
TEST_F(AnalysedSheetsTest, BandValuesAreTheirSixDigitText) {
  struct Case {
    double cell;
    float level;
  };
  const Case cases[] = {{63.5, 63.5f},         {-45.25, -45.25f},       {1e-7, 1e-7f},
                        {1200000, 1200000.0f}, {0.1 + 0.2, 0.3f},       {3.14159265, 3.14159f},
                        {1234567, 1234570.0f}, {123456.5, 123456.0f},   {999999.5, 1000000.0f},
                        {1e20, 1e20f},         {2.5e-16, 2.5e-16f},     {-0.000123456789, -0.000123457f}};
  static const char* const kNames[] = {
      "Measure Time", "Integral Time", "50Hz",  "63Hz",   "80Hz",  "100Hz", "125Hz",
      "160Hz",        "200Hz",         "250Hz", "315Hz",  "400Hz", "500Hz", "630Hz",
      "800Hz",        "1kHz",          "1k25Hz", "1k6Hz", "2kHz",  "2k5Hz", "3k15Hz",
      "4kHz",         "5kHz",          "6k3Hz", "8kHz",   "10kHz"};
  const fs::path path = folder.path / "levels.xlsx";
  {
    tarvex::excel::XlsxWriter writer(path);
    const int sheet = writer.AddSheet("1_3OCT_Analyzed");
    for (int c = 0; c < 26; ++c) writer.WriteText(sheet, 0, c, kNames[c]);
    writer.WriteText(sheet, 1, 0, "2024-05-01 00:00:00");
    writer.WriteText(sheet, 1, 1, "1s");
    for (std::size_t k = 0; k < std::size(cases); ++k)
      writer.WriteNumber(sheet, 1, 2 + int(k), cases[k].cell);
    std::string error;
    ASSERT_TRUE(writer.Close(&error)) << error;
  }
  Read(path.string(), 11);
  ASSERT_EQ(doc.GetSampleCount(), 1);
  for (std::size_t k = 0; k < std::size(cases); ++k)
    EXPECT_FLOAT_EQ(Value(0, int(k)), cases[k].level) << cases[k].cell;
}

// A sheet is taken row by row as it is read. Its rows written out of order, or a part that the
// sheet scanner hands to expat part way (a comment after many rows, so rows were taken before),
// read the same samples, extremes and events as the plain sheet; a file's order of rows is no
// order of samples.
TEST_F(AnalysedSheetsTest, RowsOutOfOrderOrReadASecondWayGiveTheSameSamples) {
  const fs::path plain = folder.path / "plain.xlsx";
  {
    std::string error;
    ASSERT_TRUE(loadertest::WriteAnalysedRows(plain, 3000, 700, error)) << error;  // a marker now and then
  }
  // The sheet part rewritten: rows 101 and 2001 swapped, or a comment after row 2500.
  const fs::path unordered = folder.path / "unordered.xlsx", commented = folder.path / "commented.xlsx";
  const std::string script =
      "import re, zipfile, sys\n"
      "src = zipfile.ZipFile(sys.argv[1])\n"
      "parts = [(i.filename, src.read(i)) for i in src.infolist()]\n"
      "def write(path, change):\n"
      "    dst = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)\n"
      "    for name, data in parts:\n"
      "        if name == 'xl/worksheets/sheet1.xml': data = change(data.decode()).encode()\n"
      "        dst.writestr(name, data)\n"
      "    dst.close()\n"
      "def swap(x):\n"
      "    rows = re.findall(r'<row r=\"(?:101|2001)\".*?</row>', x)\n"
      "    assert len(rows) == 2\n"
      "    return x.replace(rows[0], '@A@').replace(rows[1], rows[0]).replace('@A@', rows[1])\n"
      "def note(x):\n"
      "    row = re.search(r'<row r=\"2500\".*?</row>', x).group(0)\n"
      "    return x.replace(row, row + '<!-- checked -->')\n"
      "write(sys.argv[2], swap)\n"
      "write(sys.argv[3], note)\n";
  const fs::path program = folder.path / "rewrite.py";
  { std::ofstream(program) << script; }
  const std::string command = "/usr/bin/python3 " + program.string() + " " + plain.string() + " " +
                              unordered.string() + " " + commented.string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  Read(plain.string(), 11);
  ASSERT_TRUE(Messages().empty());
  ASSERT_EQ(doc.GetSampleCount(), 3000 - 4);  // rows 700, 1400, 2100, 2800 mark
  const std::vector<std::string> labels = Labels();
  std::vector<float> values;
  for (int i = 0; i < doc.GetSampleCount(); ++i)
    for (int k = 0; k < 24; ++k) values.push_back(Value(i, k));
  const float max0 = doc.ColumnMax()[0], min23 = doc.ColumnMin()[23];
  for (const fs::path& path : {unordered, commented}) {
    SCOPED_TRACE(path.filename().string());
    doctest::RemoveAllSamples(doc);
    Read(path.string(), 11);
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(Labels(), labels);
    std::vector<float> read;
    for (int i = 0; i < doc.GetSampleCount(); ++i)
      for (int k = 0; k < 24; ++k) read.push_back(Value(i, k));
    EXPECT_EQ(read, values);
    EXPECT_EQ(doc.ColumnMax()[0], max0);
    EXPECT_EQ(doc.ColumnMin()[23], min23);
  }
}

// An analysed workbook's sample lasts as long as the step between its rows: an hour's pause in
// the rows, or a row missing, changes no event figure. Two fly-overs of one-second rows, each
// closed by a marker row: 50 dB, rising 2 dB a second to 90 dB and falling again. By the simple
// method each has Td = 11 s (the samples from 80 dB up to 80 dB down, both included), LEPN =
// 90 + 10 lg(11 / 20) + 13 = 100.40 dB and LAE within 10 dB = 10 lg(2 x sum over d = 0..5 of
// 10^(9 - 0.2 d) - 10^9) = 96.10 dB.
TEST_F(AnalysedSheetsTest, APauseOrAMissingRowChangesNoEventFigure) {
  static const char* const kNames[] = {"测点名", "测量时间", "测量量程", "测量模式", "计权模式",
                                       "积分时间", "16Hz", "31Hz5", "63Hz", "125Hz", "250Hz",
                                       "500Hz", "1kHz", "2kHz", "4kHz", "8kHz", "16kHz",
                                       "A计权", "C计权", "Z计权"};
  struct Case {
    const char* what;
    int pause;    // seconds between the two fly-overs' rows
    int missing;  // the row (from 0) left out; -1 none
  } const cases[] = {{"plain", 0, -1}, {"an hour's pause", 3600, -1}, {"a second missing", 0, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = folder.path / (std::string(c.what) + ".xlsx");
    {
      tarvex::excel::XlsxWriter writer(path);
      const int sheet = writer.AddSheet("OCT分析");
      for (int k = 0; k < 20; ++k) writer.WriteText(sheet, 0, k, kNames[k]);
      int r = 1;
      for (int i = 0; i < 400; ++i) {
        if (i == c.missing) continue;
        const int s = i + (i >= 200 ? c.pause : 0);
        char time[32];
        std::snprintf(time, sizeof time, "2024-05-01 %02d:%02d:%02d", 8 + s / 3600, s / 60 % 60, s % 60);
        const double level = std::max(50, 90 - 2 * std::abs(i % 200 - 100));
        writer.WriteText(sheet, r, 0, "P1");
        writer.WriteText(sheet, r, 1, time);
        writer.WriteText(sheet, r, 3, "Leq");
        writer.WriteText(sheet, r, 5, "1s");
        for (int k = 6; k < 20; ++k) writer.WriteNumber(sheet, r, k, level);
        ++r;
        if (i % 200 == 199) {  // the fly-over's marker row
          writer.WriteText(sheet, r, 1, time);
          writer.WriteText(sheet, r, 5, "1h");
          ++r;
        }
      }
      std::string error;
      ASSERT_TRUE(writer.Close(&error)) << error;
    }
    doctest::RemoveAllSamples(doc);
    Read(path.string(), 22);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FLOAT_EQ(doc.SampleRate(), 1.0f);
    ASSERT_EQ(doc.Events().size(), 2u);
    doc.OnCalculateEvent1();
    ASSERT_EQ(doc.Events().size(), 2u);
    for (const CEventObject& event : doc.Events()) {
      EXPECT_FLOAT_EQ(event.m_max, 90);
      EXPECT_FLOAT_EQ(event.m_duration, 11);
      EXPECT_NEAR(event.m_lepn, 100.404, 0.005);
      EXPECT_NEAR(event.m_lae10, 96.104, 0.005);
    }
  }
}
