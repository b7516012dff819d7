/*
 * Checks what the template parser accepts, what it rejects and the exact wording of its messages.
 * A small text exercises the sections and the expansion of cells, the application's own template
 * is compared with the names expected of it, and a table of broken texts covers the faults one by
 * one. Changing a message or the way lines are counted means changing that table too.
 */
#include <gtest/gtest.h>

#include "platform/report/ReportTemplate.h"

using namespace tarvex::report;

namespace {

// Each setting differs from its default, so a key that was ignored would show. The font is left
// out. The header line has three cells, the last with doubled braces.
const char kSmall[] =
    "; a comment\n"
    "[report]\n"
    "title = 日报\n"
    "paper = A3\n"
    "orientation = portrait\n"
    "size = 10.5\n"
    "[parameters]\n"
    "Name\n"
    "Day\n"
    "[header]\n"
    "测点：{Name} || 日期：{Day} || {{literal}}\n"
    "[detail]\n"
    "Hidden | 图 | 0\n"
    "Start  | 开始 | 30\n"
    "[footer]\n"
    "end\n";

}  // namespace

TEST(ReportTemplate, ParsesSectionsInAnyOrderAndExpandsCells) {
  const ReportTemplate t = ParseReportTemplate(kSmall, "small.grf");
  EXPECT_EQ(t.title, "日报");
  EXPECT_EQ(t.paper, "A3");
  EXPECT_FALSE(t.landscape);
  EXPECT_DOUBLE_EQ(t.fontSize, 10.5);
  EXPECT_EQ(t.parameters, (std::vector<std::string>{"Name", "Day"}));
  ASSERT_EQ(t.columns.size(), 2u);
  EXPECT_EQ(t.columns[0].field, "Hidden");
  EXPECT_EQ(t.columns[1].caption, "开始");
  EXPECT_DOUBLE_EQ(t.columns[1].widthMm, 30);
  ASSERT_EQ(t.header.size(), 1u);
  ASSERT_EQ(t.header[0].cells.size(), 3u);
  const std::map<std::string, std::string> values = {{"Name", "东跑道"}, {"Day", "2023-05-01"}};
  EXPECT_EQ(ExpandCell(t.header[0].cells[0], values), "测点：东跑道");
  // Doubled braces come out single, and "literal" is not looked up as a parameter.
  EXPECT_EQ(ExpandCell(t.header[0].cells[2], values), "{literal}");
  EXPECT_EQ(t.footer.size(), 1u);

  // The footer may come first and the parameters last: placeholders are checked at the end.
  const ReportTemplate reordered = ParseReportTemplate(
      "\xEF\xBB\xBF[footer]\n{X}\n[detail]\nA | a | 5\n[parameters]\nX\n", "r.grf");
  // Parsing checks placeholders but leaves them in the cell; only ExpandCell replaces them. The
  // byte order mark before the first heading is skipped.
  EXPECT_EQ(reordered.footer[0].cells[0], "{X}");
}

TEST(ReportTemplate, TheShippedTemplateHasTheReportsParametersAndFields) {
  // TARVEX_SOURCE_DIR must be defined by the build as a string literal, since the template is read
  // from the source tree.
  const ReportTemplate t =
      LoadReportTemplate(std::string(TARVEX_SOURCE_DIR) + "/UI/res/runtime/report/tarvex.grf");
  // Names are compared letter by letter and in order, so renaming, adding or moving one in the
  // template needs the same change here.
  EXPECT_EQ(t.parameters,
            (std::vector<std::string>{"MonitorPointName", "MonitorLoction", "DateTime",
                                      "DayRange", "EveningRange", "NightRange", "DayTimes",
                                      "EveningTimes", "NightTimes", "TotalTimes", "Lepn",
                                      "Lwecpn"}));
  std::vector<std::string> fields;
  for (const auto& c : t.columns) fields.push_back(c.field);
  EXPECT_EQ(fields, (std::vector<std::string>{"Image", "WactchStartTime", "WactchEndTime",
                                              "StartTime", "EndTime", "MaxLa", "Lepn", "Td",
                                              "FLTD", "Type", "ITY", "RWYD", "Direct"}));
  // Image carries a value for each record but has no printed column.
  EXPECT_EQ(t.columns[0].widthMm, 0);
}

