// Outside input within a budget: the shapes that once took gigabytes (logs whose rows are far
// apart, workbooks that unpack to many cells, a shared string named by many cells) are refused
// or read within a few hundred MB, each read measured in a child process of its own; and a
// named pipe under a data file's name is refused at once by every reader.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/NoiseData.h"
#include "document/FileRead.h"
#include "document/TarvexDoc.h"
#include "import/DocReads.h"
#include "document/tests/DataEdit.h"
#include "document/tests/FakeDocServices.h"
#include "foundation/ExcelWorkbook.h"
#include "import/AnalysedSheets.h"
#include "import/FlashLog.h"
#include "import/GbkLineReader.h"
#include "import/LogRowReader.h"
#include "import/NX3580.h"
#include "import/OpenDataFile.h"
#include "import/RecordBound.h"
#include "import/SavedLog.h"
#include "import/TextLineReader.h"
#include "import/WavFileLoader.h"
#include "import/fuzz/Shapes.h"
#include "platform/excel/Workbook.h"
#include "platform/excel/XlsChild.h"
#include "platform/os/UserFile.h"
#include "platform/sync/ProgressSink.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes, std::int64_t modified = -1) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), std::streamsize(bytes.size()));
  if (modified >= 0) {
    struct timespec times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

double StatusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  return 0;
}

// What a read did in its child: whether it read the input (else refused it), the growth of the
// child's resident memory at its peak, and the first message box.
struct Outcome {
  bool read = false;
  double peakMb = -1;
  std::string message;
  bool finished = false;
};

// Runs read in a child process: the child's peak is its own, and a read that takes far too much
// or hangs ends only the child.
Outcome InChild(const std::function<bool(std::string&)>& read) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(120);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    const double start = StatusMb("VmRSS");
    std::string message;
    const bool ok = read(message);
    char line[4096];
    const int n = std::snprintf(line, sizeof line, "%d %.1f %s", ok ? 1 : 0,
                                StatusMb("VmHWM") - start, message.c_str());
    if (::write(fds[1], line, std::size_t(std::min<int>(n, sizeof line - 1))) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome o;
  int ok = 0;
  double peak = 0;
  int used = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      std::sscanf(answer.c_str(), "%d %lf %n", &ok, &peak, &used) >= 2) {
    o.finished = true;
    o.read = ok != 0;
    o.peakMb = peak;
    o.message = answer.substr(std::size_t(used));
  }
  return o;
}

class QuietSink : public tarvex::sync::ProgressSink {
 public:
  void SetPercent(int) override {}
  void SetCaption(const std::string&) override {}
  bool IsClosed() const override { return false; }
  void Done() override {}
};

class OutsideInput : public ::testing::Test {
 protected:
  void SetUp() override { doctest::UseShanghaiTime(); }
  fs::path Dir() const { return folder.path; }
  doctest::TempFolder folder;
};

// The first message box a read showed ("" for none).
std::string FirstBox(const doctest::ScopedDocServices& services) {
  const std::vector<std::string> texts = services.box.Texts();
  return texts.empty() ? std::string() : texts.front();
}

}  // namespace

