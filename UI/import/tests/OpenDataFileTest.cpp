// File Open of a data file into the document: the code each kind of file reads with, the read
// sequence, and the recordings of a run opened after its run log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "import/ImportStrings.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/DataEdit.h"
#include "document/FileRead.h"
#include "import/OpenDataFile.h"
#include "import/Readers.h"
#include "import/tests/LoaderTestFiles.h"
#include "import/tests/ReaderTestUtil.h"
#include "platform/sync/ModalWait.h"

using namespace readertest;
namespace fs = std::filesystem;

namespace {

// Answers the instrument dialogs as told and reads on the calling thread.
struct FakeOpenUi : IDataOpenUi {
  bool textOk = true;
  int textChoice = 0;
  bool nxOk = true;
  int nxCode = 21;
  std::vector<std::string> asked;
  bool ChooseTextInstrument(int& choice) override {
    asked.push_back("txt");
    if (textOk) choice = textChoice;
    return textOk;
  }
  bool ChooseNxInstrument(int& code) override {
    asked.push_back("nx");
    if (nxOk) code = nxCode;
    return nxOk;
  }
  void RunFileRead(FileRead& read) override {
    asked.push_back("read:" + std::to_string(read.StartCode()));
    tarvex::readers::ReadFile(read);
  }
};

struct FakeView : IOctView {
  void OnDocumentChange(DocChange) override { ++updates; }
  void DestroyFrame() override { ++destroyed; }
  int GetKey1() const override { return 0; }
  int GetKey2() const override { return 0; }
  int updates = 0;
  int destroyed = 0;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void SetWritten(const fs::path& path, std::int64_t time) {
  timespec times[2] = {{time, 0}, {time, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class OpenDataFileTest : public ReaderTest {
 protected:
  FakeOpenUi open;
};

}  // namespace

TEST_F(OpenDataFileTest, EachKindOfFileReadsWithItsCodeOrChangesNothing) {
  const std::string sheet = (folder.path / "third.xls").string();
  fs::copy_file(fs::path(TARVEX_TEST_DATA_DIR) / "analysed_third.xls", sheet);
  const std::string octave = (folder.path / "octave.XLSX").string();
  fs::copy_file(fs::path(TARVEX_TEST_DATA_DIR) / "analysed_octave.xlsx", octave);
  const std::string runLog = WriteGbk(folder.path / "LOG_run1.NX", loadertest::RunLogText());
  const std::string runLogLower = WriteGbk(folder.path / "log_run2.nx", loadertest::RunLogText());
  const std::string nx = WriteGbk(folder.path / "data.NX", "anything\r\n");
  const std::string txt = WriteGbk(folder.path / "s.Txt", loadertest::SampleLogText(2));
  const std::string notSheet = WriteGbk(folder.path / "text.xls", "no workbook\r\n");
  const std::string picture = WriteGbk(folder.path / "p.png", "x");
  const std::string crashing = (folder.path / "crash.xls").string();
  fs::copy_file(fs::path(TARVEX_SOURCE_DIR) / "platform/excel/tests/data/parser-crash.xls", crashing);
  // Workbooks whose sheet list cannot be read: refused with the reason.
  const std::string cut = (folder.path / "cut.xlsx").string();
  fs::copy_file(fs::path(TARVEX_TEST_DATA_DIR) / "analysed_octave.xlsx", cut);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  const std::string notBook = WriteGbk(folder.path / "text.xlsx", "no workbook\r\n");
  auto damaged = [](const std::string& path) { return "文件 " + path + " 不是可读的 Excel 工作簿（已损坏或不完整）"; };
  // A binary workbook that cannot be read is refused with the reason its reader gives.
  auto notBinaryBook = [](const std::string& path) {
    return "文件 " + path + " 不是可读的 Excel 工作簿（已损坏或是其他格式）";
  };

  struct Case {
    std::string path;
    bool textOk, nxOk;
    int textChoice, nxCode;
    std::vector<std::string> asked;
    int code;               // the document's code afterwards (20 before)
    std::string message;    // the refusal's message; empty: the file was opened
  };
  const Case cases[] = {
      {runLog, true, true, 0, 0, {"read:26"}, 26, ""},
      {runLogLower, true, true, 0, 0, {"read:26"}, 26, ""},
      // A file the chosen reader finds no sample in is refused (the code and the path kept).
      {nx, true, true, 0, 27, {"nx", "read:27"}, 20, tarvex::import::kTextNoValidData},
      {nx, true, true, 0, 24, {"nx", "read:24"}, 20, tarvex::import::kTextNoValidData},
      // A sample log read as an octave export gives no sample: refused.
      {txt, true, true, 0, 0, {"txt", "read:10"}, 20, "文件格式错误"},
      {txt, true, true, 1, 0, {"txt", "read:20"}, 20, ""},
      {sheet, true, true, 0, 0, {"read:11"}, 11, ""},
      {octave, true, true, 0, 0, {"read:22"}, 22, ""},
      // Refused or cancelled: no view, no read, the code and the path kept.
      {txt, false, true, 0, 0, {"txt"}, 20, "-"},
      {nx, true, false, 0, 0, {"nx"}, 20, "-"},
      {notSheet, true, true, 0, 0, {}, 20, notBinaryBook(notSheet)},
      {crashing, true, true, 0, 0, {}, 20, notBinaryBook(crashing)},
      {cut, true, true, 0, 0, {}, 20, damaged(cut)},
      {notBook, true, true, 0, 0, {}, 20, damaged(notBook)},
      {picture, true, true, 0, 0, {}, 20, "暂不支持此数据文件类型"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.textChoice) + " " + std::to_string(c.nxCode));
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 20; });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = "before"; });
    box.ClearAll();
    open = FakeOpenUi{};
    open.textOk = c.textOk;
    open.nxOk = c.nxOk;
    open.textChoice = c.textChoice;
    open.nxCode = c.nxCode;
    const bool opened = OpenDataFile(doc, c.path, open);
    EXPECT_EQ(open.asked, c.asked);
    EXPECT_EQ(doc.FileType(), c.code);
    if (c.message.empty()) {
      EXPECT_TRUE(opened);
      EXPECT_EQ(doc.Path(), c.path);
      EXPECT_EQ(doc.FileName(), fs::path(c.path).filename().string());
      EXPECT_EQ(doc.LogPath(), c.path.substr(0, c.path.size() - 3) + "LOG");
    } else {
      EXPECT_FALSE(opened);
      EXPECT_EQ(doc.Path(), "before");
      EXPECT_EQ(Messages(), c.message == "-" ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.message});
    }
  }
}

