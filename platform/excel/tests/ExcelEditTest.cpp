// Editing a styled, merged template in place, and writing new workbooks; the results are
// read back by this layer and by another spreadsheet reader (python3-openpyxl).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/stat.h>

#include "platform/excel/Workbook.h"
#include "platform/excel/XlsxWriter.h"
#include "platform/os/SavingFiles.h"
#include "platform/os/tests/TestFolder.h"

using namespace tarvex::excel;
namespace fs = std::filesystem;

namespace {

fs::path Data(const char* name) { return fs::path(TARVEX_TEST_DATA_DIR) / name; }

// What openpyxl reads from the workbook, one fact a line (see dump_workbook.py).
std::string OpenpyxlDump(const fs::path& file) {
  std::string command = "/usr/bin/python3 '" TARVEX_SOURCE_DIR
                        "/platform/excel/tests/dump_workbook.py' '" +
                        file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    EXPECT_EQ(pclose(p), 0) << out;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.starts_with(prefix)) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Copies one template row the way a report fills its template: height, merged ranges of the
// row, then the cells' values and styles.
void CopyTemplateRow(Sheet& s, int from, int to) {
  ASSERT_TRUE(s.SetRowHeight(to, s.RowHeight(from)));
  for (int col = 0; col < 6; ++col) {
    MergeRange m;
    if (s.GetMerge(from, col, m)) {
      ASSERT_TRUE(s.Merge({to, to + m.lastRow - m.firstRow, m.firstCol, m.lastCol}));
      col = m.lastCol;
    }
  }
  for (int col = 0; col < 6; ++col) ASSERT_TRUE(s.CopyCell(from, col, to, col));
}

}  // namespace

class ExcelEdit : public TestFolder {};

TEST_F(ExcelEdit, TemplateWithInsertedRowsOpensInAnotherReader) {
  fs::path file = dir_ / "report.xlsx";
  fs::copy_file(Data("template.xlsx"), file);
  std::string error;
  {
    auto book = Workbook::Open(file, &error);
    ASSERT_TRUE(book) << error;
    Sheet& s = *book->GetSheet(0);
    // Rows 4 and 5 (1-based) are inserted before the total row and filled from row 3.
    ASSERT_TRUE(s.InsertRows(3, 2));
    EXPECT_EQ(s.Cell(5, 0).text, "合计");
    EXPECT_EQ(s.RowHeight(5), 11.25);
    EXPECT_EQ(s.RowHeight(3), -1);
    CopyTemplateRow(s, 2, 3);
    CopyTemplateRow(s, 2, 4);
    const char* times[] = {"08:00", "09:00", "10:00"};
    const double levels[] = {61.5, 72.25, 80};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(s.WriteText(2 + i, 0, times[i]));
      ASSERT_TRUE(s.WriteNumber(2 + i, 3, levels[i]));
    }
    ASSERT_TRUE(s.WriteText(5, 3, "3 起"));
    Sheet* extra = book->AddSheet("附表");
    ASSERT_TRUE(extra);
    ASSERT_TRUE(extra->WriteText(0, 0, "x"));
    ASSERT_TRUE(extra->WriteNumber(1, 1, 2));
    EXPECT_FALSE(book->AddSheet("附表"));
    EXPECT_FALSE(book->AddSheet("a/b"));
    ASSERT_TRUE(book->Save(file, &error)) << error;
  }

  // Read back by this layer.
  auto book = Workbook::Open(file, &error);
  ASSERT_TRUE(book) << error;
  Sheet& s = *book->GetSheet(0);
  EXPECT_EQ(s.Cell(3, 0).text, "09:00");
  EXPECT_EQ(s.Cell(4, 3).number, 80);
  EXPECT_EQ(s.Cell(7, 0).text, "制表");
  EXPECT_EQ(s.RowHeight(7), 7.5);
  ASSERT_EQ(book->SheetCount(), 2);
  EXPECT_EQ(book->GetSheet(1)->Cell(1, 1).number, 2);

  // Read back by another reader: values, merged ranges, heights, styles.
  std::string dump = OpenpyxlDump(file);
  EXPECT_NE(dump.find("sheets 报表,附表"), std::string::npos) << dump;
  EXPECT_EQ(Lines(dump, "merge 报表"),
            (std::vector<std::string>{"merge 报表 A1:F1", "merge 报表 A2:C2", "merge 报表 A3:C3",
                                      "merge 报表 A4:C4", "merge 报表 A5:C5", "merge 报表 A6:C6",
                                      "merge 报表 D2:F2", "merge 报表 D3:F3", "merge 报表 D4:F4",
                                      "merge 报表 D5:F5", "merge 报表 D6:F7"}))
      << dump;
  EXPECT_EQ(Lines(dump, "height 报表"),
            (std::vector<std::string>{"height 报表 1 30", "height 报表 2 13.5",
                                      "height 报表 3 18.75", "height 报表 4 18.75",
                                      "height 报表 5 18.75", "height 报表 6 11.25",
                                      "height 报表 8 7.5"}))
      << dump;
  for (const char* fact :
       {"cell 报表 A1 '机场噪声日报'", "cell 报表 A3 '08:00'", "cell 报表 D3 61.5",
        "cell 报表 A4 '09:00'", "cell 报表 D4 72.25", "cell 报表 A5 '10:00'", "cell 报表 D5 80",
        "cell 报表 A6 '合计'", "cell 报表 D6 '3 起'", "cell 报表 A8 '制表'",
        "format 报表 D4 0.0", "format 报表 D5 0.0", "border 报表 A5 thin", "border 报表 D4 thin",
        "cell 附表 A1 'x'", "cell 附表 B2 2"})
    EXPECT_NE(dump.find(std::string(fact) + "\n"), std::string::npos) << fact << "\n" << dump;
}