TEST_F(OutsideInput, EachShapeIsRefusedOrReadWithinAFewHundredMb) {
  using namespace shapes;
  // The log: 35,000 rows 100 s apart at 0.01 s (each gap 9,999 records, 1 MB of rows).
  constexpr int kRows = 35000;
  const std::string header = LogHeader("2024-03-05 10:00:00", GappedLogEnd(kRows, 100), "0.01");
  const std::string rows = GappedLogRows(kRows, 100);
  const std::string refusedLog = tarvex::import::RecordBudgetMessage(
      tarvex::import::RecordBudget(rows.size() - rows.find("\r", rows.find("\r") + 1) - 1));
  WriteFile(Dir() / "a.NX", header, 1700000000);
  WriteFile(Dir() / "0001.log", rows, 1700000000);
  WriteFile(Dir() / "saved.log", GappedSavedLog(kRows, 100, 100LL * 100 * kRows, "0.01"));
  const std::string flash = FlashLogInput(header, rows);
  // The workbooks, made small: 6.4 million cells in about 100 KB; a shared string of 100 MiB
  // (past any small package's budget); one of 4 MiB named by 60 rows of an octave sheet, which
  // a reader that copied it per row would hold 60 times.
  WriteFile(Dir() / "cells.xlsx", CellBombXlsx(400, 16000));
  WriteFile(Dir() / "string.xlsx", StringBombXlsx(100u << 20, 60));
  WriteFile(Dir() / "octave.xlsx", StringBombXlsx(4u << 20, 60));
  // A small workbook whose first part claims 4 GB of compressed bytes (its local header and
  // the central directory agree).
  std::string claim = CellBombXlsx(1, 1);
  const std::size_t central = claim.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  ASSERT_EQ(claim.compare(0, 4, "PK\x03\x04"), 0);
  std::memcpy(&claim[18], "\xF2\xFE\xFF\xFF", 4);
  std::memcpy(&claim[central + 20], "\xF2\xFE\xFF\xFF", 4);
  WriteFile(Dir() / "claim.xlsx", claim);

  struct Case {
    const char* name;
    std::function<bool(std::string&)> read;
    bool read_;         // read (else refused)
    std::string says;   // the message, or a part of it
    double limitMb;
  };
  const std::vector<Case> cases = {
      {"instrument log",
       [&](std::string& message) {
         doctest::ScopedDocServices services;
         std::array<NoiseData, 8> slots;
         int high = 0, low = 0;
         WavFileLoader loader;
         const bool ok = loader.LoadInstrumentLog((Dir() / "0001.log").string(), slots.data(), &high, &low, -1);
         message = FirstBox(services);
         return ok;
       },
       false, refusedLog, 300},
      {"saved log",
       [&](std::string& message) {
         doctest::ScopedDocServices services;
         std::array<NoiseData, 8> slots;
         CurveSettings settings;
         int deleted = 0;
         QuietSink sink;
         return tarvex::import::ReadSavedLog((Dir() / "saved.log").string(), slots.data(), settings,
                                             deleted, sink, message) == kSavedLogRead;
       },
       false, "此文件的数据行最多可描述", 300},
      {"flash log",
       [&](std::string& message) {
         doctest::ScopedDocServices services;
         std::array<NoiseData, 8> slots;
         FlashLogReader reader(slots.data());
         const auto* bytes = reinterpret_cast<const std::uint8_t*>(flash.data());
         const std::size_t headerLength = std::uint8_t(flash[0]) | (std::uint8_t(flash[1]) << 8);
         if (!reader.ParseFlashRecordHeader(bytes + 2, int(headerLength))) return false;
         bool later = false;
         for (std::size_t at = 2 + headerLength; at < flash.size(); at += 2048) {
           if (!reader.ParseFlashLogPage(bytes + at, int(std::min<std::size_t>(2048, flash.size() - at)), later))
             break;
           later = true;
         }
         message = reader.Refused() ? reader.RefusalMessage() : std::string();
         return !reader.Refused();
       },
       false, "此文件的数据行最多可描述", 300},
      {"cell bomb",
       [&](std::string& message) {
         return tarvex::excel::Workbook::Open(Dir() / "cells.xlsx", &message) != nullptr;
       },
       false, "的单元格或文字超出了这样大小的文件所能容纳的数量", 300},
      {"cell bomb within a budget given to the read (64 KB, some 1,000 cells)",
       [&](std::string& message) {
         tarvex::excel::ReadBudget budget;
         budget.bytes = 64u << 10;
         budget.xmlBytes = 1u << 30;
         return tarvex::excel::Workbook::Open(Dir() / "cells.xlsx", &message, {}, nullptr, &budget) != nullptr;
       },
       false, "的单元格或文字超出了这样大小的文件所能容纳的数量", 100},
      // Its sheet declares 96 MB of XML: past a budget of 1 MB it is over budget, not damaged.
      {"cell bomb past a budget of unpacked XML given to the read",
       [&](std::string& message) {
         tarvex::excel::ReadBudget budget;
         budget.bytes = 1u << 30;
         budget.xmlBytes = 1u << 20;
         return tarvex::excel::Workbook::Open(Dir() / "cells.xlsx", &message, {}, nullptr, &budget) != nullptr;
       },
       false, "的单元格或文字超出了这样大小的文件所能容纳的数量", 100},
      {"a part claiming more compressed bytes than the file has",
       [&](std::string& message) {
         return tarvex::excel::Workbook::Open(Dir() / "claim.xlsx", &message) != nullptr;
       },
       false, "已损坏或不完整", 100},
      {"string bomb",
       [&](std::string& message) {
         return tarvex::excel::Workbook::Open(Dir() / "string.xlsx", &message) != nullptr;
       },
       false, "的单元格或文字超出了这样大小的文件所能容纳的数量", 300},
      {"a long shared string named by 60 rows",
       [&](std::string& message) {
         doctest::ScopedDocServices services;
         CTarvexDoc doc;
         doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = (Dir() / "octave.xlsx").string(); });
         doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = AnalysedSheetFileType(doc.Path()); });
         tarvex::readers::ReadThreadProc(&doc);
         doc.FinishRead();
         message = std::to_string(doc.FileType()) + " " + std::to_string(doc.GetSampleCount()) + " " +
                   FirstBox(services);
         return doc.GetSampleCount() == 60;
       },
       true, "22 60 ", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = InChild(c.read);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(o.finished) << "the read's child did not report (crashed or hung)";
    EXPECT_EQ(o.read, c.read_) << o.message;
    EXPECT_NE(o.message.find(c.says), std::string::npos) << "said: " << o.message;
    EXPECT_LT(o.peakMb, c.limitMb) << "after " << seconds << " s";
  }
}

