/*
 * Writes small instrument files into a temporary folder, has the parser read them and checks what
 * it reports. Header and Rows build the lines, Concat joins them, and WriteFile puts them on disk.
 * A Recorder binds itself to the parser's callbacks before Parse and collects sizes, rows and
 * messages, while header values are asked from the parser afterwards. Several tests give one
 * parser file after file, so nothing of an earlier file may show in the results of the next.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "document/tests/FakeDocServices.h"
#include "import/NX3580.h"

using namespace doctest;

namespace {

// Writes the lines, each ended with CR LF, as the file's bytes (UTF-8).
std::string WriteFile(const TempFolder& folder, const std::string& name,
                      const std::vector<std::string>& lines) {
  std::string path = (folder.path / name).string();
  // Binary mode keeps the written bytes as they are. The stream closes when the function returns,
  // so the file is complete before the caller parses it.
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
  return path;
}

// Tests change these lines by index, with 1 for the point and 4 for the interval, so the order
// must stay.
std::vector<std::string> Header(const std::string& type = "1/3OCT",
                                const std::string& start = "2021-05-04 10:00:00") {
  return {"NX3580 File", "测点:一号点", "类型:" + type, "开始时间:" + start,
          "采样间隔:100ms", "Tm:00:00:01"};
}

// Makes rows of fields - 1 values and a time: row 0 is 50.5, 51.5 and 10:00:02:500. Every row has
// the same time, which lets a test tell elapsed times counted by the interval from ones read off
// each row.
std::vector<std::string> Rows(int count, int fields = 3) {
  std::vector<std::string> rows;
  for (int i = 0; i < count; ++i) {
    std::string row;
    for (int f = 0; f + 1 < fields; ++f) row += std::to_string(50 + i + f) + ".5\t";
    row += "10:00:02:500";
    rows.push_back(row);
  }
  return rows;
}

// The first list is taken by value, so the caller's header lines stay as they were and can be used
// for the next case.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The callbacks capture this object's address, so it must stay in place and alive while the parser
// runs. The tests therefore bind a new one before each Parse they record.
struct Recorder {
  explicit Recorder(NX3580& p) {
    p.OnFileSize([this](long b) { size = b; });
    // Progress comes in steps, not as a running total, so the steps are added up.
    p.OnProgress([this](long b) { progress += b; });
    p.OnRecord([this](DeviceBase& d, const std::vector<std::string>& f) {
      rows.push_back(f);
      elapsed.push_back(d.ElapsedMs());
    });
    p.OnMessage([this](const std::string& m) { messages.push_back(m); });
  }
  // Starts at -1, so a size that was never reported differs from an empty file's 0.
  long size = -1;
  long progress = 0;
  std::vector<std::vector<std::string>> rows;
  std::vector<long long> elapsed;
  std::vector<std::string> messages;
};

class NX3580Test : public ::testing::Test {
 protected:
  void SetUp() override { UseShanghaiTime(); }
  TempFolder folder;
  NX3580 parser;
};

}  // namespace

TEST_F(NX3580Test, ReadsHeaderNamesAndRows) {
  // The data line is recognised with dashes around the word, and the two spaces between the names
  // separate like one.
  auto lines = Concat(Header(), {"----data----", "LAeq  LCpeak Time"});
  std::string path = WriteFile(folder, "a.NX", Concat(lines, Rows(10)));
  Recorder rec(parser);
  parser.Parse(path);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_EQ(rec.size, static_cast<long>(std::filesystem::file_size(path)));
  // The steps must add up to the whole file, header lines and line ends included.
  EXPECT_EQ(rec.progress, rec.size);
  EXPECT_EQ(parser.PointText(), "一号点\r");  // a carriage return stays in header values
  EXPECT_EQ(parser.TypeText(), "1/3OCT");
  EXPECT_EQ(parser.TypeCode(), 2);
  EXPECT_EQ(parser.DateText(), "2021-05-04");
  EXPECT_EQ(parser.TimeText(), "10:00:00");
  EXPECT_EQ(parser.StartTime().GetTime(), LocalTime(2021, 5, 4, 10, 0, 0));
  EXPECT_EQ(parser.Interval(), 100);
  // 1000 ms divided by the interval of 100 ms gives 10 samples per second.
  EXPECT_DOUBLE_EQ(parser.SampleRate(), 10.0);
  // The time column is not counted as a band, so three columns give two.
  EXPECT_EQ(parser.BandCount(), 2);
  EXPECT_EQ(parser.ColumnName(0), "LAeq");
  EXPECT_EQ(parser.ColumnName(1), "LCpeak");
  EXPECT_EQ(parser.ColumnName(2), "");
  ASSERT_EQ(rec.rows.size(), 10u);
  // Lines are cut at the line feed, so the carriage return stays on the last field.
  EXPECT_EQ(rec.rows[0], (std::vector<std::string>{"50.5", "51.5", "10:00:02:500\r"}));
  // The first row lies 2.5 s after the start at 10:00:00. Later rows add 100 ms each although
  // their time text is the same.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(rec.elapsed[i], 2500 + 100 * i) << i;
  // Ten rows of 100 ms make one second.
  EXPECT_EQ(parser.DurationText(), "00h00m01s");
  EXPECT_EQ(parser.MeasureSeconds(), 1);
}

TEST_F(NX3580Test, RowTimeInItsTwoForms) {
  struct Case {
    const char* field;
    long long elapsed;
  };
  // The second form holds date and time in one run of digits: 10:01:03.250 is 63250 ms after
  // 10:00:00.
  const Case cases[] = {
      {"10:00:02:500", 2500},
      {"20210504100103.250", 63250},
      {"09:59:59:000", 0},  // before the start: 0 s, plus the milliseconds
      {"09:59:59:040", 40},
  };
  for (const Case& c : cases) {
    auto lines = Concat(Header(), {"data", "L1 Time", std::string("60.0\t") + c.field});
    std::string path = WriteFile(folder, "t.NX", lines);
    Recorder rec(parser);
    parser.Parse(path);
    ASSERT_EQ(rec.elapsed.size(), 1u) << c.field;
    EXPECT_EQ(rec.elapsed[0], c.elapsed) << c.field;
  }
}

TEST_F(NX3580Test, MeasurementTypes) {
  struct Case {
    const char* value;
    const char* text;
    int code;
  };
  // The type is found inside a longer value, as "x 1/3OCT" shows, and TOTAL is reported under the
  // text ALL.
  const Case cases[] = {{"1/1OCT", "1/1OCT", 0}, {"x 1/3OCT", "1/3OCT", 2}, {"STA", "STA", 4},
                        {"TOTAL", "ALL", 6}};
  for (const Case& c : cases) {
    std::string path =
        WriteFile(folder, "m.NX", Concat(Header(c.value), {"data", "L1 Time", "60\t10:00:00:0"}));
    Recorder rec(parser);
    parser.Parse(path);
    EXPECT_EQ(parser.TypeText(), c.text);
    EXPECT_EQ(parser.TypeCode(), c.code);
    EXPECT_TRUE(rec.messages.empty()) << c.value;
  }
}

TEST_F(NX3580Test, HeaderAndContentFailures) {
  auto noInterval = Header();
  // Index 4 is the interval line of Header.
  noInterval.erase(noInterval.begin() + 4);
  auto hugeInterval = Header();
  hugeInterval[4] = "采样间隔:1e44ms";  // a leading integer of 1, a rate of 1e-41 per second
  auto longInterval = Header();
  longInterval[4] = "采样间隔:2000000ms";  // one sample in 2000 s
  const std::vector<std::string> oneRow = {"data", "L1 Time", "60\t10:00:00:0"};
  std::string crOnly;  // carriage returns alone between the lines: one line for the parser
  for (const std::string& line : Concat(Header(), oneRow)) crOnly += line + "\r";
  // The row count tells how far the parser came: header failures deliver no row, while the row
  // with a field too many stops the parse after the two good rows before it, and the row behind it
  // is not delivered.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::size_t rows;
  };
  const Case cases[] = {
      {"slashes in the date",
       Concat(Header("1/3OCT", "2021/05/04 10:00:00"), {"data", "L1 Time", "60\t10:00:00:0"}),
       {"文件解析失败，测量日期错误！"}, 0},
      {"no interval line", Concat(noInterval, {"data", "L1 Time", "60\t10:00:00:0"}),
       {"文件解析失败，采样间隔错误！"}, 0},
      {"unknown type", Concat(Header("WAVE"), {"data", "L1 Time", "60\t10:00:00:0"}),
       {"文件解析失败，测量类型不支持！"}, 0},
      {"no date line", {"first", "测点:p", "类型:STA", "data", "L1 Time"},
       {"文件解析失败，测量日期错误！"}, 0},
      {"an interval without a usable rate", Concat(hugeInterval, oneRow),
       {"文件解析失败，采样间隔错误！"}, 0},
      {"an interval too long for a rate", Concat(longInterval, oneRow),
       {"文件解析失败，采样间隔错误！"}, 0},
      {"month 13", Concat(Header("STA", "2021-13-04 10:00:00"), oneRow),
       {"文件解析失败，测量日期错误！"}, 0},
      {"hour 24", Concat(Header("STA", "2021-05-04 24:00:00"), oneRow),
       {"文件解析失败，测量日期错误！"}, 0},
      {"before 1970", Concat(Header("STA", "1960-05-04 10:00:00"), oneRow),
       {"文件解析失败，测量日期错误！"}, 0},
      {"ends before data", Header(), {"文件格式非法，无有效数据"}, 0},
      {"empty", {}, {"文件格式非法，无有效数据"}, 0},
      {"carriage returns alone", {crOnly}, {"文件格式非法，无有效数据"}, 0},
      {"a row with a field too many",
       Concat(Header(), {"data", "L1 Time", "60\t10:00:00:0", "61\t10:00:00:1",
                         "62\t63\t10:00:00:2", "64\t10:00:00:3"}),
       {"文件内容解析失败"}, 2},
      {"no rows", Concat(Header(), {"data", "L1 Time"}), {"文件格式非法，无有效数据"}, 0},
  };
  for (const Case& c : cases) {
    std::string path = WriteFile(folder, "f.NX", c.lines);
    Recorder rec(parser);
    parser.Parse(path);
    EXPECT_EQ(rec.messages, c.messages) << c.name;
    EXPECT_EQ(rec.rows.size(), c.rows) << c.name;
  }
  // A file that cannot be opened is reported through the message callback too.
  Recorder rec(parser);
  parser.Parse((folder.path / "missing.NX").string());
  EXPECT_EQ(rec.messages, std::vector<std::string>{"文件打开失败!"});
}

TEST_F(NX3580Test, ColumnNamesFitTheirSlots) {
  std::string path = WriteFile(
      folder, "n.NX",
      Concat(Header(), {"data", "ABCDEFGHIJK ABCDEFGHIJ 声级测量值 声级测量值五 Time",
                        "1\t2\t3\t4\t10:00:00:0"}));
  Recorder rec(parser);
  parser.Parse(path);
  // Columns whose names are left out still count as bands, so the indexes of the others don't
  // shift.
  EXPECT_EQ(parser.BandCount(), 4);
  EXPECT_EQ(parser.ColumnName(0), "");           // 11 bytes: left out
  EXPECT_EQ(parser.ColumnName(1), "ABCDEFGHI");  // 10 bytes: the zero takes the last
  EXPECT_EQ(parser.ColumnName(2), "声级测量");   // 10 GBK bytes, cut by a character
  EXPECT_EQ(parser.ColumnName(3), "");           // 12 GBK bytes
}

TEST_F(NX3580Test, TextsOutsideTheAnsiCodePageBecomeQuestionMarks) {
  std::vector<std::string> lines = Header();
  // The four bytes are one character in UTF-8, so one question mark replaces them, not four.
  lines[1] = "测点:一号点\xF0\x9F\x98\x80";
  std::string path = WriteFile(folder, "u.NX", Concat(lines, {"data", "L1 Time", "1\t10:00:00:0"}));
  parser.Parse(path);
  EXPECT_EQ(parser.PointText(), "一号点?\r");
}

TEST_F(NX3580Test, UnboundCallbacksAreSkipped) {
  parser.OnFileSize(nullptr);
  parser.OnProgress(nullptr);
  // The second row has three fields under two column names, so the parser has a failure to report
  // while no message callback was ever set.
  std::string path =
      WriteFile(folder, "c.NX", Concat(Header(), {"data", "L1 Time", "1\t10:00:00:0", "1\t2\t3"}));
  EXPECT_NO_THROW(parser.Parse(path));
  EXPECT_NO_THROW(parser.Parse((folder.path / "missing").string()));
}

TEST_F(NX3580Test, LongLinesAreReadInPiecesOf1023Bytes) {
  // A header line of 2000 bytes counts as two lines (and a third for its end): the date line
  // that follows it is read as a later header line, so the date is missing.
  std::vector<std::string> lines = {"first", "测点:" + std::string(2000, 'x'), "类型:STA",
                                    "开始时间:2021-05-04 10:00:00", "采样间隔:100ms", "data",
                                    "L1 Time", "1\t10:00:00:0"};
  std::string path = WriteFile(folder, "l.NX", lines);
  Recorder rec(parser);
  parser.Parse(path);
  EXPECT_EQ(rec.messages, std::vector<std::string>{"文件解析失败，测量日期错误！"});
  // The label takes 7 of the 1023 bytes, which leaves 1016. No carriage return is among them,
  // since the piece ends before the line does.
  EXPECT_EQ(parser.PointText().size(), 1023u - std::string("测点:").size());
}
