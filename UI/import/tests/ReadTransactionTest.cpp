// A read is one change: the document takes a read whole or keeps what it had. A refused,
// damaged or cancelled read leaves the document and its views as they were; a second file
// into the same document gives what a fresh document gives; a file without a rate or start
// texts has them told from its rows.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/FileRead.h"
#include "import/OpenDataFile.h"
#include "import/ReaderSupport.h"
#include "import/Readers.h"
#include "import/tests/LoaderTestFiles.h"
#include "import/tests/ReaderTestUtil.h"
#include "platform/excel/XlsxWriter.h"

namespace fs = std::filesystem;

namespace {

std::string Data(const char* name) { return (fs::path(TARVEX_TEST_DATA_DIR) / name).string(); }

// Reads on the calling thread; cancel closes the file-reading dialog before the read runs.
struct OpenUi : IDataOpenUi {
  bool cancel = false;
  bool ChooseTextInstrument(int& choice) override {
    choice = 0;
    return true;
  }
  bool ChooseNxInstrument(int& code) override {
    code = 21;
    return true;
  }
  void RunFileRead(FileRead& read) override {
    read.Cancel(cancel);
    tarvex::readers::ReadFile(read);
  }
};

struct View : IOctView {
  explicit View(int event = -1) : key1(event) {}
  void OnDocumentChange(DocChange) override { ++updates; }
  void DestroyFrame() override { ++destroyed; }
  int GetKey1() const override { return key1; }
  int GetKey2() const override { return -1; }
  int key1;
  int updates = 0;
  int destroyed = 0;
};

// What the user sees of a document's data.
struct Seen {
  std::string path, fileName;
  int fileType, samples, band, column;
  float rate, firstValue;
  std::vector<std::string> texts, names;
  std::vector<int> eventStarts;
  bool operator==(const Seen&) const = default;
};

Seen SeenIn(const CTarvexDoc& doc) {
  Seen s{doc.Path(), doc.FileName(), doc.FileType(), doc.GetSampleCount(), doc.SelectedBand(),
         doc.AnalysedColumn(), doc.SampleRate(), 0, {}, doc.GetColumnNames(), {}};
  if (s.samples > 0) s.firstValue = doc.Samples().Value(0, std::size_t(doc.AnalysedColumn()));
  for (int k = 0; k < CTarvexDoc::kInfoTextCount; ++k) s.texts.push_back(doc.GetInfoText(k));
  for (const CEventObject& e : doc.Events()) s.eventStarts.push_back(e.m_start);
  return s;
}

// Every fact of a read's data, in words (all but the run log's channel).
std::vector<std::string> Described(const CTarvexDoc::FileData& d) {
  std::vector<std::string> t = {d.path, d.fileName, d.logPath, d.runLogPath};
  t.push_back("code " + std::to_string(d.fileType) + " rate " + std::to_string(d.sampleRate) + " bands " +
              std::to_string(d.bandCount) + " kind " + std::to_string(d.recordKind) + " band " +
              std::to_string(d.selectedBand) + " offset " + std::to_string(d.columnOffset) + " Ts " +
              std::to_string(d.integrationTime));
  t.insert(t.end(), d.infoText.begin(), d.infoText.end());
  t.insert(t.end(), d.columnNames.begin(), d.columnNames.end());
  for (int k = 0; k < CTarvexDoc::kColumns; ++k)
    t.push_back(std::to_string(d.colMax[k]) + "/" + std::to_string(d.colMin[k]));
  for (std::size_t i = 0; i < d.samples.size(); ++i) {
    std::string row = std::to_string(d.samples.Time(i)) + "." + std::to_string(d.samples.Hundredths(i)) + " " +
                      d.samples.TimeLabel(i);
    for (int k = 0; k < CDateObject::kMaxValueColumns; ++k) row += " " + std::to_string(d.samples.Value(i, k));
    t.push_back(row);
  }
  for (const CEventObject& e : d.events)
    t.push_back(std::to_string(e.m_start) + "-" + std::to_string(e.m_end) + " " + e.m_startTime + " " +
                e.m_endTime + " " + std::to_string(e.m_included) + " " + std::to_string(e.m_detectMax) + "@" +
                std::to_string(e.m_detectMaxIndex));
  return t;
}

// An analysed workbook of one-third-octave bands (code 11) whose rows lie half a second apart
// from 2024-05-01 12:00:00: no rate, no start texts in it.
std::string HalfSecondWorkbook(const fs::path& path, int rows) {
  tarvex::excel::XlsxWriter writer(path);
  const int sheet = writer.AddSheet("1_3OCT_Analyzed");
  const char* const names[] = {"Measure Time", "Integral Time", "50Hz", "63Hz", "80Hz", "100Hz", "125Hz",
                               "160Hz", "200Hz", "250Hz", "315Hz", "400Hz", "500Hz", "630Hz", "800Hz",
                               "1kHz", "1k25Hz", "1k6Hz", "2kHz", "2k5Hz", "3k15Hz", "4kHz", "5kHz",
                               "6k3Hz", "8kHz", "10kHz"};
  for (int c = 0; c < 26; ++c) writer.WriteText(sheet, 0, c, names[c]);
  for (int r = 1; r <= rows; ++r) {
    char time[40];
    const int half = r - 1;
    std::snprintf(time, sizeof time, "2024-05-01 12:%02d:%02d.%s", half / 120, half / 2 % 60,
                  half % 2 ? "50" : "00");
    writer.WriteText(sheet, r, 0, time);
    writer.WriteText(sheet, r, 1, "1s");
    for (int c = 2; c < 26; ++c) writer.WriteNumber(sheet, r, c, 40 + c + (r % 7));
  }
  std::string error;
  EXPECT_TRUE(writer.Close(&error)) << error;
  return path.string();
}

class ReadTransactionTest : public readertest::ReaderTest {
 protected:
  bool Open(const std::string& path, bool cancel = false) {
    ui.cancel = cancel;
    return OpenDataFile(doc, path, ui);
  }
  OpenUi ui;
};

}  // namespace