TEST_F(OutsideInput, ANamedPipeUnderADataFileNameIsRefusedAtOnceByEveryReader) {
  // Nobody writes to these pipes: a reader that opened one for reading would wait for ever.
  for (const char* name : {"x.wav", "x.log", "x.txt", "x.xls", "x.xlsx", "x.NX"})
    ASSERT_EQ(::mkfifo((Dir() / name).c_str(), 0600), 0) << name;
  WriteFile(Dir() / "h.NX", shapes::LogHeader("2024-03-05 10:00:00", "2024-03-05 10:00:10", "1.0"));
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = InChild([&](std::string& message) {
    doctest::ScopedDocServices services;
    auto path = [&](const char* name) { return (Dir() / name).string(); };
    std::vector<std::string> opened;  // the readers that took a pipe
    auto expectRefused = [&](const char* what, bool refused) {
      if (!refused) opened.push_back(what);
    };
    expectRefused("open", tarvex::os::OpenUserFile(path("x.log")) < 0);
    tarvex::import::GbkLineReader gbk;
    expectRefused("gbk lines", !gbk.Open(path("x.log"), tarvex::import::GbkLineReader::Ends::AnyEnd));
    tarvex::readers::TextLineReader text;
    expectRefused("text lines", !text.Open(path("x.txt"), tarvex::readers::TextLineReader::Ends::Newline));
    tarvex::import::LogRowReader rows(path("x.log"), 0, {});
    expectRefused("log rows", !rows.IsOpen());
    std::int64_t time = 0;
    expectRefused("wav start", !ReadWavStartTime(path("x.wav"), time));
    std::array<NoiseData, 8> slots;
    WavFileLoader wav;
    expectRefused("wav", !wav.Load(path("x.wav"), &slots[0], &slots[1], -1));
    int high = 0, low = 0;
    expectRefused("instrument log", !wav.LoadInstrumentLog(path("x.log"), slots.data(), &high, &low, -1));
    std::string error;
    expectRefused("xls", tarvex::excel::Workbook::Open(path("x.xls"), &error) == nullptr);
    expectRefused("xlsx", tarvex::excel::Workbook::Open(path("x.xlsx"), &error) == nullptr);
    std::vector<std::string> names;
    expectRefused("sheet names", !tarvex::excel::Workbook::SheetNames(path("x.xlsx"), names, &error));
    tarvex::excel::XlsContents contents;
    expectRefused("xls helper", !tarvex::excel::ReadXlsInChild(path("x.xls"), contents, &error));
    int code = 0;
    expectRefused("file open of a workbook", !OpenedWorkbookKind(path("x.xls"), code) || code < 0);
    CurveSettings settings;
    int deleted = 0;
    QuietSink sink;
    std::string said;
    expectRefused("saved log", tarvex::import::ReadSavedLog(path("x.log"), slots.data(), settings,
                                                            deleted, sink, said) != kSavedLogRead);
    // The document's readers, by code.
    for (int c : {10, 12, 14, 20, 21, 26, 27}) {
      CTarvexDoc doc;
      doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = path(c == 14 || c == 26 || c == 27 ? "x.NX" : "x.txt"); });
      doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = c; });
      tarvex::readers::ReadThreadProc(&doc);
      doc.FinishRead();
      expectRefused("document reader", doc.GetSampleCount() == 0);
    }
    for (const std::string& o : opened) message += o + "; ";
    return opened.empty();
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(o.finished) << "a reader hung on a pipe (the child was ended after "
                          << seconds << " s)";
  EXPECT_TRUE(o.read) << "took a pipe: " << o.message;
  EXPECT_LT(seconds, 20.0);
}