TEST_F(OpenDataFileTest, ReadSequenceStartsAfreshAndClosesTheViewsOfResults) {
  FakeView curve, events, oct, octListed, leq, db31, detail;
  // The views of results are their owner's to close: the document and its readers close none.
  for (FakeView* v : {&curve, &events, &oct, &octListed, &leq, &db31, &detail}) doc.AddView(v);
  doc.SetEvents(std::vector<CEventObject>(3));
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.selectedBand = 5; });
  doctest::SetInfoText(doc, CTarvexDoc::kNote, "note");
  const int reads = doc.ReadCount();
  ui.owner.changes.clear();

  ASSERT_TRUE(OpenDataFile(doc, WriteGbk(folder.path / "LOG_R.NX", loadertest::RunLogText()), open));
  EXPECT_EQ(doc.GetSampleCount(), 11);
  EXPECT_EQ(doc.ReadCount(), reads + 1);  // its views start their pictures over
  EXPECT_EQ(doc.SelectedBand(), 0);
  EXPECT_TRUE(doc.Events().empty());
  EXPECT_EQ(doc.Figures().includedEvents, 0);
  EXPECT_FALSE(doc.Figures().avgLepnValid);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kNote), "");
  EXPECT_TRUE(doc.ReadDone());
  // One change, of the data: the owner of the views closes those of the results before.
  ASSERT_EQ(ui.owner.changes.size(), 1u);
  EXPECT_TRUE(Touches(ui.owner.changes[0].what, DocChange::Data));
  for (FakeView* v : {&oct, &octListed, &leq, &db31, &detail, &events, &curve}) EXPECT_EQ(v->destroyed, 0);
  EXPECT_GE(curve.updates, 1);
  for (FakeView* v : {&curve, &events, &oct, &octListed, &leq, &db31, &detail}) doc.RemoveView(v);
}

