// The saved log: the exact lines written, reading them back into the slots, row times and
// gaps, the refusals, and failures that leave an existing file as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "document/NoiseData.h"
#include "document/TarvexDoc.h"
#include "document/tests/FakeDocServices.h"
#include "import/SavedLog.h"
#include "curveview/NoiseViewData.h"
#include "import/WavFileLoader.h"
#include "import/tests/LoaderTestFiles.h"
#include "import/tests/SavedLogOpen.h"
#include "platform/os/tests/SavingLeftover.h"
#include "platform/sync/ModalWait.h"
#include "platform/text/TextCodec.h"

using namespace tarvex::import;
using namespace loadertest;
using doctest::LocalTime;

namespace {


// Reads in binary so that the lone carriage returns and GBK bytes of a log compare exactly. A file
// that can't be opened gives an empty string rather than a failure.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A failed read is recorded as a test failure but doesn't stop the test, which goes on with -1 if
// the store wrote nothing into v.
float Level(NoiseData& ch, std::int64_t i) {
  float v = -1;
  EXPECT_TRUE(ch.m_store.ReadRecord(i, &v));
  return v;
}

// The tests fill `slots`, save them through a view that points there, and read the file back into
// `read`, so a value found in `read` came from the file. The services and the modal wait host are
// recording fakes that hold the message boxes, status texts and wait captions a save or a read
// produced. Member order matters: `scopedHost` takes the address of `host`, so `host` must be
// built before it and destroyed after it.
class SavedLogTest : public ::testing::Test {
 protected:
  void SetUp() override { doctest::UseShanghaiTime(); }

  // A level channel as the instrument-log loader makes one.
  static void MakeChannel(NoiseData& ch, const std::string& name, std::int64_t start, float interval,
                          const std::vector<float>& values) {
    // The ASSERTs here return from this helper only, so the calling test carries on after a
    // failure and usually fails again further down.
    NoiseDataCore t;
    t.m_quantityName = "时间";
    t.m_columnName = name;
    t.m_unit = "dB";
    // Four bytes is one float per record, which is what the WriteRecord loop below and Level rely
    // on.
    t.m_bytesPerSample = 4;
    t.m_paged = 1;
    t.m_sampleCount = static_cast<int>(values.size());
    t.m_startTime = start;
    // The cast drops the fraction of a second: three samples at 0.5 s span 1.5 s, so the end is
    // start + 1, the 10:20:31 that the exact-lines test expects.
    t.m_endTime = start + static_cast<std::int64_t>(interval * values.size());
    // The sensitivities and the tail word differ from each other (50, 48, 7), so header lines
    // written in the wrong order show up in the exact comparison.
    t.m_sensitivityInt = 50;
    t.m_rawSensitivity = 48;
    t.m_tailWord = 7;
    ASSERT_TRUE(ch.InitFrom(t));
    ch.m_interval = interval;
    for (size_t i = 0; i < values.size(); ++i) ASSERT_TRUE(ch.m_store.WriteRecord(i, &values[i]));
  }

  // The view points at the fixture's slots and copies no samples. One view can therefore be saved
  // again after a slot is refilled, and it then writes the new contents, as the write failure test
  // does.
  SavedLogView View() {
    SavedLogView v;
    v.frameTitle = "run";
    v.logSlots = slots.data();
    // A different colour for each slot, so that a swapped pair is noticed. The largest,
    // 4283167662, still fits in 32 unsigned bits.
    for (int i = 0; i < 8; ++i) v.settings.m_curveColour[i] = 4283167655u + i;
    v.settings.m_curveKind = 2;
    v.settings.m_criterionLevel = 90;
    v.settings.m_thresholdChoice = 2;
    return v;
  }