TEST_F(OutsideInput, AReadWhoseDialogClosedStopsWithoutAWord) {
  // A text export (what the reading thread reads sample by sample) and an analysed workbook
  // (whose open looks at the flag as it unpacks): closed before they start, neither takes a
  // sample, and neither tells the user anything (the program is ending).
  std::string text =
      "Project name\t Meas.Date\t  Time  \t Mode \trun time\tweight\r\n"
      "P1 2016-03-05 08:05:00 STA01 10:00:00 A\r\nfrequency:46.875\r\n"
      "Time\tLZFi\t LZSi\t LZIi\r\nx\r\ny\r\n";
  for (int i = 0; i < 1000; ++i) text += "  50.0  51.0  52.0  53.0  54.0  55.0  56.0  57.0  58.0\r\n";
  WriteFile(Dir() / "export_L_T.txt", text);
  WriteFile(Dir() / "octave.xlsx", shapes::StringBombXlsx(4u << 20, 60));
  for (const auto& [name, code] : {std::pair<const char*, int>{"export_L_T.txt", 21}, {"octave.xlsx", 22}}) {
    SCOPED_TRACE(name);
    doctest::ScopedDocServices services;
    CTarvexDoc doc;
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = (Dir() / name).string(); });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
    tarvex::readers::ReadThreadProc(&doc);
    doc.FinishRead();
    EXPECT_GT(doc.GetSampleCount(), 0) << FirstBox(services);  // it reads when not closed
    services.box.Clear();
    CTarvexDoc closed;
    closed.PrepareRead({doc.Path(), name, code, false, nullptr}).Cancel(true);
    tarvex::readers::ReadThreadProc(&closed);
    closed.FinishRead();
    EXPECT_EQ(closed.GetSampleCount(), 0);
    EXPECT_TRUE(services.box.Texts().empty()) << FirstBox(services);
    EXPECT_TRUE(closed.ReadDone());
  }
}

TEST_F(OutsideInput, ADocumentReadHoldsItsSamplesInProportionToTheFile) {
  // Millions of short lines: a text export whose rows hold one level each, and a level log of
  // one value per line. The samples are held as columns: the read's peak stays within a few
  // bytes per byte of the file (a record of every value slot per line took 89).
  std::string text =
      "Project name\t Meas.Date\t  Time  \t Mode \trun time\tweight\r\n"
      "P1 2016-03-05 08:05:00 STA01 10:00:00 A\r\nfrequency:46.875\r\n"
      "Time\tLZFi\t LZSi\t LZIi\r\nx\r\ny\r\n";
  std::string level = "Time LAeqt\rsecond\r";
  for (int i = 0; i < 3000000; ++i) {
    const char* row = i % 2 ? "50.1" : "61.7";
    text += row, text += "\r\n";
    level += row, level += "\r";
  }
  WriteFile(Dir() / "export_L_T.txt", text);
  WriteFile(Dir() / "level.txt", level);
  // The one-level form keeps its level in the second value column, the first never filled:
  // three bytes a line must still be room enough.
  std::string single =
      "Project name\t Meas.Date\t  Time  \t Mode \trun time\tweight\r\n"
      "P1 2016-03-05 08:05:00 STA01 10:00:00 A\r\nfrequency:46.875\r\n"
      "Time\tLAFinst(dB)\r\nx\r\ny\r\n";
  for (int i = 0; i < 3000000; ++i) single += "55\n";
  WriteFile(Dir() / "single_L_T.txt", single);
  // A level log whose first line fills four columns and whose other lines keep them with a
  // value of two bytes: more values than its size may describe.
  std::string wide = "Time LAFi LASi LAIi LAeqt\rsecond\r60.10 61.20 62.30 63.40\r";
  for (int i = 0; i < 2000000; ++i) wide += "1\r";
  WriteFile(Dir() / "wide.txt", wide);

  struct Case {
    const char* name;
    const char* file;
    int code;  // -1: the level log
    bool read_;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"text export", "export_L_T.txt", 21, true, "3000000 "},
      {"one-level text export of three-byte lines", "single_L_T.txt", 21, true, "3000000 "},
      {"level log", "level.txt", -1, true, "3000000 "},
      {"level log describing more values than its size", "wide.txt", -1, false,
       tarvex::import::CellBudgetMessage(tarvex::import::RecordBudget(wide.size()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = InChild([&](std::string& message) {
      doctest::ScopedDocServices services;
      CTarvexDoc doc;
      doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.path = (Dir() / c.file).string(); });
      if (c.code < 0) {
        tarvex::readers::ReadLevelLog(doc, nullptr, doc.Path());
      } else {
        doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = c.code; });
        tarvex::readers::ReadThreadProc(&doc);
        doc.FinishRead();
      }
      message = std::to_string(doc.GetSampleCount()) + " " + FirstBox(services);
      return doc.GetSampleCount() > 0;
    });
    ASSERT_TRUE(o.finished) << "the read's child did not report (crashed or hung)";
    EXPECT_EQ(o.read, c.read_) << o.message;
    EXPECT_NE(o.message.find(c.says), std::string::npos) << "said: " << o.message;
    const double fileMb = double(fs::file_size(Dir() / c.file)) / (1 << 20);
    EXPECT_LT(o.peakMb, 12 * fileMb) << "file " << fileMb << " MB";
    std::printf("%s: peak %.1f MB for %.1f MB\n", c.name, o.peakMb, fileMb);
  }
}