TEST_F(OpenDataFileTest, RecordingsOfARunOpenOnceAfterItsRunLogOnly) {
  const fs::path runLog = folder.path / "LOG_run1.NX";
  WriteGbk(runLog, loadertest::RunLogText());
  const std::int64_t start = doctest::LocalTime(2016, 3, 5, 8, 5, 0);
  const std::int64_t end = start + 1;
  // A recording belongs to the run by the start its header gives, whatever its file's time: a
  // copy's time is when it was copied, and a recording's file is written when it ends.
  struct Recording {
    const char* name;
    std::int64_t recorded;  // the header's start; 0: a file without one
    std::int64_t written;
    bool opens;
  };
  const Recording recordings[] = {
      {"run1_a.wav", start, start, true},
      {"RUN1_b.WAV", end + 1, end + 1, true},
      {"run1_copied.wav", start, start + 365 * 86400, true},  // copied a year later
      {"run1_c.wav", start - 2, start, false},
      {"run1_d.Wav", end + 2, end, false},
      {"run1_early.wav", start - 3600, end, false},  // an hour before the run, ended in it
      {"run1_nohead.wav", 0, start, false},
      {"other.wav", start, start, false},
      {"run1_e.txt", start, start, false},
  };
  auto startText = [](std::int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(text);
  };
  std::vector<std::tuple<int, int, std::string>> expected;
  for (const Recording& r : recordings) {
    if (r.recorded != 0) {
      loadertest::WavSpec w;
      w.fact = loadertest::FactWithStart(startText(r.recorded), 40);
      w.data = std::string(160, '\0');
      loadertest::WriteBytes(folder.path / r.name, loadertest::WavBytes(w));
    } else {
      WriteGbk(folder.path / r.name, "RIFF");
    }
    SetWritten(folder.path / r.name, r.written);
    if (r.opens) expected.emplace_back(7001, -1, (folder.path / r.name).string());
  }
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return Lower(std::get<2>(a)) < Lower(std::get<2>(b));
  });

  ASSERT_TRUE(OpenDataFile(doc, runLog.string(), open));
  EXPECT_EQ(open.asked, std::vector<std::string>{"read:26"});  // the run log is read once
  EXPECT_EQ(doc.RunLogPath(), runLog.string());
  std::vector<std::tuple<int, int, std::string>> toOpen;
  for (const std::string& path : RunRecordingsToOpen(doc)) toOpen.emplace_back(7001, -1, path);
  EXPECT_EQ(toOpen, expected);

  // A later data file of another kind in the same document opens no recording, and neither
  // does a run log that gave no samples (the run's times are not this read's).
  open.textChoice = 1;
  ASSERT_TRUE(OpenDataFile(doc, WriteGbk(folder.path / "s.txt", loadertest::SampleLogText(2)), open));
  EXPECT_EQ(doc.RunLogPath(), "");
  EXPECT_TRUE(RunRecordingsToOpen(doc).empty());
  WriteGbk(runLog, "no run log\r\n");
  EXPECT_FALSE(OpenDataFile(doc, runLog.string(), open));  // refused: the sample log stays
  EXPECT_EQ(doc.RunLogPath(), "");
  EXPECT_TRUE(RunRecordingsToOpen(doc).empty());
  EXPECT_EQ(doc.FileType(), 20);

  // The run-log path is the document's own: another document knows none.
  CTarvexDoc other;
  EXPECT_TRUE(RunRecordingsToOpen(other).empty());

  // A run of many recordings (300 of its span) opens none of them: they are listed.
  WriteGbk(runLog, loadertest::RunLogText());
  for (int i = 0; i < 300; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "run1_m%03d.wav", i);
    loadertest::WavSpec w;
    w.fact = loadertest::FactWithStart(startText(start), 40);
    w.data = std::string(160, '\0');
    loadertest::WriteBytes(folder.path / name, loadertest::WavBytes(w));
  }
  box.ClearAll();
  ASSERT_TRUE(OpenDataFile(doc, runLog.string(), open));
  EXPECT_TRUE(RunRecordingsToOpen(doc).empty());
  ASSERT_EQ(box.Texts().size(), 1u);
  EXPECT_EQ(box.Texts()[0].rfind("本次测量有 303 个录音文件，多于 8 个，没有逐一打开。", 0), 0u) << box.Texts()[0];
  EXPECT_NE(box.Texts()[0].find("\nrun1_a.wav\n"), std::string::npos) << box.Texts()[0];
  // Their headers were read to list them: none of them is left open.
  int open = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec).string().rfind(folder.path.string(), 0) == 0) ++open;
  }
  EXPECT_EQ(open, 0);
}