TEST_F(ExcelEdit, MergesAndRowInsertsAtTheEdges) {
  fs::path file = dir_ / "t.xlsx";
  fs::copy_file(Data("template.xlsx"), file);
  auto book = Workbook::Open(file, nullptr);
  ASSERT_TRUE(book);
  Sheet& s = *book->GetSheet(0);
  // Inserting inside a merged range (D4:F5) makes it grow; before row 1 moves everything.
  ASSERT_TRUE(s.InsertRows(4, 1));
  MergeRange m;
  ASSERT_TRUE(s.GetMerge(3, 3, m));
  EXPECT_EQ(m, (MergeRange{3, 5, 3, 5}));
  ASSERT_TRUE(s.InsertRows(0, 1));
  ASSERT_TRUE(s.GetMerge(1, 0, m));
  EXPECT_EQ(m, (MergeRange{1, 1, 0, 5}));
  EXPECT_EQ(s.RowHeight(1), 30);
  // A merge over existing ones replaces the ones it overlaps.
  ASSERT_TRUE(s.Merge({1, 2, 0, 1}));
  EXPECT_TRUE(s.GetMerge(1, 0, m));
  EXPECT_EQ(m, (MergeRange{1, 2, 0, 1}));
  EXPECT_FALSE(s.GetMerge(1, 4, m));  // the title's range overlapped and is gone
  ASSERT_TRUE(s.GetMerge(2, 4, m));    // the header's right range did not overlap
  EXPECT_EQ(m, (MergeRange{2, 2, 3, 5}));
  EXPECT_FALSE(s.Merge({3, 3, 3, 3}));
  EXPECT_FALSE(s.InsertRows(0, 0));
  EXPECT_FALSE(s.InsertRows(-1, 1));
  EXPECT_FALSE(s.SetRowHeight(0, -2));
  // Copying an absent cell empties the target; copying a styled cell keeps the style.
  ASSERT_TRUE(s.CopyCell(50, 0, 1, 0));
  EXPECT_EQ(s.Type(1, 0), CellType::Empty);
}