  tarvex::sync::RecordingModalWaitHost host;
  tarvex::sync::ScopedModalWaitHost scopedHost{&host};
  doctest::ScopedDocServices services;
  doctest::TempFolder folder;
  std::array<NoiseData, 8> slots;
  std::array<NoiseData, 8> read;
  CTarvexDoc doc;
  // The same moment as the start line that Header writes, so tests with made channels and tests
  // with handwritten files share one time base.
  const std::int64_t start = LocalTime(2024, 3, 5, 10, 20, 30);
};

// Compares the whole file byte for byte, so a changed label, order, encoding, line end or rounding
// fails here. Only slots 0 and 3 are filled, and the rows have just their two columns, in slot
// order.
TEST_F(SavedLogTest, WritesTheLinesInGbkWithLoneCarriageReturns) {
  MakeChannel(slots[0], "LAFi-1", start, 0.5f, {60.04f, 61.06f, 62.0f});
  // 72.25 is exact in a float and lies halfway between two tenths. It is expected as 72.2, the tie
  // going to the even digit, while 61.06 in the other channel goes up to 61.1.
  MakeChannel(slots[3], "LAeqt-1", start, 0.5f, {70.0f, 71.0f, 72.25f});
  SavedLogView view = View();
  const auto path = folder.path / "a.log";
  ASSERT_TRUE(SaveLogFile(path.string(), view));

  std::vector<std::string> lines;
  // The first eight lines are the curve colours, one per slot: the kind repeats every four slots,
  // and the suffix is 1 for slots 0 to 3 and 2 for slots 4 to 7.
  for (int i = 0; i < 8; ++i) {
    static const char* kinds[4] = {"Fi", "Si", "Ii", "eqt"};
    lines.push_back(std::to_string(4283167655u + i) + "---L*" + kinds[i % 4] + "颜色设置" +
                    (i < 4 ? "1" : "2"));
  }
  // With the eight colour lines before them, these make 29 header lines, at indexes 0 to 28, and
  // the data rows start at index 29. Other tests index the file by these positions: 17 is the
  // deleted flag, 18 the count, 22 the start time. Settings that View doesn't set appear with
  // their default values.
  const std::vector<std::string> rest = {
      "2---曲线类型1折线2拟合", "2---聚合模式1表示分开", "0---时间类型，0表示绝对时间",
      "90---事件中的限制声级", "3---事件中的交换率", "1---事件中的持续时间",
      "60---事件中的最小阈值", "1---事件中的计权模式",
      "2---事件中的门限声级,0表示N/A，1表示70,2表示80", "0--是否有删除数据", "3--数据大小",
      "0--标识无效数据", "50--左通道灵敏度mv/pa", "48--右通道灵敏度mv/pa",
      "2024-03-05 10:20:30--------开始时间", "2024-03-05 10:20:31--------结束时间",
      "0.000--偏移时间长度", "0.50--采样间隔", "7--采样时间", "Date\tTime\tLAFi-1\tLAeqt-1",
      "YYYY-MM-DD\thh:mm:ss.ss\tdB\tdB", "2024-03-05\t10:20:30.00\t60.0\t70.0",
      "2024-03-05\t10:20:30.50\t61.1\t71.0", "2024-03-05\t10:20:31.00\t62.0\t72.2"};
  lines.insert(lines.end(), rest.begin(), rest.end());
  std::string expected;
  // The last line ends in a carriage return too, and no line feed is written anywhere.
  for (const auto& l : lines) expected += tarvex::text::Utf8ToGbk(l) + "\r";
  EXPECT_EQ(ReadAll(path), expected);
  EXPECT_EQ(services.frame.statusTexts.back().second, "数据另存为成功");
  ASSERT_EQ(host.Runs().size(), 1u);
  EXPECT_EQ(host.Runs()[0].caption, "log数据保存中");
}

// The view has no shown copies, so the slots' own rows are written in full. The range deleted in
// slot 3 shows only in the deleted flag: all four samples come back, including 73.0 at index 3.
TEST_F(SavedLogTest, ReadsBackIntoTheSlotsWithTheSettings) {
  MakeChannel(slots[0], "LAFi-1", start, 0.1f, {60.04f, 61.06f, 62.0f, 63.0f});
  MakeChannel(slots[3], "LAeqt-1", start, 0.1f, {70.0f, 71.0f, 72.0f, 73.0f});
  // An edit in one slot is enough to set the flag of the whole file.
  slots[3].AddEdit(Data_Operate{kEditDeleteRange, 1, 2, 0, 1, 0});
  SavedLogView view = View();
  const auto path = (folder.path / "a.log").string();
  ASSERT_TRUE(SaveLogFile(path, view));

  SavedLogView back;
  back.logSlots = read.data();
  int deleted = 0;
  ASSERT_EQ(OpenInto(path, read, back, &deleted), kSavedLogRead);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(back.settings.m_curveColour, view.settings.m_curveColour);
  EXPECT_EQ(back.settings.m_curveKind, 2);
  EXPECT_EQ(back.settings.m_criterionLevel, 90);
  EXPECT_EQ(back.settings.m_thresholdChoice, 2);
  for (int i : {0, 3}) {
    EXPECT_EQ(read[i].m_sampleCount, 4);
    EXPECT_EQ(read[i].m_startTime, start);
    // Four samples at 0.1 s span 0.4 s, which MakeChannel cuts to zero seconds, so the end equals
    // the start here.
    EXPECT_EQ(read[i].m_endTime, slots[i].m_endTime);
    EXPECT_FLOAT_EQ(read[i].m_interval, 0.1f);
    EXPECT_FLOAT_EQ(read[i].m_offset, 0.0f);
    EXPECT_EQ(read[i].m_sensitivityInt, 50);
    EXPECT_EQ(read[i].m_unit, "dB");
    EXPECT_EQ(read[i].m_quantityName, "时间");
  }
  EXPECT_EQ(read[0].m_columnName, "LAFi-1");
  EXPECT_EQ(read[3].m_columnName, "LAeqt-1");
  // The file keeps one decimal, so 61.06 returns as 61.1. The comparison is with the written
  // value, not with the one stored in the slot.
  EXPECT_FLOAT_EQ(Level(read[0], 1), 61.1f);
  EXPECT_FLOAT_EQ(Level(read[3], 3), 73.0f);
  for (int i : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(read[i].m_sampleCount, 0);
  EXPECT_EQ(services.frame.statusTexts.back().second, "读取log数据成功");
}

// The offset of a row is rounded to hundredths as a whole and only then split into seconds and
// fraction. Row 3 at 0.3333 s is 0.9999 s after the start, which rounds to 1.00 and so moves to
// 10:20:31.00. Rounding the fraction apart from the seconds would lose that carry.
TEST_F(SavedLogTest, RowTimesComeFromOneRoundedValue) {
  struct Case {
    float interval;
    int row;
    std::string time;
  } cases[] = {
      {0.1f, 0, "10:20:30.00"}, {0.1f, 9, "10:20:30.90"}, {0.1f, 10, "10:20:31.00"},
      {0.3333f, 3, "10:20:31.00"},  // 0.9999 s: the next second, not ".00" of this one
      {2.5f, 3, "10:20:37.50"},
  };
  for (const Case& c : cases) {
    NoiseData& ch = slots[0];
    ch.ClearSamples();
    // Twelve rows are enough for the highest row looked at, which is 10.
    MakeChannel(ch, "LAFi-1", start, c.interval, std::vector<float>(12, 50.0f));
    SavedLogView view = View();
    const auto path = folder.path / "t.log";
    ASSERT_TRUE(SaveLogFile(path.string(), view));
    std::string text = tarvex::text::GbkToUtf8(ReadAll(path));
    std::vector<std::string> lines;
    std::stringstream in(text);
    // The text ends in a carriage return, so splitting on it leaves no empty last element and the
    // number of lines is the header plus the rows.
    for (std::string l; std::getline(in, l, '\r');) lines.push_back(l);
    // Guards the index below: a short file must stop the test here instead of being read past its
    // end.
    ASSERT_GT(lines.size(), 29u + c.row);
    EXPECT_EQ(lines[29 + c.row], "2024-03-05\t" + c.time + "\t50.0") << c.interval << " " << c.row;
  }
}

// A log of 600 rows at 1 s from 10:20:30 with its first 10 rows and then 45 more cut: the file
// keeps where it was cut (each row's recorded time, the rows the times span as its count), so
// that a reader that fills gaps with zeros still reaches the last row, and opened again the
// shown rows are the ones saved, each telling when it was recorded.
TEST_F(SavedLogTest, ACutLogKeepsItsRowsTimesWhenSavedAndOpenedAgain) {
  std::vector<float> values(600);
  // The value tells which recorded row it came from, up to a multiple of 50: row 145 holds 40 + 45
  // = 85. Whole numbers pass unchanged through the file's one decimal, so the samples can be
  // compared exactly after the round trip.
  for (std::size_t r = 0; r < values.size(); ++r) values[r] = 40.0f + static_cast<float>(r % 50);
  MakeChannel(slots[0], "LAFi-1", start, 1.0f, values);
  slots[0].LogFlag() = 1;
  NoiseViewData copy;
  ASSERT_TRUE(copy.SetData(slots[0]));
  ASSERT_TRUE(copy.DeleteLogRange(0, 9));
  // The range counts positions in the copy as it stands after the first cut. Ten rows are gone
  // already, so position 90 is recorded row 100.
  ASSERT_TRUE(copy.DeleteLogRange(90, 134));  // recorded rows 100..144
  // 600 rows less 10 and less 45.
  ASSERT_EQ(copy.StoreCount(), 545);
  SavedLogView view = View();
  view.shown[0] = &copy.Data();
  // The saver gets each shown row's recorded place from this function, and so its time. The lambda
  // refers to `copy`, which must live as long as the view is used for saving.
  view.recordedRow = [&copy](std::int64_t a) { return copy.RecordedRow(a); };
  const auto path = folder.path / "cut.log";
  ASSERT_TRUE(SaveLogFile(path.string(), view));

  std::vector<std::string> lines;
  std::stringstream in(tarvex::text::GbkToUtf8(ReadAll(path)));
  for (std::string l; std::getline(in, l, '\r');) lines.push_back(l);
  ASSERT_EQ(lines.size(), 29u + 545u);
  EXPECT_EQ(lines[17], "1--是否有删除数据");
  // The count is the last row's recorded place plus one, 599 + 1, and not the 545 rows present. A
  // reader that stops at the count would otherwise lose the end of the log.
  EXPECT_EQ(lines[18], "600--数据大小");
  // The header keeps the start of the uncut log, although its first ten rows are gone. The first
  // row's own time, ten seconds later, carries that cut.
  EXPECT_EQ(lines[22], "2024-03-05 10:20:30--------开始时间");
  EXPECT_EQ(lines[29], "2024-03-05\t10:20:40.00\t50.0");       // recorded row 10
  EXPECT_EQ(lines[29 + 89], "2024-03-05\t10:22:09.00\t89.0");  // recorded row 99
  // The step from the row before is 46 s: the 45 rows cut and the ordinary interval of one second.
  EXPECT_EQ(lines[29 + 90], "2024-03-05\t10:22:55.00\t85.0");  // recorded row 145
  EXPECT_EQ(lines.back(), "2024-03-05\t10:30:29.00\t89.0");    // recorded row 599

  SavedLogView back;
  back.logSlots = read.data();
  int deleted = 0;
  ASSERT_EQ(OpenInto(path.string(), read, back, &deleted), kSavedLogRead);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(read[0].m_startTime, start);
  NoiseViewData again;
  ASSERT_TRUE(again.SetData(read[0]));
  // The 600 places that the file spans shrink to 545 again because SetData applies the edit log
  // the reader put in the slot.
  ASSERT_EQ(again.StoreCount(), 545);
  for (std::int64_t r = 0; r < 545; ++r) {
    float was = 0, is = 0;
    ASSERT_TRUE(copy.ReadFloat(r, was));
    ASSERT_TRUE(again.ReadFloat(r, is));
    ASSERT_EQ(is, was) << r;
    ASSERT_EQ(again.RecordedTime(r).seconds, copy.RecordedTime(r).seconds) << r;
  }
  EXPECT_EQ(again.RecordedTime(90).seconds, start + 145);
  // The file's cut is not the user's to undo: it is the edit log's group of the file.
  ASSERT_FALSE(read[0].EditLog().empty());
  for (const Data_Operate& op : read[0].EditLog()) EXPECT_EQ(op.m_group, kFileCutGroup);
}

// An interval the header gives only to the hundredth (0.125 s as "0.13", 1/3 s as "0.33"): the
// rows that follow each other stay one run when read back, and the cut stays one cut.
TEST_F(SavedLogTest, ACutLogWithAnIntervalOfMoreThanHundredthsComesBackWithItsOneCut) {
  // In the header 0.125 becomes 0.13 and 0.3333 becomes 0.33, while 0.05 is kept exactly and
  // serves as the plain case.
  for (const float interval : {0.125f, 0.3333f, 0.05f}) {
    SCOPED_TRACE(interval);
    slots[0].ClearSamples();
    MakeChannel(slots[0], "LAFi-1", start, interval, std::vector<float>(3000, 55.0f));
    slots[0].LogFlag() = 1;
    NoiseViewData copy;
    ASSERT_TRUE(copy.SetData(slots[0]));
    ASSERT_TRUE(copy.DeleteLogRange(1000, 1399));
    SavedLogView view = View();
    view.shown[0] = &copy.Data();
    view.recordedRow = [&copy](std::int64_t a) { return copy.RecordedRow(a); };
    const auto path = folder.path / "hundredths.log";
    ASSERT_TRUE(SaveLogFile(path.string(), view));
    SavedLogView back;
    back.logSlots = read.data();
    int deleted = 0;
    ASSERT_EQ(OpenInto(path.string(), read, back, &deleted), kSavedLogRead);
    NoiseViewData again;
    ASSERT_TRUE(again.SetData(read[0]));
    EXPECT_EQ(again.StoreCount(), copy.StoreCount());
    ASSERT_EQ(read[0].EditLog().size(), 2u);  // the rows before the cut and the rows after it
    // Both ends of a range are inclusive, hence the + 1: the run before the cut must have come
    // back as exactly the 1000 rows 0 to 999.
    EXPECT_EQ(read[0].EditLog()[0].m_end - read[0].EditLog()[0].m_start + 1, 1000);
    // The width of the cut is known only from row times and the rounded interval. At 0.125 s, rows
    // 999 and 1400 are 401 × 0.125 = 50.125 s apart, which is about 386 steps of 0.13 s, or 385
    // rows between them: 15 short of 400 and within the 16 allowed.
    EXPECT_NEAR(read[0].EditLog()[1].m_start - read[0].EditLog()[0].m_end - 1, 400, 400 * 0.04);
  }
}

// A file as another program might have written it, from its header lines and rows.
std::vector<std::string> Header(const std::string& names, int count, const std::string& interval) {
  // Gives the 29 header lines, so that rows pushed afterwards start at index 29 as in a file the
  // saver writes. `names` brings its own leading tab. The two unit columns are fixed, whatever the
  // number of names.
  std::vector<std::string> l;
  // The 17 settings lines hold 1 to 17, so a setting read back tells which line it came from:
  // colour 2 is 3 and the threshold choice, on the last of them, is 17.
  for (int i = 0; i < 17; ++i) l.push_back(std::to_string(i + 1) + "---x");
  l.push_back("0--是否有删除数据");
  l.push_back(std::to_string(count) + "--数据大小");
  for (int i = 0; i < 3; ++i) l.push_back("0--x");
  l.push_back("2024-03-05 10:20:30--------开始时间");
  l.push_back("2024-03-05 10:21:30--------结束时间");
  l.push_back("0.000--偏移时间长度");
  l.push_back(interval + "--采样间隔");
  l.push_back("0--采样时间");
  l.push_back("Date\tTime" + names);
  l.push_back("YYYY-MM-DD\thh:mm:ss.ss\tdB\tdB");
  return l;
}

TEST_F(SavedLogTest, GapsAreZerosAndKindsGoToTheirSlots) {
  // The two Si columns stand in the reverse order of their suffixes, to show that the order in the
  // file decides the slot. The LQxx column belongs to no slot, and its 9.0 must turn up nowhere.
  auto lines = Header("\tLCSi-2\tLCSi-1\tLQxx-1\tLZeqt-2", 6, "0.50");
  lines.push_back("2024-03-05\t10:20:30.50\t1.0\t2.0\t9.0\t3.0");
  lines.push_back("2024-03-05\t10:20:31.50\t4.0\t5.0\t9.0\t6.0");  // one row missing before
  lines.push_back("2024-03-05\t10:20:32.00\t7.0\t8.0\t9.0\t9.5");
  const auto path = folder.path / "g.log";
  WriteGbkLines(path, lines);
  SavedLogView view;
  view.logSlots = read.data();
  int deleted = -1;
  ASSERT_EQ(OpenInto(path.string(), read, view, &deleted), kSavedLogRead);
  EXPECT_EQ(view.settings.m_curveColour[2], 3u);
  EXPECT_EQ(view.settings.m_thresholdChoice, 17);
  // Si kind: the first to Si-1 whatever its suffix, the second to Si-2; eqt to eqt-1.
  EXPECT_EQ(read[1].m_columnName, "LCSi-1");
  EXPECT_EQ(read[5].m_columnName, "LCSi-2");
  EXPECT_EQ(read[3].m_columnName, "LZeqt-1");
  // The columns' values by record index, with a zero wherever the file has no row.
  const float si1[] = {1, 0, 4, 7, 0, 0}, si2[] = {2, 0, 5, 8, 0, 0}, eqt[] = {3, 0, 6, 9.5f, 0, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(Level(read[1], i), si1[i]) << i;
    EXPECT_FLOAT_EQ(Level(read[5], i), si2[i]) << i;
    EXPECT_FLOAT_EQ(Level(read[3], i), eqt[i]) << i;
  }
  // The first row's distance from the header's start becomes every slot's offset.
  EXPECT_FLOAT_EQ(read[1].m_offset, 0.5f);
  EXPECT_FLOAT_EQ(read[3].m_offset, 0.5f);
}

// There are three outcomes. A file that isn't a saved log changes nothing and shows no message; a
// broken one shows a message but leaves settings and flag alone; one with missing rows is still
// read. `deleted` starts at 9, a value no read gives, so an untouched flag can be told from one
// that was set.
TEST_F(SavedLogTest, RefusalsLeaveOrClearWhatTheySay) {
  // An instrument log: 2, settings and slots untouched.
  MakeChannel(read[0], "LAFi-1", start, 0.1f, {1, 2});
  const auto log = folder.path / "i.log";
  SavedLogView view;
  view.settings.m_curveKind = 5;
  int deleted = 9;
  // The last of these starts with a number as a saved log does, but has a tab before the dashes.
  for (const char* first : {"    Date\tTime\tLAFi", "Date\tTime\tLAFi-1", "12\t---x"}) {
    WriteGbkLines(log, {first, "x"});
    EXPECT_EQ(OpenInto(log.string(), read, view, &deleted), kSavedLogNotSavedLog) << first;
  }
  EXPECT_EQ(view.settings.m_curveKind, 5);
  // The two samples survive because OpenInto takes over the slots read only when the file was
  // recognised as a saved log.
  EXPECT_EQ(read[0].m_sampleCount, 2);
  EXPECT_TRUE(services.box.Texts().empty());

  std::vector<std::string> cutHeader = Header("\tLAFi-1", 3, "0.10");
  // Twenty lines end the header before the start time at index 22 and the column names at index
  // 27.
  cutHeader.resize(20);
  struct Case {
    std::vector<std::string> lines;
  } broken[] = {
      {cutHeader},
      {Header("\tLAFi-1", 3, "0.00")},  // interval 0
      {Header("\tNone", 3, "0.10")},    // no channel
  };
  for (const Case& c : broken) {
    services.box.Clear();
    const auto p = folder.path / "b.log";
    WriteGbkLines(p, c.lines);
    EXPECT_EQ(OpenInto(p.string(), read, view, &deleted), kSavedLogBroken);
    EXPECT_EQ(services.box.Texts(), std::vector<std::string>{"文件格式非法，无有效数据"});
    EXPECT_EQ(view.settings.m_curveKind, 5);
    EXPECT_EQ(deleted, 9);
  }

  // Rows cut short: the rows there are read, the rest stay zero.
  auto lines = Header("\tLAFi-1", 4, "0.50");
  lines.push_back("2024-03-05\t10:20:30.00\t1.0");
  const auto cut = folder.path / "c.log";
  // The third argument leaves an unfinished row at the end of the file. It must neither fail the
  // read nor count as a sample.
  WriteGbkLines(cut, lines, "2024-03-05\t10:2");
  EXPECT_EQ(OpenInto(cut.string(), read, view, &deleted), kSavedLogRead);
  EXPECT_EQ(read[0].m_sampleCount, 4);
  EXPECT_FLOAT_EQ(Level(read[0], 0), 1.0f);
  EXPECT_FLOAT_EQ(Level(read[0], 3), 0.0f);
}

TEST_F(SavedLogTest, ACountTheRowsCannotFillIsCutToThemOrRefused) {
  // "2000000000--数据大小" in a small file: the store holds the records the rows describe,
  // within the budget of their bytes (2^20 records for a small file); rows that describe more
  // refuse the file, however their gaps are spread.
  struct Case {
    const char* lastRow;
    int count;  // 0: refused
  } cases[] = {
      {"2024-03-05\t10:20:31.50\t3.0", 4},
      {"2024-03-06\t10:20:31.50\t3.0", 172804},  // a gap of a day
      {"2024-03-12\t10:20:30.00\t3.0", 0},       // a week: 1,209,601 records
  };
  // Each count is the last row's distance from the first in steps of 0.5 s, plus one. 1.5 s gives
  // 3 + 1 = 4, and a day and 1.5 s gives 172803 + 1 = 172804. A week gives 1209601, which is over
  // the 1048576 allowed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastRow);
    services.box.Clear();
    auto lines = Header("\tLAFi-1", 2000000000, "0.50");
    lines.push_back("2024-03-05\t10:20:30.00\t1.0");
    lines.push_back("2024-03-05\t10:20:30.50\t2.0");
    lines.push_back(c.lastRow);
    const auto p = folder.path / "big.log";
    WriteGbkLines(p, lines);
    SavedLogView view;
    int deleted = 0;
    EXPECT_EQ(OpenInto(p.string(), read, view, &deleted),
              c.count > 0 ? kSavedLogRead : kSavedLogBroken);
    EXPECT_EQ(read[0].m_sampleCount, c.count);
    // The store must be no larger than the rows need. Allocating by the header's count would ask
    // for two thousand million records.
    EXPECT_EQ(read[0].m_store.GetAllocatedCount(), c.count);
    if (c.count == 0) {
      EXPECT_EQ(services.box.Texts(),
                std::vector<std::string>{"文件内容不合理：所描述的记录多于文件大小所能容纳的数量（此文件的数据行最多可描述1048576个记录）"});
      continue;
    }
    EXPECT_TRUE(services.box.Texts().empty());
    EXPECT_FLOAT_EQ(Level(read[0], 1), 2.0f);
    EXPECT_FLOAT_EQ(Level(read[0], 2), 0.0f);
    EXPECT_FLOAT_EQ(Level(read[0], c.count - 1), 3.0f);
  }
}

// A leftover of an ended process goes, while the saving file of a running one stays, even though
// its descriptor is closed and it belongs to another target.
TEST_F(SavedLogTest, ASaveRemovesWhatAKilledSaveLeftInTheFolder) {
  MakeChannel(slots[0], "LAFi-1", start, 0.5f, {1, 2, 3});
  const auto path = folder.path / "run.log";
  const std::string leftover = LeaveSavingFileOfAnEndedProcess(path.string());
  ASSERT_FALSE(leftover.empty());
  std::string running;
  const int fd = tarvex::os::CreateSavingFile((folder.path / "other.log").string(), 0600, running);
  ASSERT_GE(fd, 0);
  ::close(fd);
  SavedLogView view = View();
  ASSERT_TRUE(SaveLogFile(path.string(), view));
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(running));  // a save of a process that still runs
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.path)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared. Exactly two
  // may remain, which also shows that the save left no temporary file of its own.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{std::filesystem::path(running).filename().string(), "run.log"}));
}

