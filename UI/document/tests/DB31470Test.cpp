// The DB31/470 evaluation on the worked values and on level series built by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "document/DB31470.h"
#include "document/tests/DocTestAccess.h"
#include "document/tests/DataEdit.h"
#include "document/EventText.h"
#include "document/tests/EventTestSupport.h"
#include "foundation/StringTable.h"

using namespace doctest;

namespace {

std::vector<CEventObject> Entries(std::initializer_list<float> maxima) {
  std::vector<CEventObject> list;
  for (float m : maxima) {
    CEventObject e;
    e.m_detectMax = m;
    list.push_back(e);
  }
  return list;
}

CEventObject Entry(int start, int end) {
  CEventObject e;
  e.m_start = start;
  e.m_end = end;
  return e;
}

TEST(DB31470, MeanOfTheFiveHighestMaxima) {
  EXPECT_FLOAT_EQ(db31470::MeanOfHighestMaxima(Entries({70, 80, 75, 90})), 0);
  EXPECT_FLOAT_EQ(db31470::MeanOfHighestMaxima(Entries({70, 80, 75, 90, 60})), 75);
  EXPECT_FLOAT_EQ(db31470::MeanOfHighestMaxima(Entries({70, 80, 75, 90, 60, 85})), 80);
  EXPECT_FLOAT_EQ(db31470::MeanOfHighestMaxima(Entries({60, 60, 61, 62, 63, 60, 64})), 62);
}

TEST(DB31470, CorrectionAndInvalidFlag) {
  struct Case {
    float total, background;
    unsigned char invalid;
    float corrected;
  } cases[] = {
      {65.4f, 55.6f, 0, 64},   // D = 9: -1
      {65.4f, 55.4f, 0, 65},   // D = 10: 0
      {65.4f, 59.4f, 0, 64},   // D = 6: -1
      {65.4f, 60.6f, 0, 63},   // D = 4: -2
      {65.4f, 62.4f, 0, 62},   // D = 3: -3, still valid
      {65.4f, 63.4f, 1, 62},   // D = 2: -3, invalid
  };
  for (const Case& c : cases) {
    db31470::Result r;
    r.total = c.total;
    db31470::Judge(c.background, r);
    EXPECT_EQ(r.invalid, c.invalid) << c.background;
    EXPECT_FLOAT_EQ(r.corrected, c.corrected) << c.background;
  }
  EXPECT_EQ(db31470::Correction(5), -2);
  EXPECT_EQ(db31470::Correction(-4), -3);
}

TEST(DB31470, HalvesGoToEven) {
  EXPECT_FLOAT_EQ(db31470::HalvesToEven(62.5f), 62);
  EXPECT_FLOAT_EQ(db31470::HalvesToEven(63.5f), 64);
  EXPECT_FLOAT_EQ(db31470::HalvesToEven(62.56f), 63);
  EXPECT_FLOAT_EQ(db31470::HalvesToEven(62.4f), 62);
  EXPECT_FLOAT_EQ(db31470::HalvesToEven(63.44f), 63);
}

TEST(DB31470, EntryBoundsCountAsInside) {
  // One sample per second: samples 3..5 belong to the entry, its end moves to the next one.
  std::vector<float> v = {50, 50, 50, 80, 80, 80, 50, 50, 90, 50};
  auto r = db31470::Evaluate(v, {Entry(3, 5), Entry(8, 8)}, 1);
  EXPECT_NEAR(r.background, 50, 1e-4);
  const double all = 6 * std::pow(10.0, 5.0) + 3 * std::pow(10.0, 8.0) + std::pow(10.0, 9.0);
  EXPECT_NEAR(r.total, 10 * std::log10(all / 10), 1e-3);
  EXPECT_FLOAT_EQ(r.count, 2);
  // Two samples per second: only every second sample is evaluated.
  std::vector<float> w = {50, 90, 50, 90, 50, 90};
  EXPECT_NEAR(db31470::Evaluate(w, {}, 2).total, 50, 1e-4);
}

TEST(DB31470, OutOfRangeLevelsAndNoBackground) {
  std::vector<float> v = {-5, 200, 60, 60};
  auto r = db31470::Evaluate(v, {}, 1);
  EXPECT_NEAR(r.total, 60, 1e-4);
  // Every sample inside an event: no background level, the result is not valid.
  r = db31470::Evaluate(v, {Entry(0, 3)}, 1);
  EXPECT_EQ(r.invalid, 1);
  EXPECT_FLOAT_EQ(r.background, 0);
  EXPECT_FLOAT_EQ(r.corrected, 60);
  EXPECT_THROW(db31470::Evaluate(v, {}, 0), std::invalid_argument);
}

class Db31470CommandTest : public ::testing::Test {
 protected:
  void SetUp() override { UseShanghaiTime(); }
  ScopedConfigHome config;
  ScopedDocServices ui;
  CTarvexDoc doc;
};

TEST_F(Db31470CommandTest, StoresTheResultsAndShowsTheView) {
  std::vector<float> v(30, 55);
  for (int k = 10; k < 15; ++k) v[k] = 75;
  eventtest::Fill(doc, v, 1);
  CTarvexDocTestAccess::Db31470Events(doc) = {Entry(10, 14)};
  ui.owner.changes.clear();
  CTarvexDocTestAccess::ReCalculateDb31470(doc);
  EXPECT_NEAR(doc.Db31470Figures().background, 55, 1e-4);
  EXPECT_GT(doc.Db31470Figures().total, 60);
  EXPECT_FLOAT_EQ(doc.Db31470Figures().count, 1);
  // One change of the figures, announced once (the owner of the views brings the grid along).
  EXPECT_EQ(ui.owner.changes.size(), 1u);
  EXPECT_EQ(ui.owner.Count(DocChange::Figures), 1);
}

// The command reads the analysed column where the samples hold it; a column no sample fills
// reads 0 at every sample. Either way the figures are those of the levels themselves.
TEST_F(Db31470CommandTest, TheFiguresAreThoseOfTheAnalysedLevels) {
  std::vector<float> filled(30, 55);
  for (int k = 10; k < 15; ++k) filled[k] = 75;
  for (const std::vector<float>& levels : {filled, std::vector<float>(30, 0.0f)}) {
    eventtest::Fill(doc, levels, 1);
    const std::vector<CEventObject> entries = {Entry(10, 14)};
    CTarvexDocTestAccess::Db31470Events(doc) = entries;
    CTarvexDocTestAccess::ReCalculateDb31470(doc);
    const db31470::Result expected = db31470::Evaluate(levels, entries, 1);
    const db31470::Result& got = doc.Db31470Figures();
    EXPECT_EQ(got.total, expected.total) << levels[10];
    EXPECT_EQ(got.background, expected.background) << levels[10];
    EXPECT_EQ(got.invalid, expected.invalid) << levels[10];
    EXPECT_EQ(got.corrected, expected.corrected) << levels[10];
    EXPECT_EQ(got.count, expected.count) << levels[10];
  }
}

TEST_F(Db31470CommandTest, ARateOutsideTheUsableRangeIsRefused) {
  eventtest::Fill(doc, std::vector<float>(10, 55), 1);
  // Ordered so that a rate that is not refused stops the test before the tiny one, which
  // would step through the samples for ever.
  for (float rate : {0.0f, CTarvexDoc::kRateUnknown, 2e7f, 1e-4f, 1e-41f,
                     std::numeric_limits<float>::quiet_NaN()}) {
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = rate; });
    ui.box.Clear();
    ui.owner.changes.clear();
    CTarvexDocTestAccess::ReCalculateDb31470(doc);
    EXPECT_TRUE(ui.owner.changes.empty()) << rate;
    ASSERT_EQ(ui.box.Texts().size(), 1u) << rate;
    EXPECT_EQ(ui.box.Texts()[0], LoadStr(IDS_DB31470_NO_RATE));
    ASSERT_THROW(db31470::Evaluate(std::vector<float>(10, 55), {}, rate),
                 std::invalid_argument) << rate;
  }
  // The ends of the range are usable.
  for (float rate : {1e-3f, 1e7f}) {
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = rate; });
    ui.box.Clear();
    CTarvexDocTestAccess::ReCalculateDb31470(doc);
    EXPECT_TRUE(ui.box.Texts().empty()) << rate;
    EXPECT_NEAR(doc.Db31470Figures().total, 55, 1e-4);
  }
}

}  // namespace
