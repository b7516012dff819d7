/*
 * Runs document reads on a real second thread and checks what reaches the document and the message
 * boxes. The tests write small input files into a temporary folder, or name a path that does not
 * exist, and pass a numeric reader code with the path to the fixture's read step. That step
 * prepares the document, runs the thread to its end, and then finishes the read on the test's own
 * thread. Samples, column ranges, header texts and captured messages are checked only after that.
 * The document, message box and folder last for a whole test, so later reads in one test meet the
 * state left by earlier ones.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "document/FileRead.h"
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/DataEdit.h"
#include "document/tests/FakeDocServices.h"

using namespace doctest;

namespace {

class ReadThreadTest : public ::testing::Test {
 protected:
  // Fixes the time zone, so the clock times in the files and the expected values from LocalTime
  // agree on any machine.
  void SetUp() override { UseShanghaiTime(); }

  // Binary mode keeps the CRLF ends exact, which matters where file size is compared with
  // progress. An empty list gives a file of zero bytes. The stream closes on return, before a
  // reader opens the path.
  std::string Write(const std::string& name, const std::vector<std::string>& lines) {
    std::string path = (files.path / name).string();
    std::ofstream out(path, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
    return path;
  }

  // Reads on the reading thread as the open command does, and waits for the read-done event;
  // keeps how far the read went (bytes or rows, by reader) before the document takes it.
  void Read(int code, const std::string& path) {
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = path; });
    const FileRead& read =
        doc.PrepareRead({path, doc.FileName(), code, code == 26, nullptr});
    // Joined at once: nothing below runs beside the reader, so the progress values and the
    // document need no locking here.
    std::thread reader(&tarvex::readers::ReadThreadProc, &doc);
    reader.join();
    progressPos = read.ProgressPos();
    progressTotal = read.ProgressTotal();
    doc.FinishRead();
    EXPECT_TRUE(doc.ReadDone());
  }

  long long progressPos = 0, progressTotal = 0;
  // These three are declared before the document, so they exist when it is built and outlive it.
  ScopedConfigHome config;
  ScopedDocServices ui;
  TempFolder files;
  CTarvexDoc doc;
};

}  // namespace

TEST_F(ReadThreadTest, ReadsAnInstrumentTextFileIntoTheDocument) {
  std::vector<std::string> lines = {"NX3580",          "测点名称:跑道东端",
                                    "测量类型:1/1OCT", "开始时间:2021-05-04 10:20:30",
                                    "间隔:250ms",      "Tm:00:00:05",
                                    "[data]",          "LAeq LZeq Time"};
  for (int i = 0; i < 12; ++i) {
    lines.push_back(std::to_string(60 + i) + ".25\t" + std::to_string(80 - i) + "\t10:20:31:500");
  }
  std::string path = Write("run.NX", lines);
  // A band other than 0 is set beforehand so that the check for 0 at the end shows the read resets
  // it.
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.selectedBand = 1; });
  Read(27, path);

  EXPECT_TRUE(ui.box.Texts().empty());
  ASSERT_EQ(doc.GetSampleCount(), 12);
  const std::int64_t start = LocalTime(2021, 5, 4, 10, 20, 30);
  // First row 1.5 s after the start, then 250 ms apart.
  for (int i = 0; i < 12; ++i) {
    const CDateObject s = doc.Samples().Row(std::size_t(i));
    // For row 3 this is 2250 ms: two whole seconds past the start and 25 hundredths.
    long long elapsed = 1500 + 250LL * i;
    EXPECT_EQ(s.m_time, start + elapsed / 1000) << i;
    EXPECT_EQ(s.m_hundredths, static_cast<int>(elapsed % 1000) / 10) << i;
    EXPECT_FLOAT_EQ(s.m_value[1], 60.25f + i);
    EXPECT_FLOAT_EQ(s.m_value[2], 80.0f - i);
    EXPECT_FLOAT_EQ(s.m_value[3], 10.0f);  // the time text, converted like the others
  }
  EXPECT_EQ(doc.Samples().TimeLabel(0), "2021-05-04 10:20:31.50");
  // Row 2 is 2000 ms after the start. Hundredths below ten are padded with a space, not a zero.
  EXPECT_EQ(doc.Samples().TimeLabel(2), "2021-05-04 10:20:32. 0");
  // Column ranges count from 0, while the first file column sits in m_value[1]. The top is row 11:
  // 60.25 + 11 = 71.25.
  EXPECT_FLOAT_EQ(doc.ColumnMax()[0], 71.25f);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[0], 60.25f);
  EXPECT_FLOAT_EQ(doc.ColumnMax()[1], 80.0f);
  EXPECT_FLOAT_EQ(doc.ColumnMin()[1], 69.0f);
  // A column the file does not fill keeps 1000 as its minimum.
  EXPECT_FLOAT_EQ(doc.ColumnMin()[5], 1000.0f);

  // The carriage return of the CRLF line end stays in the point name.
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName), "跑道东端\r");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartDate), "2021-05-04");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartTime), "10:20:30");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kMode), "1/1OCT");
  // Comes from the rows read, not from the header's Tm of five seconds.
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "00h00m03s");  // 12 x 250 ms
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kWeighting), "");
  // 1000 ms / 250 ms = 4 samples a second.
  EXPECT_FLOAT_EQ(doc.SampleRate(), 4.0f);
  EXPECT_EQ(doc.IntegrationTime(), 3);
  // The time column is not counted as a band.
  EXPECT_EQ(doc.BandCount(), 2);
  EXPECT_EQ(doc.GetColumnName(0), "LAeq");
  EXPECT_EQ(doc.GetColumnName(1), "LZeq");
  EXPECT_EQ(doc.SelectedBand(), 0);
  EXPECT_EQ(progressTotal, static_cast<long long>(std::filesystem::file_size(path)));
  EXPECT_EQ(progressPos, progressTotal);
}

TEST_F(ReadThreadTest, ParserMessagesGoToMessageBoxesAndTheReadStillEnds) {
  Read(17, (files.path / "missing.NX").string());
  EXPECT_EQ(ui.box.Texts(), std::vector<std::string>{"文件打开失败!"});
  EXPECT_EQ(doc.GetSampleCount(), 0);
}

TEST_F(ReadThreadTest, AReaderExceptionIsShownAndStillSignalsTheEvent) {
  // 44 value columns and the time: more than a sample record holds.
  std::string names, row;
  for (int k = 0; k < 44; ++k) {
    names += "C" + std::to_string(k) + " ";
    row += "1\t";
  }
  std::string path = Write("wide.NX", {"x", "p:1", "t:STA", "d:2021-05-04 10:00:00", "i:1000ms",
                                       "data", names + "Time", row + "10:00:00:0"});
  Read(27, path);
  ASSERT_EQ(ui.box.Texts().size(), 1u);
  EXPECT_EQ(ui.box.Texts()[0].rfind("读文件错误:", 0), 0u);
  EXPECT_EQ(doc.GetSampleCount(), 0);
  // The parser is free for the next read.
  Read(27, Write("ok.NX", {"x", "p:1", "t:STA", "d:2021-05-04 10:00:00", "i:1000ms", "data",
                           "L Time", "1\t10:00:00:0"}));
  // One sample shows that the failed read left nothing behind that blocks or adds to the next.
  EXPECT_EQ(doc.GetSampleCount(), 1);
}

// The largest width that fits: 43 values and the time, one column fewer than the refused file
// above.
TEST_F(ReadThreadTest, FortyThreeValueColumnsFillTheRecord) {
  std::string names, row;
  for (int k = 0; k < 43; ++k) {
    names += "C" + std::to_string(k) + " ";
    row += std::to_string(k + 1) + "\t";
  }
  Read(27, Write("wide43.NX", {"x", "p:1", "t:STA", "d:2021-05-04 10:00:00", "i:1000ms", "data",
                               names + "Time", row + "10:00:00:0", row + "10:00:01:0"}));
  EXPECT_TRUE(ui.box.Texts().empty());
  ASSERT_EQ(doc.GetSampleCount(), 2);
  EXPECT_EQ(doc.BandCount(), 43);
  // Checks the second row, where column k holds k + 1, so a shifted or dropped column would show.
  for (int k = 0; k < 43; ++k) EXPECT_FLOAT_EQ(doc.Samples().Value(1, k), k + 1.0f) << k;
  EXPECT_FLOAT_EQ(doc.ColumnMax()[42], 43);
  EXPECT_EQ(doc.GetColumnName(42), "C42");
}

TEST_F(ReadThreadTest, AFileWithoutSamplesEndsWithOneMessage) {
  const std::string empty = Write("empty.txt", {});
  const std::string headerOnly = Write("header.NX", {"x", "p:1", "t:STA", "d:2021-05-04 10:00:00"});
  // Every file reader; the ones that had no word of their own for such a file say that it
  // holds no valid data.
  for (int code : {10, 12, 14, 17, 20, 21, 24, 26, 27}) {
    for (const std::string& path : {empty, headerOnly}) {
      // Cleared before each read, since the document and box are shared by all the codes and the
      // count must be of one read.
      ui.box.Clear();
      Read(code, path);
      EXPECT_EQ(doc.GetSampleCount(), 0) << code;
      ASSERT_EQ(ui.box.Texts().size(), 1u) << code << " " << path;
      if (code == 14 || code == 17 || code == 24 || code == 27) {
        EXPECT_EQ(ui.box.Texts()[0], "文件格式非法，无有效数据") << code;
      }
    }
  }
}

TEST_F(ReadThreadTest, CodesWithoutReadersReadNothing) {
  for (int code : {-1, 25, 31, 99}) {
    // No file exists at this path, so a reader that tried to open it would be likely to show a
    // message.
    Read(code, "/nonexistent");
    EXPECT_TRUE(ui.box.Texts().empty()) << code;
  }
}

TEST_F(ReadThreadTest, AnalysedSheetOfAMissingWorkbookKeepsTheDocument) {
  auto s = std::make_unique<CDateObject>();
  // One sample is put in first, so the final count of 1 proves the failed open neither cleared nor
  // added to the document.
  doctest::AddSample(doc, *s);
  Read(11, "/nonexistent");
  ASSERT_EQ(ui.box.Texts().size(), 1u);
  // The workbook's reason, naming the file.
  EXPECT_NE(ui.box.Texts()[0].find("/nonexistent"), std::string::npos) << ui.box.Texts()[0];
  EXPECT_NE(ui.box.Texts()[0].find("不存在"), std::string::npos) << ui.box.Texts()[0];
  EXPECT_EQ(doc.GetSampleCount(), 1);
}