TEST_F(SavedLogTest, ClosingTheDisplayCancelsAndClears) {
  auto lines = Header("\tLAFi-1", 3, "0.50");
  lines.push_back("2024-03-05\t10:20:30.00\t1.0");
  const auto p = folder.path / "c.log";
  WriteGbkLines(p, lines);
  tarvex::sync::RecordingProgressSink sink;
  // The sink is closed before the read begins. The file itself is valid, so cancelling is the only
  // reason for the slots to stay empty.
  sink.Close();
  CurveSettings s;
  s.m_curveKind = 4;
  std::string message;
  int deleted = 0;
  // Calls the reader directly, since OpenInto has no parameter for a progress sink.
  EXPECT_EQ(ReadSavedLog(p.string(), read.data(), s, deleted, sink, message), kSavedLogCancelled);
  EXPECT_EQ(s.m_curveKind, 4);
  for (auto& r : read) EXPECT_EQ(r.m_sampleCount, 0);
}

TEST_F(SavedLogTest, WriteFailuresLeaveTheOldFileAndSayWhy) {
  const auto path = folder.path / "keep.log";
  WriteBytes(path, "old");
  // No interval: refused.
  MakeChannel(slots[0], "LAFi-1", start, 0.0f, {1});
  SavedLogView view = View();
  EXPECT_FALSE(SaveLogFile(path.string(), view));
  EXPECT_EQ(services.box.Texts(), std::vector<std::string>{"采样间隔为0，无法保存"});

  // A write that fails part way (a file size limit stands in for a full disk).
  slots[0].ClearSamples();
  // At 28 bytes a row this is about 5.6 MB, far over the limit of 100000 bytes, so the write fails
  // well after it has begun.
  MakeChannel(slots[0], "LAFi-1", start, 0.1f, std::vector<float>(200000, 55.5f));
  services.box.Clear();
  struct rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default this signal ends the process when the limit is passed. Ignored, it lets the write
  // return an error that the saver can report.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard one stays, so the old value can be set again
  // afterwards without privileges.
  small.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool saved = SaveLogFile(path.string(), view);
  // The limit holds for every file this process writes, so it is lifted before the first check
  // that could leave the test.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(saved);
  ASSERT_EQ(services.box.Texts().size(), 1u);
  EXPECT_EQ(services.box.Texts()[0].rfind("无法写入文件:" + path.string(), 0), 0u);
  EXPECT_EQ(ReadAll(path), "old");
  // Only keep.log may be left: the partly written data must not stay behind under another name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);

  // A folder without write permission (root ignores it).
  if (geteuid() != 0) {
    services.box.Clear();
    const auto locked = folder.path / "locked";
    std::filesystem::create_directory(locked);
    chmod(locked.c_str(), 0555);
    EXPECT_FALSE(SaveLogToFolder(locked.string(), view));
    EXPECT_EQ(services.box.Texts().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    chmod(locked.c_str(), 0755);
  }
}

TEST_F(SavedLogTest, FolderSaveCopiesRecordingsThatKeepTheirStart) {
  WavSpec w;
  w.channels = 1;
  w.sampleRate = 10;
  w.fact = FactWithStart("2024-03-05 10:20:30", 60);
  for (int i = 0; i < 50; ++i) Put16(w.data, static_cast<std::uint16_t>(i * 7));
  const auto source = folder.path / "src";
  std::filesystem::create_directory(source);
  const auto wavPath = source / "run1_001.WAV";
  WriteBytes(wavPath, WavBytes(w));
  SetModified(wavPath, LocalTime(2024, 3, 5, 10, 20, 30));
  NoiseData left, right;
  WavFileLoader loader;
  ASSERT_TRUE(loader.Load(wavPath.string(), &left, &right, -1));
  MakeChannel(slots[0], "LAFi-1", start, 0.5f, {60, 61, 62});
  SavedLogView view = View();
  // The null third member means there is no shown copy, and the recording goes into the folder as
  // its file stands. The tests below pass a copy there and get only what it shows.
  view.wavs.push_back({&left, wavPath.string(), nullptr, left.m_startTime});
  const auto out = folder.path / "out";
  std::filesystem::create_directory(out);
  ASSERT_TRUE(SaveLogToFolder(out.string(), view));

  std::vector<std::filesystem::path> made;
  for (auto& e : std::filesystem::directory_iterator(out)) made.push_back(e.path());
  ASSERT_EQ(made.size(), 1u);
  const std::string name = made[0].filename().string();
  EXPECT_EQ(name.rfind("run_", 0), 0u);
  // Only the prefix and the length of the folder name are checked, not the digits of its time.
  EXPECT_EQ(name.size(), std::string("run_24_03_05_10_20_30").size());
  EXPECT_TRUE(std::filesystem::is_regular_file(made[0] / "run"));
  const auto copy = made[0] / "run1_001.WAV";
  ASSERT_TRUE(std::filesystem::is_regular_file(copy));
  // The same samples and header text (the copy's RIFF size is set to its data).
  EXPECT_EQ(ReadAll(copy).substr(8), ReadAll(wavPath).substr(8));
  std::int64_t copyStart = 0, sourceStart = 0;
  ASSERT_TRUE(ReadWavStartTime(copy.string(), copyStart));
  ASSERT_TRUE(ReadWavStartTime(wavPath.string(), sourceStart));
  EXPECT_EQ(copyStart, sourceStart);
  // The recording's start as the loader takes it comes back from the copy.
  NoiseData copyLeft, copyRight;
  ASSERT_TRUE(loader.Load(copy.string(), &copyLeft, &copyRight, -1));
  EXPECT_EQ(copyLeft.m_startTime, left.m_startTime);
  EXPECT_EQ(copyLeft.m_sampleCount, left.m_sampleCount);

  // Reading the saved log back finds the level channel again.
  SavedLogView back;
  int deleted = 0;
  ASSERT_EQ(OpenInto((made[0] / "run").string(), read, back, &deleted), kSavedLogRead);
  EXPECT_EQ(read[0].m_sampleCount, 3);
  EXPECT_FLOAT_EQ(Level(read[0], 2), 62.0f);
}

TEST_F(SavedLogTest, SavingOverAFileKeepsItsPermissionsAndWritesThroughALink) {
  MakeChannel(slots[0], "LAFi-1", start, 0.5f, {60, 61, 62});
  SavedLogView view = View();
  const auto privateLog = folder.path / "private.log";
  WriteBytes(privateLog, "old");
  // Modes 0600 here and 0640 below are narrower than a new file usually gets, so a save that
  // replaced the file without carrying over its mode would be noticed.
  chmod(privateLog.c_str(), 0600);
  const auto target = folder.path / "kept" / "target.log";
  std::filesystem::create_directory(target.parent_path());
  WriteBytes(target, "old");
  chmod(target.c_str(), 0640);
  const auto link = folder.path / "link.log";
  std::filesystem::create_symlink(target, link);
  // Each pair is the path given to the save and the file its bytes must end up in.
  const std::pair<std::filesystem::path, std::filesystem::path> cases[] = {
      {privateLog, privateLog}, {link, target}};
  for (const auto& [saved, written] : cases) {
    SCOPED_TRACE(saved.string());
    struct stat before {};
    ASSERT_EQ(stat(written.c_str(), &before), 0);
    ASSERT_TRUE(SaveLogFile(saved.string(), view));
    struct stat after {};
    ASSERT_EQ(stat(written.c_str(), &after), 0);
    // The mask keeps the permission bits and drops the file type from the mode.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_NE(ReadAll(written), "old");
  }
  // The save must go to the link's target and not put a plain file in the link's place.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(SavedLogTest, AFailedFolderSaveSaysSoOnceAndLeavesNoFolder) {
  WavSpec w;
  w.sampleRate = 1000;
  w.fact = FactWithStart("2024-03-05 10:20:30", 60);
  for (int i = 0; i < 20000; ++i) Put16(w.data, static_cast<std::uint16_t>(i));
  const auto wavPath = folder.path / "rec.wav";
  WriteBytes(wavPath, WavBytes(w));
  NoiseData left, right;
  WavFileLoader loader;
  ASSERT_TRUE(loader.Load(wavPath.string(), &left, &right, -1));
  MakeChannel(slots[0], "LAFi-1", start, 0.5f, std::vector<float>(40, 60.0f));
  // A file size limit stands in for a full disk: under the log, or between log and recording.
  for (rlim_t limit : {rlim_t(500), rlim_t(8000)}) {
    SCOPED_TRACE(limit);
    SavedLogView view = View();
    view.wavs.push_back({&left, wavPath.string(), nullptr, left.m_startTime});
    const auto out = folder.path / ("out" + std::to_string(limit));
    std::filesystem::create_directory(out);
    services.box.Clear();
    // Both records are emptied for each case, since the checks below count messages and look
    // through all status texts.
    services.frame.statusTexts.clear();
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = SaveLogToFolder(out.string(), view);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    ASSERT_EQ(services.box.Texts().size(), 1u);
    EXPECT_EQ(services.box.Texts()[0].rfind("无法写入文件:", 0), 0u) << services.box.Texts()[0];
    for (const auto& [pane, text] : services.frame.statusTexts) EXPECT_NE(text, "数据另存为成功");
    // Under the larger limit the log was already written when the recording failed, so the folder
    // made for this save has to be removed together with its contents.
    EXPECT_TRUE(std::filesystem::is_empty(out));
  }
}

TEST_F(SavedLogTest, AFolderSaveWritesTheRecordingAsTheViewShowsIt) {
  WavSpec w;
  w.sampleRate = 10;
  w.fact = FactWithStart("2024-03-05 10:20:30", 60);
  // Each sample equals its own index, so a value read back names the frame it came from.
  for (int i = 0; i < 50; ++i) Put16(w.data, static_cast<std::uint16_t>(i));
  const auto wavPath = folder.path / "rec.wav";
  WriteBytes(wavPath, WavBytes(w));
  NoiseData left, right;
  WavFileLoader loader;
  ASSERT_TRUE(loader.Load(wavPath.string(), &left, &right, -1));
  // The view took samples 10..29 out of its copy of the recording.
  NoiseViewData shown;
  ASSERT_TRUE(shown.SetData(left));
  ASSERT_TRUE(shown.DeleteRange(10, 29));
  ASSERT_EQ(shown.Data().m_sampleCount, 30);
  MakeChannel(slots[0], "LAFi-1", start, 0.5f, {60, 61, 62});
  SavedLogView view = View();
  view.wavs.push_back({&left, wavPath.string(), &shown.Data(), shown.PlacedStart()});
  const auto out = folder.path / "out";
  std::filesystem::create_directory(out);
  ASSERT_TRUE(SaveLogToFolder(out.string(), view));
  const auto made = std::filesystem::directory_iterator(out)->path();
  NoiseData copyLeft, copyRight;
  ASSERT_TRUE(loader.Load((made / "rec.wav").string(), &copyLeft, &copyRight, -1));
  ASSERT_EQ(copyLeft.m_sampleCount, 30);
  std::int16_t v = 0;
  // The first ten samples precede the cut, so record 10 is the first one after it: 10 + 20 deleted
  // = original sample 30.
  ASSERT_TRUE(copyLeft.m_store.ReadRecord(10, &v));
  EXPECT_EQ(v, 30);
  EXPECT_EQ(copyLeft.m_startTime, left.m_startTime);
}

TEST_F(SavedLogTest, AFolderSaveLeavesOutARecordingTheViewDoesNotShow) {
  WavSpec w;
  w.sampleRate = 10;
  w.fact = FactWithStart("2024-03-05 10:20:30", 60);
  for (int i = 0; i < 50; ++i) Put16(w.data, static_cast<std::uint16_t>(i));
  const auto wavPath = folder.path / "rec.wav";
  WriteBytes(wavPath, WavBytes(w));
  NoiseData left, right;
  WavFileLoader loader;
  ASSERT_TRUE(loader.Load(wavPath.string(), &left, &right, -1));
  // None of the recording lies under the levels: its copy holds no sample.
  NoiseViewData shown;
  MakeChannel(slots[0], "LAFi-1", start, 0.5f, {60, 61, 62});
  SavedLogView view = View();
  // The copy is given but was never filled. That is not the same as a null pointer, which would
  // bring the whole file along.
  view.wavs.push_back({&left, wavPath.string(), &shown.Data(), left.m_startTime});
  const auto out = folder.path / "out";
  std::filesystem::create_directory(out);
  ASSERT_TRUE(SaveLogToFolder(out.string(), view));
  const auto made = std::filesystem::directory_iterator(out)->path();
  EXPECT_TRUE(std::filesystem::is_regular_file(made / "run"));
  EXPECT_FALSE(std::filesystem::exists(made / "rec.wav"));
}

}  // namespace