TEST_F(OpenDataFileTest, AWorkbooksIndexIsReadUnderTheWaitAndStopsWhenItCloses) {
  const std::string octave = (folder.path / "octave.xlsx").string();
  fs::copy_file(fs::path(TARVEX_TEST_DATA_DIR) / "analysed_octave.xlsx", octave);
  // Told from the index parts, in a job of the wait (a worker), never on the calling thread.
  tarvex::sync::RecordingModalWaitHost recording;
  {
    tarvex::sync::ScopedModalWaitHost scoped(&recording);
    int code = 0;
    EXPECT_TRUE(OpenedWorkbookKind(octave, code));
    EXPECT_EQ(code, 22);
  }
  ASSERT_EQ(recording.Runs().size(), 1u);
  // The wait closed: the read stops, and File Open changes nothing.
  class ClosedSink : public tarvex::sync::ProgressSink {
   public:
    void SetPercent(int) override {}
    void SetCaption(const std::string&) override {}
    bool IsClosed() const override { return true; }
    void Done() override {}
  };
  class ClosedWait : public tarvex::sync::ModalWaitHost {
   public:
    void Run(const std::string&, const tarvex::sync::ModalWaitJob& job) override {
      ClosedSink sink;
      job(sink);
    }
  } closed;
  tarvex::sync::ScopedModalWaitHost scoped(&closed);
  int code = 0;
  EXPECT_FALSE(OpenedWorkbookKind(octave, code));
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = "before"; });
  EXPECT_FALSE(OpenDataFile(doc, octave, open));
  EXPECT_EQ(doc.Path(), "before");
  EXPECT_TRUE(Messages().empty());
}

// A workbook is told by what it holds, whatever its extension: an .xlsx package named ".xls"
// by its index parts, an .xls workbook named ".xlsx" by a read kept for the reader; both in
// one job of the wait.
TEST_F(OpenDataFileTest, AWorkbookUnderTheOtherFormatsNameIsToldByWhatItHolds) {
  struct Case {
    const char* source;
    const char* name;
    int code;
    bool kept;  // the read kept for the reader (a binary workbook's)
  } cases[] = {
      {"analysed_octave.xlsx", "octave.xls", 22, false},
      {"analysed_third.xls", "third.xlsx", 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder.path / c.name).string();
    fs::copy_file(fs::path(TARVEX_TEST_DATA_DIR) / c.source, path);
    tarvex::sync::RecordingModalWaitHost recording;
    tarvex::sync::ScopedModalWaitHost scoped(&recording);
    int code = -1;
    std::shared_ptr<ExcelWorkbook> opened;
    EXPECT_TRUE(OpenedWorkbookKind(path, code, &opened));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(opened != nullptr, c.kept);
    EXPECT_EQ(recording.Runs().size(), 1u);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
  }
}

TEST_F(OpenDataFileTest, AReadThatGivesNothingLeavesThePreviousFileWhole) {
  // Each file is opened after a run log that gave samples and labels; none of these gives a
  // row: the run log stays, its samples under its own labels (never the old samples under
  // labels emptied for the new file).
  struct Case {
    const char* name;
    std::string text;
    int textChoice;
    int nxCode;
  };
  const Case cases[] = {
      {"LOG_empty.NX", "no run log\r\n", 0, 0},
      {"empty.NX", "anything\r\n", 0, 27},
      {"empty.NX", "anything\r\n", 0, 24},
      {"empty.txt", "", 0, 0},
      {"empty.txt", "", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.textChoice) + "/" + std::to_string(c.nxCode));
    const std::string runLog = WriteGbk(folder.path / "LOG_R.NX", loadertest::RunLogText());
    ASSERT_TRUE(OpenDataFile(doc, runLog, open));
    ASSERT_GT(doc.GetSampleCount(), 0);
    ASSERT_NE(doc.GetInfoText(CTarvexDoc::kStartDate), "");
    ASSERT_NE(doc.GetInfoText(CTarvexDoc::kStartTime), "");
    CTarvexDocTestAccess::EventsAnalysed(doc) = true;
    const int samples = doc.GetSampleCount();
    std::vector<std::string> labels;
    for (int k : {CTarvexDoc::kStartDate, CTarvexDoc::kStartTime, CTarvexDoc::kElapsedTime})
      labels.push_back(doc.GetInfoText(k));

    open.textChoice = c.textChoice;
    open.nxCode = c.nxCode;
    EXPECT_FALSE(OpenDataFile(doc, WriteGbk(folder.path / c.name, c.text), open));
    EXPECT_EQ(doc.GetSampleCount(), samples);
    EXPECT_EQ(doc.Path(), runLog);
    EXPECT_EQ(doc.FileType(), 26);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(doc.GetInfoText(std::vector<int>{CTarvexDoc::kStartDate, CTarvexDoc::kStartTime,
                                                 CTarvexDoc::kElapsedTime}[std::size_t(i)]),
                labels[std::size_t(i)]);
    // The analysis of the data held still stands.
    EXPECT_TRUE(doc.EventsAnalysed());
  }
}
