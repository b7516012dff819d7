/*
 * Checks how a CTarvexDoc starts, changes and reports: what its constructor takes from the
 * registry, which values its setters keep or refuse, and what a read, an elapsed time or a save
 * does to it. The tests build their documents inside a fixture that supplies a config home and
 * fake services. Samples, and rates the setter would refuse, go in through doctest::Reshape, which
 * hands the document a changed snapshot as a read would. Results are then read back from the
 * getters, the registry, the site model and the fakes, which record grid updates, announcements
 * and messages.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "airportstore/SiteModel.h"
#include "document/tests/DocTestAccess.h"
#include "document/FileRead.h"
#include "document/TarvexDoc.h"
#include "document/tests/DataEdit.h"
#include "platform/os/ErrorText.h"
#include "document/tests/FakeDocServices.h"
#include "platform/os/Registry.h"

using namespace doctest;

namespace {

// Reads the store itself rather than the document, so a test can tell a value that was written
// from one only held in memory. The text starts empty, and a key never written is expected to
// leave it so.
std::string RegText(const char* subkey) {
  std::string value;
  tarvex::os::RegGetString(std::string(CTarvexDoc::kRegistryKey) + subkey, "", value);
  return value;
}

// Whole-number division gives perSecond samples in a row the same second: 30 samples from 1000 at
// 10 per second fall on 1000, 1001 and 1002. The hundredths stay 0 and the document's sample rate
// is not touched. perSecond must not be 0.
void AddSamples(CTarvexDoc& doc, int count, std::int64_t start, int perSecond = 1) {
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
    for (int i = 0; i < count; ++i) d.samples.Append(CDateObject(), start + i / perSecond, 0);
  });
}

// The samples stamped again from the first one's time at the document's rate.
void Restamp(CTarvexDoc& doc) {
  // The rate comes from the same snapshot as the samples, so a test must set it before calling
  // this.
  doctest::Reshape(doc, [](CTarvexDoc::ReadData& d) { tarvex::doc::RestampSamples(d.samples, d.sampleRate); });
}

// A test makes its document in its own body, after these members and SetUp, so the constructor
// already meets the config home and the fakes. The document is also destroyed before them.
class DocumentTest : public ::testing::Test {
 protected:
  // A fixed time zone keeps the expected local times and time labels independent of the machine.
  void SetUp() override { UseShanghaiTime(); }
  ScopedConfigHome config;
  ScopedDocServices ui;
};

struct FakeView : IOctView {
  FakeView(int k1 = 0, int k2 = 0) : key1(k1), key2(k2) {}
  void OnDocumentChange(DocChange) override { ++updates; }
  void DestroyFrame() override { ++destroyed; }
  int GetKey1() const override { return key1; }
  int GetKey2() const override { return key2; }
  int key1, key2;
  int updates = 0;
  int destroyed = 0;
};

}  // namespace

TEST_F(DocumentTest, DefaultsWithoutRegistryValues) {
  CTarvexDoc doc;
  EXPECT_EQ(doc.TimeDay(), 7);
  EXPECT_EQ(doc.TimeEvening(), 16);
  EXPECT_EQ(doc.TimeNight(), 19);
  EXPECT_FLOAT_EQ(doc.EventTs(), 8.0f);
  EXPECT_FLOAT_EQ(doc.EventMinValue(), 65.0f);
  EXPECT_EQ(doc.FileType(), -1);
  EXPECT_TRUE(doc.ReadDone());
  EXPECT_EQ(doc.GetColumnName(0), "XXXXX");
  EXPECT_EQ(doc.BandCount(), 1);
  EXPECT_FLOAT_EQ(doc.SampleRate(), 1.0f);
  EXPECT_EQ(doc.GetPageColor(), 0xFFFFFFu);
  EXPECT_EQ(doc.GetCurveColor(), 0x9F9EF0u);
  EXPECT_EQ(doc.GetOverBackgroundColor(), 0xB4BF9Au);
  EXPECT_EQ(doc.GetUnderBackgroundColor(), 0xFF0000u);
  EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kLeq), "0.0 dB");
  EXPECT_EQ(doc.LeqStatistics().Text(CLeqStatisticInfo::kTm), "0 s");
  // The site model learns the period hours when a document is made.
  EXPECT_EQ(GetSiteModel().dayStartHour, 7);
  EXPECT_EQ(GetSiteModel().eveningStartHour, 16);
  EXPECT_EQ(GetSiteModel().nightStartHour, 19);
}

// The values are written before the document is made, because the constructor is what reads them.
TEST_F(DocumentTest, ReadsRegistryValuesAtConstruction) {
  const std::string key = CTarvexDoc::kRegistryKey;
  tarvex::os::RegSetString(key + "time_day", "", "6");
  tarvex::os::RegSetString(key + "time_evening", "", "18");
  tarvex::os::RegSetString(key + "time_night", "", "22");
  // Rounded to three decimals this would be 1.235; the 1.234 expected below shows that further
  // digits are cut off.
  tarvex::os::RegSetString(key + "m_event_ts", "", "1.23456");
  tarvex::os::RegSetString(key + "m_event_mindB", "", "70.5");
  CTarvexDoc doc;
  EXPECT_EQ(doc.TimeDay(), 6);
  EXPECT_EQ(doc.TimeEvening(), 18);
  EXPECT_EQ(doc.TimeNight(), 22);
  EXPECT_FLOAT_EQ(doc.EventTs(), 1.234f);
  EXPECT_FLOAT_EQ(doc.EventMinValue(), 70.5f);
  EXPECT_EQ(GetSiteModel().nightStartHour, 22);
}

TEST_F(DocumentTest, SettersStoreAndWriteTheRegistry) {
  CTarvexDoc doc;
  doc.SetEventTs(2.5f);
  EXPECT_EQ(RegText("m_event_ts"), "2.500");
  doc.SetEventTs(1.23456f);
  EXPECT_FLOAT_EQ(doc.EventTs(), 1.234f);
  // The next start reads back the value as it is kept, not a shorter one.
  EXPECT_EQ(RegText("m_event_ts"), "1.234");
  // A second document, made while the first still lives, stands for the next start: it can know
  // the value only from the store.
  EXPECT_FLOAT_EQ(CTarvexDoc().EventTs(), 1.234f);
  doc.SetEventMinValue(70);
  EXPECT_EQ(RegText("m_event_mindB"), "70.0");
  EXPECT_FLOAT_EQ(doc.EventMinValue(), 70.0f);
  doc.SetTimeEvening(17);
  EXPECT_EQ(doc.TimeEvening(), 17);
  EXPECT_EQ(RegText("time_evening"), "17");
  EXPECT_EQ(GetSiteModel().eveningStartHour, 17);
  // 0 and 24 are both accepted as hours, so the ends of the range belong to it; 25 and -1 are
  // refused in the next test.
  doc.SetTimeDay(0);
  doc.SetTimeNight(24);
  EXPECT_EQ(RegText("time_day"), "0");
  EXPECT_EQ(RegText("time_night"), "24");
  // Accepted values cause neither a grid update nor a message.
  EXPECT_TRUE(ui.frame.gridUpdates.empty());
  EXPECT_TRUE(ui.box.Texts().empty());
}

TEST_F(DocumentTest, RefusedValuesLeaveMemberAndRegistryAndRebuildTheGrid) {
  CTarvexDoc doc;
  doc.SetTimeDay(25);
  doc.SetTimeEvening(-1);
  doc.SetEventTs(9999.0f);
  doc.SetEventTs(-0.5f);
  doc.SetEventMinValue(160);
  doc.SetEventMinValue(-3);
  // With one band the selection may be 0 or 1, so 2 is the first value too high; 1 is accepted at
  // the end of the test.
  doc.SetLinePoint(2);  // band count 1
  doc.SetLinePoint(-1);
  EXPECT_EQ(doc.TimeDay(), 7);
  EXPECT_EQ(doc.TimeEvening(), 16);
  EXPECT_FLOAT_EQ(doc.EventTs(), 8.0f);
  EXPECT_FLOAT_EQ(doc.EventMinValue(), 65.0f);
  EXPECT_EQ(doc.SelectedBand(), 0);
  EXPECT_EQ(RegText("time_day"), "");
  EXPECT_EQ(RegText("m_event_ts"), "");
  // One update for each of the eight refused calls above. A new refused call in this test must
  // raise the number.
  EXPECT_EQ(ui.frame.gridUpdates.size(), 8u);
  doc.SetLinePoint(1);
  EXPECT_EQ(doc.SelectedBand(), 1);
}

TEST_F(DocumentTest, FailedRegistryWriteIsReported) {
  CTarvexDoc doc;
  // The config home becomes a plain file: the store cannot be written.
  std::filesystem::path blocker = config.folder.path / "blocker";
  std::ofstream(blocker) << "x";
  // No folder or file can be made beneath a plain file, so the next write fails. The document was
  // made earlier and has its defaults already.
  setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  doc.SetTimeDay(8);
  // The new hour holds in memory although it could not be stored; the single message names the
  // value concerned.
  EXPECT_EQ(doc.TimeDay(), 8);
  ASSERT_EQ(ui.box.Texts().size(), 1u);
  EXPECT_NE(ui.box.Texts()[0].find("time_day"), std::string::npos);
}

TEST_F(DocumentTest, RebuildSampleTimesFillsEachSecondWithRateSamples) {
  CTarvexDoc doc;
  const std::int64_t t0 = LocalTime(2021, 5, 4, 10, 20, 30);
  // i / 25 is 0 for all 25 samples, so they all start on t0, and the spread over three seconds
  // checked below is not there beforehand.
  AddSamples(doc, 25, t0, 25);
  doc.SetSampleRate(10);
  Restamp(doc);
  for (int i = 0; i < 25; ++i) {
    // At 10 per second, sample 13 lies 13 / 10 = 1 second after t0 with (13 % 10) * 10 = 30
    // hundredths.
    EXPECT_EQ(doc.Samples().Time(i), t0 + i / 10) << i;
    EXPECT_EQ(doc.Samples().Hundredths(i), (i % 10) * 10) << i;
  }
  EXPECT_EQ(doc.Samples().TimeLabel(13), "2021-05-04 10:20:31.30");
  // Hundredths below 10 are padded with a blank, not a zero.
  EXPECT_EQ(doc.Samples().TimeLabel(20), "2021-05-04 10:20:32. 0");

  // A rate outside the usable range leaves the time stamps as they were.
  for (float rate : {1e30f, 2e7f, 1e-4f, 1e-41f, CTarvexDoc::kRateUnknown}) {
    // The rate goes in with a read because SetSampleRate refuses such values and would leave the
    // 10 in place.
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = rate; });
    Restamp(doc);
    EXPECT_EQ(doc.Samples().Time(24), t0 + 2) << rate;
    EXPECT_EQ(doc.Samples().Hundredths(24), 40) << rate;
  }
}

TEST_F(DocumentTest, SampleRatesOutsideTheUsableRangeAreRefused) {
  CTarvexDoc doc;
  for (float rate : {1e-41f, 9.9e-4f, 1.01e7f, 0.0f, -5.0f, CTarvexDoc::kRateUnknown,
                     std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity()}) {
    doc.SetSampleRate(rate);
    EXPECT_FLOAT_EQ(doc.SampleRate(), 1.0f) << rate;
  }
  // One grid update for each of the eight refused rates. The same number after the next loop shows
  // that accepted rates add none.
  EXPECT_EQ(ui.frame.gridUpdates.size(), 8u);
  for (float rate : {1e-3f, 1e7f, 46.875f}) {
    doc.SetSampleRate(rate);
    EXPECT_FLOAT_EQ(doc.SampleRate(), rate);
  }
  EXPECT_EQ(ui.frame.gridUpdates.size(), 8u);
}

TEST_F(DocumentTest, TimeToIndexFindsTheLastSampleNotAfterTheTime) {
  CTarvexDoc doc;
  EXPECT_EQ(doc.TimeToIndex(100), -1);
  AddSamples(doc, 30, 1000, 10);  // seconds 1000, 1001, 1002
  // Ten samples share second 1000, at indices 0 to 9, and the last of them is the answer.
  EXPECT_EQ(doc.TimeToIndex(1000), 9);
  EXPECT_EQ(doc.TimeToIndex(1001), 19);
  EXPECT_EQ(doc.TimeToIndex(1002), 29);
  EXPECT_EQ(doc.TimeToIndex(999), -1);
  // A time after the last sample gives -1 too, not the last index.
  EXPECT_EQ(doc.TimeToIndex(1003), -1);
}

TEST_F(DocumentTest, ParseDateTimeTextCorrectsFieldsAndRejectsShapes) {
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  // A field out of range falls back to its lowest value together with all fields after it, while
  // those before it stay: month 13 gives 1 January at midnight, minute 61 gives 10:00:00. A text
  // of the wrong shape, or with the year 1969 or 2038, gives the start of 1971 instead.
  const Case cases[] = {
      {"2021-05-04 10:20:30", LocalTime(2021, 5, 4, 10, 20, 30)},
      {"2021-13-04 10:20:30", LocalTime(2021, 1, 1, 0, 0, 0)},
      {"2021-05-04 25:20:30", LocalTime(2021, 5, 4, 0, 0, 0)},
      {"2021-05-04 10:61:30", LocalTime(2021, 5, 4, 10, 0, 0)},
      {"2021-05-04 10:20:5", LocalTime(2021, 5, 4, 10, 20, 5)},
      {"2021-05-04 10:20:", LocalTime(2021, 5, 4, 10, 20, 0)},
      {"2021-05-04 10:20", LocalTime(1971, 1, 1, 0, 0, 0)},
      {"21-05-04 10:20:30", LocalTime(1971, 1, 1, 0, 0, 0)},
      {"1969-05-04 10:20:30", LocalTime(1971, 1, 1, 0, 0, 0)},
      {"2038-05-04 10:20:30", LocalTime(1971, 1, 1, 0, 0, 0)},
      {"2021/05/04 10:20:30", LocalTime(1971, 1, 1, 0, 0, 0)},
      {"", LocalTime(1971, 1, 1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDateTimeText(c.text), c.expected) << c.text;
  }
}

TEST_F(DocumentTest, ElapsedTimeSetsAnUnknownRateOnlyFromAPositiveDuration) {
  CTarvexDoc doc;
  AddSamples(doc, 7200, 0);
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = CTarvexDoc::kRateUnknown; });
  doc.SetElapsedTime("00h00m00s");
  EXPECT_FLOAT_EQ(doc.SampleRate(), CTarvexDoc::kRateUnknown);
  // 7200 samples over 3600 seconds give 2 per second. The zero duration before it could give no
  // rate.
  doc.SetElapsedTime("01h00m00s");
  EXPECT_FLOAT_EQ(doc.SampleRate(), 2.0f);
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "01h00m00s");
  doc.SetElapsedTime("100h00m00s");  // 10 characters: cut to its 9-byte slot
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "100h00m00");
  EXPECT_FLOAT_EQ(doc.SampleRate(), 2.0f);  // known now: unchanged
  // A duration that would give a rate outside the usable range leaves the rate unknown.
  CTarvexDoc tiny;
  AddSamples(tiny, 1, 0);
  doctest::Reshape(tiny, [&](CTarvexDoc::ReadData& d) { d.sampleRate = CTarvexDoc::kRateUnknown; });
  tiny.SetElapsedTime("99h59m59s");  // 1 sample in 359999 s: below 1e-3 per second
  EXPECT_FLOAT_EQ(tiny.SampleRate(), CTarvexDoc::kRateUnknown);
}

TEST_F(DocumentTest, TextSlotsAreCutByTheirAnsiBytes) {
  CTarvexDoc doc;
  // The texts of a read, taken whole.
  ASSERT_TRUE(doc.TakeReadBy([](FileRead& read) {
    read.SetInfoText(CTarvexDoc::kPointName, std::string(300, 'a'));
    // Chinese characters take two bytes each: 4 fit 9 bytes, never a half one.
    read.SetColumnNames({"测点名称长", "LAeq"});
    read.AddSample(CDateObject(), 0, 0);
    read.Conclude(true);
  }));
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kPointName).size(), 255u);
  doc.SetElapsedTime("01h02m03s and more");
  EXPECT_EQ(doc.GetInfoText(CTarvexDoc::kElapsedTime), "01h02m03s");
  EXPECT_EQ(doc.GetColumnName(0), "测点名称");
  EXPECT_EQ(doc.GetColumnName(1), "LAeq");
  // An index past the two names given yields an empty text.
  EXPECT_EQ(doc.GetColumnName(2), "");
}

// A change of the events is announced once, naming the events, and each view hears it once;
// the document itself closes no view (that is its owner's, on the user interface's side).
TEST_F(DocumentTest, AChangeOfTheEventsIsAnnouncedOnceAndClosesNothing) {
  CTarvexDoc doc;
  FakeView oct(0, -1), detail, list;
  // Set before the views are added, so they hear only the later change.
  doc.SetEvents(std::vector<CEventObject>(2));
  doc.AddView(&oct);
  doc.AddView(&detail);
  doc.AddView(&list);
  ui.owner.changes.clear();
  doc.SetEvents(std::vector<CEventObject>(1));
  ASSERT_EQ(ui.owner.changes.size(), 1u);
  EXPECT_TRUE(Touches(ui.owner.changes[0].what, DocChange::Events));
  EXPECT_EQ(list.updates, 1);
  EXPECT_EQ(oct.destroyed + detail.destroyed, 0);
  // The views are declared after the document and so are destroyed before it; they must be taken
  // off first, or it would keep pointers to views that are gone.
  for (FakeView* v : {&oct, &detail, &list}) doc.RemoveView(v);
}

TEST_F(DocumentTest, LeqStatisticsResetKeepsLaeAndFormats) {
  CTarvexDoc doc;
  CTarvexDocTestAccess::LeqList(doc).emplace_back(60.0f, 3);
  CTarvexDocTestAccess::ListMax(doc) = 80;
  // A reference to the document's own member, so the checks after the read see the reset values
  // without fetching it again.
  CLeqStatisticInfo& s = CTarvexDocTestAccess::LeqStatistics(doc);
  s.SetStartIndex(5);
  s.Set(CLeqStatisticInfo::kLeq, 61.25f);
  s.Set(CLeqStatisticInfo::kTm, 3600);
  s.Set(CLeqStatisticInfo::kSD, 2.44f);
  s.Set(CLeqStatisticInfo::kLAE, 99.96f);
  s.ShowTexts();
  // 61.25 is an exact tie in binary and comes out as 61.2, not 61.3.
  EXPECT_EQ(s.Text(CLeqStatisticInfo::kLeq), "61.2 dB");
  EXPECT_EQ(s.Text(CLeqStatisticInfo::kTm), "3600 s");
  EXPECT_EQ(s.Text(CLeqStatisticInfo::kSD), "2.4");
  EXPECT_EQ(s.Text(CLeqStatisticInfo::kLAE), "100.0 dB");
  // A read resets them.
  doctest::Reshape(doc, [](CTarvexDoc::ReadData&) {});
  EXPECT_TRUE(doc.LeqList().empty());
  EXPECT_FLOAT_EQ(doc.ListMax(), 0);
  // The minimum goes back to 1000, while the maximum goes back to 0.
  EXPECT_FLOAT_EQ(doc.ListMin(), 1000);
  EXPECT_EQ(s.StartIndex(), 0);
  EXPECT_FLOAT_EQ(s.Leq(), 0);
  EXPECT_FLOAT_EQ(s.SD(), 0);
  EXPECT_FLOAT_EQ(s.LAE(), 99.96f);
}

TEST_F(DocumentTest, CalcStandardAndAReadWithoutSamples) {
  CTarvexDoc doc;
  EXPECT_TRUE(doc.IsGbStandard());
  doc.SetCalcStandard(0);
  EXPECT_FALSE(doc.IsGbStandard());
  doc.SetCalcStandard(1);
  EXPECT_TRUE(doc.IsGbStandard());
  AddSamples(doc, 10, 0);
  doctest::Reshape(doc, [](CTarvexDoc::ReadData& d) { d.samples = CSampleColumns(); });
  EXPECT_EQ(doc.GetSampleCount(), 0);
}

TEST_F(DocumentTest, SaveCreatesAMissingFileEmptyAndNeverEmptiesAnExistingOne) {
  CTarvexDoc doc;
  TempFolder folder;
  std::string path = (folder.path / "day.dat").string();
  EXPECT_TRUE(doc.OnSaveDocument(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // A measurement already there keeps every byte: the document has none to write.
  const std::string log = (folder.path / "run.log").string();
  { std::ofstream(log) << "Date\tTime\tLAFi\n2024-03-05\t10:00:00\t55.0\n"; }
  // The stream above was a temporary, closed at the end of its statement, so the size already
  // counts everything written.
  const auto size = std::filesystem::file_size(log);
  EXPECT_TRUE(doc.OnSaveDocument(log));
  EXPECT_EQ(std::filesystem::file_size(log), size);
  // A file that cannot be made: why, and the document keeps the path it had.
  const std::string missing = (folder.path / "no" / "such.dat").string();
  // The folder "no" does not exist and saving does not create it, hence the ENOENT text in the
  // message.
  EXPECT_FALSE(doc.OnSaveDocument(missing));
  EXPECT_EQ(ui.box.Texts(), std::vector<std::string>{"无法写入文件:" + missing + "（" +
                                                      tarvex::os::ErrorText(ENOENT) + "）"});
  // Still empty after two successful saves as well: OnSaveDocument did not take over their paths.
  EXPECT_EQ(doc.GetPathName(), "");
}