// A cut file's rows go where their times say: rows whose times the header's start and interval
// cannot place (a jump of 30 years, a start decades before the rows, steps of a hundredth
// before rows a second apart) are not dropped behind a success: the file is refused, with
// the row and the reason, and no slot keeps a part of it.
TEST_F(SavedLogTest, ACutLogWhoseRowTimesDisagreeWithItsHeaderIsRefusedWithTheReason) {
  struct Case {
    const char* what;
    const char* start;
    std::vector<std::string> times;
    // Counted from 1 over the data rows, as the message counts them.
    int badRow;
  };
  const Case cases[] = {
      {"30 years", "2024-03-05 10:20:30", {"2024-03-05\t10:20:30.00", "2024-03-05\t10:20:31.00", "2054-03-05\t10:20:32.00"}, 3},
      {"start in 1950", "1950-03-05 10:20:30", {"2024-03-05\t10:20:30.00", "2024-03-05\t10:20:31.00"}, 1},
      {"tiny steps", "2024-03-05 10:20:30",
       {"2024-03-05\t10:20:30.00", "2024-03-05\t10:20:30.01", "2024-03-05\t10:20:31.01", "2024-03-05\t10:20:32.01"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto lines = Header("\tLAFi-1", 60, "1.00");
    lines[17] = "1--是否有删除数据";
    lines[22] = std::string(c.start) + "--------开始时间";
    for (const std::string& t : c.times) lines.push_back(t + "\t50.0");
    const auto path = folder.path / "disagree.log";
    WriteGbkLines(path, lines);
    SavedLogView view;
    view.logSlots = read.data();
    services.box.Clear();
    int deleted = -1;
    EXPECT_EQ(OpenInto(path.string(), read, view, &deleted), kSavedLogBroken);
    ASSERT_EQ(services.box.Texts().size(), 1u);
    EXPECT_NE(services.box.Texts()[0].find("第 " + std::to_string(c.badRow) + " 行数据的时间"), std::string::npos) << services.box.Texts()[0];
    EXPECT_NE(services.box.Texts()[0].find("与文件头的开始时间和采样间隔不符"), std::string::npos) << services.box.Texts()[0];
    // The rows before the bad one were acceptable in two of the cases, yet none of them may be
    // left in a slot.
    for (const NoiseData& slot : read) EXPECT_EQ(slot.m_sampleCount, 0);
  }
}
