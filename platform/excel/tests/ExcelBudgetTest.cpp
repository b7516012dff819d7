// A workbook read within one budget of memory, whatever the structure that would make it grow:
// each shape (made small by a generator) is refused or read within a few hundred MB, measured
// in a child process of its own; and the read's own cancel check is asked all through it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "UI/import/fuzz/Shapes.h"
#include "platform/excel/Workbook.h"

namespace fs = std::filesystem;
namespace ex = tarvex::excel;

namespace {

double StatusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  return 0;
}

struct Outcome {
  bool finished = false;  // the child reported (it did not crash or hang)
  bool read = false;
  double peakMb = -1;     // growth of the child's resident memory at its peak
  std::string message;
};

// Runs read in a child process, whose peak is its own.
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
    const int n = std::snprintf(line, sizeof line, "%d %.1f %s", ok ? 1 : 0, StatusMb("VmHWM") - start,
                                message.c_str());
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
  int ok = 0, used = 0;
  double peak = 0;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      std::sscanf(answer.c_str(), "%d %lf %n", &ok, &peak, &used) >= 2) {
    o.finished = true;
    o.read = ok != 0;
    o.peakMb = peak;
    o.message = answer.substr(std::size_t(used));
  }
  return o;
}

class ExcelBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tarvex-excel-budget-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  }
  fs::path dir;
};

constexpr const char* kOverBudget = "的单元格或文字超出了这样大小的文件所能容纳的数量";
constexpr const char* kDamaged = "已损坏或不完整";

}  // namespace