TEST_F(ReadTransactionTest, ARefusedOrCancelledReadLeavesTheDocumentAndEveryView) {
  ASSERT_TRUE(Open(Data("analysed_octave.xlsx")));
  ASSERT_EQ(doc.GetSampleCount(), 6);
  ASSERT_EQ(doc.Events().size(), 2u);
  View curve, list, spectrum(1), leq;
  doc.AddView(&curve);
  doc.SlotViewOpened(CTarvexDoc::ViewSlot::Events, &list);
  doc.AddOctView(&spectrum);
  doc.SlotViewOpened(CTarvexDoc::ViewSlot::Leq, &leq);
  const Seen before = SeenIn(doc);
  ASSERT_EQ(before.column, 11);
  ReaderTest::ui.owner.changes.clear();

  const fs::path cut = folder.path / "cut.xlsx";
  fs::copy_file(Data("analysed_octave.xlsx"), cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  const std::string noSheet = (folder.path / "third.xls").string();
  fs::copy_file(Data("analysed_third.xls"), noSheet);
  fs::copy_file(Data("analysed_third.xls"), folder.path / "good.xls");
  struct Case {
    const char* name;
    std::string path;
    bool cancel;
  } cases[] = {
      {"a damaged workbook", cut.string(), false},
      {"not a workbook", readertest::WriteGbk(folder.path / "corrupt.xlsx", std::string(3000, 'x')), false},
      {"a text export without rows", readertest::WriteGbk(folder.path / "empty.txt", "header only\r\n"), false},
      {"a good workbook, cancelled", (folder.path / "good.xls").string(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box.ClearAll();
    Open(c.path, c.cancel);
    EXPECT_EQ(Messages().empty(), c.cancel);
    EXPECT_EQ(SeenIn(doc), before);
    for (View* v : {&curve, &list, &spectrum, &leq}) {
      EXPECT_EQ(v->updates, 0);
      EXPECT_EQ(v->destroyed, 0);
    }
    EXPECT_TRUE(ReaderTest::ui.owner.changes.empty());
    EXPECT_TRUE(doc.ReadDoneEvent().IsSet());
  }
  // The same workbook, not cancelled, is taken.
  box.ClearAll();
  ASSERT_TRUE(Open((folder.path / "good.xls").string()));
  EXPECT_EQ(doc.GetSampleCount(), 3);
  EXPECT_EQ(doc.FileType(), 11);
  EXPECT_EQ(curve.updates, 1);
  // One change, of the data: the owner of the views closes those of the results before.
  ASSERT_EQ(ReaderTest::ui.owner.changes.size(), 1u);
  EXPECT_TRUE(Touches(ReaderTest::ui.owner.changes[0].what, DocChange::Data));
  doc.RemoveView(&curve);
  doc.SlotViewClosed(CTarvexDoc::ViewSlot::Events, &list);
  doc.SlotViewClosed(CTarvexDoc::ViewSlot::Leq, &leq);
  doc.RemoveOctView(&spectrum);
}

TEST_F(ReadTransactionTest, AFileWithoutRateOrStartTextsHasThemFromItsRows) {
  // 40 rows half a second apart: 19.5 s from the first to the last, two rows a second.
  const std::string book = HalfSecondWorkbook(folder.path / "half.xlsx", 40);
  ASSERT_TRUE(Open(book));
  ASSERT_EQ(doc.GetSampleCount(), 40);
  EXPECT_FLOAT_EQ(doc.SampleRate(), 2.0f);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartDate), "2024-05-01");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kStartTime), "12:00:00");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "0h0m19s");
}