TEST(ReportTemplate, ABrokenTemplateNamesTheFileTheLineAndTheFault) {
  const std::string detail = "[detail]\nA | a | 10\n";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"title = x\n" + detail, "t.grf 第 1 行：内容不在任何节中"},
      {detail + "[pages]\n", "t.grf 第 3 行：未知的节 [pages]"},
      {detail + "[report\n", "t.grf 第 3 行：节名缺少 ]"},
      {detail + "[detail]\n", "t.grf 第 3 行：节 [detail] 重复"},
      {"[report]\ntitle\n" + detail, "t.grf 第 2 行：应为 键 = 值"},
      {"[report]\ncolour = red\n" + detail, "t.grf 第 2 行：未知的键 colour"},
      {"[report]\npaper = B5\n" + detail, "t.grf 第 2 行：纸张应为 A4 或 A3：B5"},
      {"[report]\norientation = up\n" + detail, "第 2 行：方向应为 portrait 或 landscape：up"},
      {"[report]\nsize = 9pt\n" + detail, "t.grf 第 2 行：字号应为 4 到 72 之间的数：9pt"},
      {"[report]\nsize = 2\n" + detail, "第 2 行：字号应为 4 到 72 之间的数：2"},
      {"[parameters]\nA B\n" + detail, "t.grf 第 2 行：参数名无效：A B"},
      {"[parameters]\nA\n\nA\n" + detail, "t.grf 第 4 行：参数 A 重复"},
      {"[detail]\nA | a\n", "t.grf 第 2 行：明细列应为 字段名 | 列标题 | 列宽"},
      {"[detail]\nA-1 | a | 3\n", "t.grf 第 2 行：字段名无效：A-1"},
      {"[detail]\nA | a | 3\nA | b | 4\n", "t.grf 第 3 行：字段 A 重复"},
      {"[detail]\nA | a | -3\n", "t.grf 第 2 行：列宽应为 0 到 1000 之间的毫米数：-3"},
      {"[detail]\nA | a | wide\n", "第 2 行：列宽应为 0 到 1000 之间的毫米数：wide"},
      {"[header]\nx\n", "t.grf：没有 [detail] 节"},
      {"[detail]\nA | a | 0\n", "t.grf：[detail] 节没有可打印的列"},
      {"[header]\n日期：{Day}\n" + detail, "t.grf 第 2 行：未声明的参数 {Day}"},
      {"[parameters]\nDay\n[header]\n\n{Day\n" + detail, "t.grf 第 5 行：{ 没有对应的 }"},
      {"[footer]\na } b\n" + detail, "t.grf 第 2 行：} 没有对应的 {"},
      {"[header]\n{}\n" + detail, "t.grf 第 2 行：未声明的参数 {}"},
      {"[header]\n\xB2\xE2\xB5\xE3\n" + detail, "t.grf：不是 UTF-8 文本"},  // GBK text
  };
  // The expected text need only be a part of the message, so some cases leave the file name out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseReportTemplate(c.text, "t.grf");
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run, and SCOPED_TRACE tells which text it was.
      ADD_FAILURE() << "no error";
    } catch (const TemplateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ReportTemplate, AMissingFileIsReportedWithItsPath) {
  try {
    LoadReportTemplate("/nonexistent/report/tarvex.grf");
    ADD_FAILURE() << "no error";
  } catch (const TemplateError& e) {
    // The whole message is compared: a read fault gives the full path, where parse faults give the
    // bare file name.
    EXPECT_STREQ(e.what(), "无法读取报表模板 /nonexistent/report/tarvex.grf");
  }
}