TEST_F(ExcelEdit, FailedSaveLeavesTheFileAsItWas) {
  fs::path file = dir_ / "t.xlsx";
  fs::copy_file(Data("template.xlsx"), file);
  const std::string before = ReadFile(file);
  auto book = Workbook::Open(file, nullptr);
  ASSERT_TRUE(book);
  ASSERT_TRUE(book->GetSheet(0)->WriteText(0, 0, "changed"));
  std::string error;
  EXPECT_FALSE(book->Save(dir_ / "no" / "such" / "folder" / "t.xlsx", &error));
  EXPECT_NE(error.find("无法写入工作簿文件"), std::string::npos) << error;
  EXPECT_NE(error.find("文件或文件夹不存在"), std::string::npos) << error;
  // A folder that refuses new files: the old file stays.
  fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  fs::copy_file(file, locked / "t.xlsx");
  chmod(locked.c_str(), 0500);
  if (access((locked / "probe").c_str(), F_OK) != 0 && geteuid() != 0) {
    EXPECT_FALSE(book->Save(locked / "t.xlsx", &error));
    EXPECT_EQ(ReadFile(locked / "t.xlsx"), before);
  }
  chmod(locked.c_str(), 0700);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(ExcelEdit, NewWorkbookFromTheWriterReadsBack) {
  fs::path file = dir_ / "new.xlsx";
  {
    XlsxWriter w(file);
    int a = w.AddSheet("统计");
    int b = w.AddSheet("Two");
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    EXPECT_EQ(w.AddSheet("统计"), -1);
    EXPECT_TRUE(w.WriteText(a, 0, 0, "时间"));
    EXPECT_TRUE(w.WriteNumber(a, 1, 0, 65.4));
    EXPECT_TRUE(w.WriteText(a, 1, 1, "中文 text"));
    EXPECT_TRUE(w.SetRowHeight(a, 1, 20));
    EXPECT_TRUE(w.SetColumnWidth(a, 0, 18));
    EXPECT_TRUE(w.MergeText(b, 0, 0, 1, 2, "merged"));
    EXPECT_FALSE(w.WriteText(7, 0, 0, "no sheet"));
    EXPECT_FALSE(fs::exists(file));
    std::string error;
    ASSERT_TRUE(w.Close(&error)) << error;
  }
  auto book = Workbook::Open(file, nullptr);
  ASSERT_TRUE(book);
  ASSERT_EQ(book->SheetCount(), 2);
  Sheet& s = *book->GetSheet(0);
  EXPECT_EQ(s.Name(), "统计");
  EXPECT_EQ(s.Cell(0, 0).text, "时间");  // shared strings of another writer
  EXPECT_EQ(s.Cell(1, 0).number, 65.4);
  EXPECT_EQ(s.Cell(1, 1).text, "中文 text");
  EXPECT_EQ(s.RowHeight(1), 20);
  MergeRange m;
  ASSERT_TRUE(book->GetSheet(1)->GetMerge(1, 2, m));
  EXPECT_EQ(m, (MergeRange{0, 1, 0, 2}));
  EXPECT_EQ(book->GetSheet(1)->Cell(0, 0).text, "merged");

  // A writer that is never closed leaves nothing behind.
  {
    XlsxWriter w(dir_ / "abandoned.xlsx");
    w.AddSheet("x");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ExcelEdit, SavingOverAFileKeepsItsPermissionsAndWritesThroughALink) {
  // Both writers, each over a private file and through a link to one.
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited template" : "new workbook");
    const fs::path kept = dir_ / (edited ? "kept-edit.xlsx" : "kept-new.xlsx");
    fs::copy_file(Data("template.xlsx"), kept);
    ::chmod(kept.c_str(), 0600);
    const fs::path link = dir_ / (edited ? "link-edit.xlsx" : "link-new.xlsx");
    fs::create_symlink(kept, link);
    for (const fs::path& written : {kept, link}) {
      std::string error;
      if (edited) {
        auto book = Workbook::Open(written, &error);
        ASSERT_TRUE(book) << error;
        ASSERT_TRUE(book->GetSheet(0)->WriteText(0, 0, "changed"));
        ASSERT_TRUE(book->Save(written, &error)) << error;
      } else {
        XlsxWriter w(written);
        ASSERT_EQ(w.AddSheet("One"), 0);
        ASSERT_TRUE(w.WriteText(0, 0, 0, "changed"));
        ASSERT_TRUE(w.Close(&error)) << error;
      }
      struct stat st {};
      ASSERT_EQ(::stat(kept.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_TRUE(fs::is_symlink(link));
      auto back = Workbook::Open(kept, nullptr);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->GetSheet(0)->Cell(0, 0).text, "changed");
    }
  }
}

TEST_F(ExcelEdit, LinksThatAnotherUserPlantsRedirectNoWorkbook) {
  // A folder that others may write (a shared sticky one, a team's plain one); another user
  // (uid 65534: made as root, which may give links away) plants links to a file of the user's
  // under the names a save might use beside its target, and under the target's own name.
  const std::string pid = std::to_string(::getpid());
  for (const mode_t folderMode : {01777, 0777}) {
    for (bool edited : {false, true}) {
      SCOPED_TRACE(std::to_string(folderMode) + (edited ? " edited template" : " new workbook"));
      const fs::path shared = dir_ / (std::to_string(folderMode) + (edited ? "edit" : "new"));
      fs::create_directory(shared);
      ::chmod(shared.c_str(), folderMode);
      const fs::path victim = shared.string() + ".victim";
      WriteFile(victim, "the user's own bytes");
      auto plant = [&](const fs::path& link) {
        fs::create_symlink(victim, link);
        return ::lchown(link.c_str(), 65534, 65534) == 0;
      };
      const fs::path out = shared / "out.xlsx";
      if (!plant(out.string() + ".tmp" + pid + ".xlsx")) GTEST_SKIP() << "cannot give a link away";
      // The save's first temporary name: this machine's and this process's first.
      const std::string saving = out.string() + ".saving~" + tarvex::os::ThisMachineMark() + "~" + pid + "~0";
      ASSERT_EQ(tarvex::os::SavingFileWriterOf(fs::path(saving).filename().string()),
                (tarvex::os::SavingFileWriter{tarvex::os::ThisMachineMark(), ::getpid()}));
      for (const std::string& link : {out.string() + ".tmp" + pid, saving}) ASSERT_TRUE(plant(link));
      const fs::path taken = shared / "taken.xlsx";
      ASSERT_TRUE(plant(taken));

      auto save = [&](const fs::path& path, std::string& error) {
        if (edited) {
          auto book = Workbook::Open(Data("template.xlsx"), &error);
          return book && book->GetSheet(0)->WriteText(0, 0, "changed") && book->Save(path, &error);
        }
        XlsxWriter w(path);
        w.AddSheet("One");
        w.WriteText(0, 0, 0, "changed");
        return w.Close(&error);
      };
      std::string error;
      ASSERT_TRUE(save(out, error)) << error;
      EXPECT_FALSE(fs::is_symlink(out));
      auto back = Workbook::Open(out, nullptr);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->GetSheet(0)->Cell(0, 0).text, "changed");
      // The target itself is another user's link: the save fails and says so.
      EXPECT_FALSE(save(taken, error));
      EXPECT_NE(error.find("无法写入工作簿文件 " + taken.string()), std::string::npos) << error;
      EXPECT_TRUE(fs::is_symlink(taken));
      EXPECT_EQ(ReadFile(victim), "the user's own bytes");
    }
  }
}

// A workbook read and kept is saved with the parts of the file as it was read: another file
// renamed over its name since changes nothing of it; the file changed in place since fails the
// save (its parts are no longer there), the target then untouched.
TEST_F(ExcelEdit, SavingAfterTheFileReadWasReplacedOrChanged) {
  const fs::path file = dir_ / "t.xlsx", other = dir_ / "other.xlsx", reference = dir_ / "reference.xlsx";
  fs::copy_file(Data("template.xlsx"), file);
  {
    XlsxWriter w(other);
    ASSERT_EQ(w.AddSheet("other"), 0);
    ASSERT_TRUE(w.WriteText(0, 0, 0, "not the template"));
    ASSERT_TRUE(w.Close(nullptr));
  }
  const std::string otherBytes = ReadFile(other);

  auto book = Workbook::Open(file, nullptr);
  ASSERT_TRUE(book);
  ASSERT_TRUE(book->GetSheet(0)->WriteText(0, 0, "changed"));
  std::string error;
  ASSERT_TRUE(book->Save(reference, &error)) << error;
  fs::rename(other, file);
  ASSERT_TRUE(book->Save(file, &error)) << error;
  EXPECT_EQ(OpenpyxlDump(file), OpenpyxlDump(reference));
  // Saved over its own name again, from the file it read first.
  ASSERT_TRUE(book->Save(file, &error)) << error;
  EXPECT_EQ(OpenpyxlDump(file), OpenpyxlDump(reference));

  fs::copy_file(Data("template.xlsx"), file, fs::copy_options::overwrite_existing);
  auto changed = Workbook::Open(file, nullptr);
  ASSERT_TRUE(changed);
  WriteFile(file, otherBytes);  // the same file, other bytes
  const fs::path target = dir_ / "target.xlsx";
  WriteFile(target, "kept");
  error.clear();
  EXPECT_FALSE(changed->Save(target, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFile(target), "kept");
}