TEST_F(ReadTransactionTest, ASecondFileOfAnotherRateAndKindGivesWhatAFreshDocumentGives) {
  const std::string book = HalfSecondWorkbook(folder.path / "half.xlsx", 40);
  CTarvexDoc fresh;
  OpenUi freshUi;
  ASSERT_TRUE(OpenDataFile(fresh, book, freshUi));

  // First a run log of 100-ms rows (ten a second, its own band, texts and integration time),
  // with the statistics computed on it.
  ASSERT_TRUE(Open(readertest::WriteGbk(folder.path / "LOG_run.NX", loadertest::RunLogText())));
  ASSERT_GT(doc.GetSampleCount(), 0) << (Messages().empty() ? "" : Messages()[0]);
  ASSERT_NE(doc.SampleRate(), fresh.SampleRate());
  doc.OnCalculateLeq();

  ASSERT_TRUE(Open(book));
  EXPECT_EQ(SeenIn(doc), SeenIn(fresh));
  EXPECT_EQ(doc.BandCount(), fresh.BandCount());
  EXPECT_EQ(doc.RecordKind(), fresh.RecordKind());
  EXPECT_EQ(doc.IntegrationTime(), fresh.IntegrationTime());
  EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLeq), fresh.LeqStatistics().Text(CLeqStatisticInfo::kLeq));
  EXPECT_EQ(doc.GetSampleCount(), fresh.GetSampleCount());
  for (int k = 0; k < CTarvexDoc::kColumns; ++k) {
    EXPECT_EQ(doc.ColumnMax()[k], fresh.ColumnMax()[k]) << k;
    EXPECT_EQ(doc.ColumnMin()[k], fresh.ColumnMin()[k]) << k;
  }
}

TEST_F(ReadTransactionTest, AReaderWritesOnlyItsReadAndItsReadIsWhatAFreshDocumentTakes) {
  ASSERT_TRUE(Open(Data("analysed_octave.xlsx")));
  const std::vector<std::string> before = Described(doc.DataSnapshot());
  ASSERT_FALSE(doc.Events().empty());

  // A reader that uses every operation a reader has, then refuses the file or stops on it:
  // the document's data is as before, during the read and after it.
  for (const bool aborts : {false, true}) {
    SCOPED_TRACE(aborts ? "stopped by the reader" : "refused");
    doc.PrepareRead({"other.txt", "other.txt", 21, true, nullptr});
    CTarvexDoc::RunRead(&doc, [&](FileRead& read) {
      read.SetColumnTable({"a", "b"}, 2, 1);
      read.SetBandLayout(2, 1, 3);
      read.SetFileRate(10);
      read.SetFileIntegrationTime(60);
      read.SetRecordKind(2);
      read.RetypeFile(24);
      read.SetInfoText(CTarvexDoc::kPointName, "other");
      read.ResetColumnExtremes(0, CTarvexDoc::kColumns);
      read.NoteColumnValue(0, 99);
      read.ClearSamples();
      CDateObject row;
      row.SetColumn(3, 99);
      for (int i = 0; i < 5; ++i) read.AddSample(row, 1700000000 + i, 0);
      read.TakeFileEvents({CEventObject()});
      read.SetRunSpan(1700000000, 1700000004);
      EXPECT_EQ(Described(doc.DataSnapshot()), before);
      if (aborts) throw tarvex::readers::ReadAbort{"stopped"};
      return 0;
    });
    EXPECT_FALSE(doc.FinishRead());
    EXPECT_EQ(Described(doc.DataSnapshot()), before);
  }

  // The read of a file, made aside from any document, gives what a fresh document and this
  // one (which held another file) take.
  const std::string runLog = readertest::WriteGbk(folder.path / "LOG_run.NX", loadertest::RunLogText());
  FileRead aside({runLog, "LOG_run.NX", 26, true, nullptr}, CompanionLogPath(runLog), FileRead::DbSource{});
  ASSERT_EQ(tarvex::readers::RunReader(aside), 1);
  tarvex::readers::DeriveRateAndLabels(aside);
  CTarvexDoc fresh;
  OpenUi freshUi;
  ASSERT_TRUE(OpenDataFile(fresh, runLog, freshUi));
  ASSERT_TRUE(Open(runLog));
  EXPECT_EQ(Described(aside.Data()), Described(fresh.DataSnapshot()));
  EXPECT_EQ(Described(doc.DataSnapshot()), Described(fresh.DataSnapshot()));
  EXPECT_EQ(aside.Data().channel.m_startTime, doc.Channel().m_startTime);
  EXPECT_EQ(aside.Data().channel.m_endTime, doc.Channel().m_endTime);
}