TEST_F(ExcelBudget, EachShapeIsRefusedOrReadWithinAFewHundredMb) {
  using namespace shapes;
  struct Case {
    const char* name;
    std::string bytes;
    bool read;          // read (else refused)
    const char* says;   // a part of the message ("" for a read)
    double limitMb;
  };
  const std::vector<Case> cases = {
      // Each empty row once reserved room for the row before's cells.
      {"a row of 16,000 cells, then a million empty rows", WideRowThenEmptyRowsXlsx(16000, 1000000),
       false, kOverBudget, 150},
      {"an inline string 10 million elements deep", NestedInlineStringXlsx(10000000), false, kDamaged, 50},
      {"2,000 rows of 2,000 attributes", AttributeRowsXlsx(2000, 2000), false, kOverBudget, 150},
      // Read as a stream: no tree of the part is built.
      {"a workbook part of 3 million empty elements", WideWorkbookPartXlsx(3000000), true, "", 50},
      {"8,000 entries naming one stored part of 16 KB", RepeatedEntriesXlsx(16 << 10, 8000), false,
       kDamaged, 50},
      {"5 million merged ranges", MergesXlsx(5000000), false, kOverBudget, 100},
      // Its relationships compress to a few bytes each: held within the budget of its size.
      {"300,000 relationships", ManyRelationshipsXlsx(300000), true, "", 200},
      {"an inline text of 200 MB", LongInlineTextXlsx(200u << 20), false, kOverBudget, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write("shape.xlsx", c.bytes);
    for (const bool namesOnly : {false, true}) {
      SCOPED_TRACE(namesOnly ? "sheet names" : "open");
      const Outcome o = InChild([&](std::string& message) {
        if (namesOnly) {
          std::vector<std::string> names;
          return ex::Workbook::SheetNames(path, names, &message);
        }
        ex::OpenFailure failure = ex::OpenFailure::None;
        const bool read = ex::Workbook::Open(path, &message, {}, nullptr, nullptr, &failure) != nullptr;
        // The cause as the caller gets it, ahead of the text.
        message = (failure == ex::OpenFailure::OverBudget ? "over " : failure == ex::OpenFailure::None ? "none " : "other ") + message;
        return read;
      });
      ASSERT_TRUE(o.finished) << "the read's child did not report (crashed or hung)";
      EXPECT_LT(o.peakMb, c.limitMb);
      // The sheet names come from the index parts alone: only shapes of those are refused.
      if (namesOnly && o.read) continue;
      EXPECT_EQ(o.read, c.read) << o.message;
      EXPECT_NE(o.message.find(c.says), std::string::npos) << "said: " << o.message;
      if (!namesOnly) {
        const char* cause = c.read ? "none " : std::string(c.says) == kOverBudget ? "over " : "other ";
        EXPECT_EQ(o.message.rfind(cause, 0), 0u) << "said: " << o.message;
      }
    }
  }
}

TEST_F(ExcelBudget, TheReadAsksItsCancelCheckAllThroughAndStopsWhenItSays) {
  using namespace shapes;
  // A workbook part of many elements, and a sheet of many cells: each is asked about at least
  // every few thousand elements, in the index read alone and in the whole open.
  const fs::path wide = Write("wide.xlsx", WideWorkbookPartXlsx(400000));
  const fs::path cells = Write("cells.xlsx", CellBombXlsx(100, 1000));
  struct Case {
    const char* name;
    fs::path path;
    bool namesOnly;
    int elements;
  };
  for (const Case& c : {Case{"index", wide, true, 400000}, Case{"open of the index", wide, false, 400000},
                        Case{"open of the cells", cells, false, 100 * 1000 * 2}}) {
    SCOPED_TRACE(c.name);
    auto read = [&](const ex::CancelCheck& cancel, std::string& error) {
      std::vector<std::string> names;
      return c.namesOnly ? ex::Workbook::SheetNames(c.path, names, &error, cancel)
                         : ex::Workbook::Open(c.path, &error, cancel) != nullptr;
    };
    int asked = 0;
    std::string error;
    EXPECT_TRUE(read([&] { return ++asked, false; }, error)) << error;
    EXPECT_GE(asked, c.elements / 4096);
    // Stopped at the third look: a failure that says so.
    asked = 0;
    EXPECT_FALSE(read([&] { return ++asked >= 3; }, error));
    EXPECT_EQ(asked, 3);
    EXPECT_NE(error.find("的读取已取消"), std::string::npos) << error;
    if (!c.namesOnly) {
      ex::OpenFailure failure = ex::OpenFailure::None;
      asked = 0;
      EXPECT_EQ(ex::Workbook::Open(c.path, &error, [&] { return ++asked >= 3; }, nullptr, nullptr, &failure), nullptr);
      EXPECT_EQ(failure, ex::OpenFailure::Cancelled);
    }
  }
}

namespace {

// The bytes this process has read from files so far (every read and pread counted).
std::uint64_t BytesReadSoFar() {
  std::ifstream in("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

}  // namespace

// One large entry of the package is read in pieces with the cancel asked between them: a
// cancel is seen within a piece of the read, and the read stops there, long before the entry's
// end.
TEST_F(ExcelBudget, ACancelInsideOneLargeEntryIsSeenWithinAPiece) {
  using namespace shapes;
  constexpr std::uint64_t kEntry = 48u << 20;
  constexpr std::uint64_t kPiece = (4u << 20) + (64u << 10);  // a piece and the window's read
  constexpr std::uint64_t kCancelAt = 16u << 20;
  ZipWriter zip;
  WorkbookParts(zip, "Data", false);
  // The sheet, stored as it is: rows of one long text each.
  const std::string row = "<row><c t=\"inlineStr\"><is><t>" + std::string(1000, 'x') + "</t></is></c></row>";
  std::string sheet = kSheetOpen;
  while (sheet.size() < kEntry) sheet += row;
  sheet += kSheetClose;
  zip.AddStored("xl/worksheets/sheet1.xml", sheet);
  sheet.clear();
  sheet.shrink_to_fit();
  const fs::path path = Write("large-entry.xlsx", zip.Finish());

  const std::uint64_t start = BytesReadSoFar();
  std::vector<std::uint64_t> asked;  // the bytes read when the cancel was asked
  bool cancelled = false;
  std::uint64_t cancelledAt = 0;
  ex::OpenFailure failure = ex::OpenFailure::None;
  std::string error;
  EXPECT_EQ(ex::Workbook::Open(path, &error,
                               [&] {
                                 const std::uint64_t read = BytesReadSoFar() - start;
                                 asked.push_back(read);
                                 if (!cancelled && read >= kCancelAt) {
                                   cancelled = true;
                                   cancelledAt = read;
                                 }
                                 return cancelled;
                               },
                               nullptr, nullptr, &failure),
            nullptr);
  const std::uint64_t read = BytesReadSoFar() - start;
  EXPECT_EQ(failure, ex::OpenFailure::Cancelled) << error;
  ASSERT_TRUE(cancelled);
  // Asked at least once a piece through the entry; told, the read stops at once.
  for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_LE(asked[i] - asked[i - 1], kPiece) << "ask " << i;
  EXPECT_LE(cancelledAt, kCancelAt + kPiece);
  EXPECT_LE(read - cancelledAt, 64u << 10);
  EXPECT_LT(read, kEntry / 2);
}
