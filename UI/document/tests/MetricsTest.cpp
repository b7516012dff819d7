#include <gtest/gtest.h>

#include <cmath>

#include "document/TarvexDoc.h"
#include "document/tests/DataEdit.h"
#include "document/tests/FakeDocServices.h"

using namespace doctest;

namespace {

class MetricsTest : public ::testing::Test {
 protected:
  void SetUp() override { UseShanghaiTime(); }

  // One sample per level in column 0, one second apart from start.
  void Levels(const std::vector<float>& levels, std::int64_t start = 0) {
    Reshape(doc, [&](CTarvexDoc::ReadData& d) {
      d.samples = CSampleColumns();
      for (std::size_t i = 0; i < levels.size(); ++i) {
        CDateObject s;
        s.SetColumn(0, levels[i]);
        d.samples.Append(s, start + static_cast<std::int64_t>(i), 0);
      }
    });
  }

  // The sound exposure level of the document's samples (column 0), as the measurements take it.
  void Lae(int start, int end, float& lae, float maxLevel, int maxIndex, int& count, int below = 10) {
    if (auto e = tarvex::doc::SoundExposure(doc.Samples(), doc.SampleRate(), start, end, 0, maxLevel, maxIndex, below)) {
      lae = e->lae;
      count = e->count;
    }
  }

  CEventObject Event(int start, float lepn, bool included = true) {
    CEventObject e;
    e.m_start = start;
    e.m_end = start;
    e.m_lepn = lepn;
    e.m_included = included ? 1 : 0;
    return e;
  }

  ScopedConfigHome config;
  ScopedDocServices ui;
  CTarvexDoc doc;
};

}  // namespace

TEST_F(MetricsTest, MaximumTakesTheEarliestOfEqualMaximaAndLowersTheMinimum) {
  Levels({50, 70, 60, 70, 40, 90});
  tarvex::doc::RangeMax r = tarvex::doc::RangeMaximum(doc.Samples(), 0, 4, doc.AnalysedColumn(), 1000);
  EXPECT_FLOAT_EQ(r.maximum, 70);
  EXPECT_EQ(r.index, 1);
  EXPECT_FLOAT_EQ(r.minimum, 40);
  r = tarvex::doc::RangeMaximum(doc.Samples(), 2, 3, doc.AnalysedColumn(), 45);
  EXPECT_FLOAT_EQ(r.maximum, 70);
  EXPECT_EQ(r.index, 3);
  EXPECT_FLOAT_EQ(r.minimum, 45);
}

TEST_F(MetricsTest, TenDecibelDownDuration) {
  struct Case {
    const char* name;
    std::vector<float> levels;
    int a, b;
    int maxIndex, duration, left, right;
  };
  const Case cases[] = {
      // Crossings at 2 and 6 around the maximum at 4 (threshold 80).
      {"both crossings", {60, 70, 80, 85, 90, 85, 79, 60}, 1, 7, 4, 5, 1, 5},
      // Never 10 dB down inside the range: p = m - 1, q = m + 1.
      {"no crossing", {60, 85, 88, 90, 87, 86, 60}, 1, 5, 3, 3, 1, 3},
      // Maximum on the range's first sample a: p = a - 1, left offset -1.
      {"maximum at a", {60, 90, 85, 70, 60}, 1, 4, 1, 4, -1, 2},
      // Maximum on the first sample of the measurement: p stays on sample 0.
      {"maximum at sample 0", {90, 85, 70}, 0, 2, 0, 3, 0, 2},
      // Maximum on the last sample of the measurement: q stays on the last sample.
      {"maximum at the last sample", {60, 70, 85, 90}, 0, 3, 3, 3, 1, 3},
  };
  for (const Case& c : cases) {
    Levels(c.levels);
    const tarvex::doc::TenDecibelSpan span = tarvex::doc::TenDecibelDuration(doc.Samples(), c.a, c.b, doc.AnalysedColumn());
    EXPECT_FLOAT_EQ(span.threshold, span.max.maximum - 10) << c.name;
    EXPECT_EQ(span.max.index, c.maxIndex) << c.name;
    EXPECT_EQ(span.duration, c.duration) << c.name;
    EXPECT_EQ(span.left, c.left) << c.name;
    EXPECT_EQ(span.right, c.right) << c.name;
  }
  EXPECT_TRUE(ui.box.Texts().empty());
}

TEST_F(MetricsTest, TenDecibelDownDurationReportsARangeOutsideTheSamples) {
  Levels({60, 70});
  EXPECT_FLOAT_EQ(tarvex::doc::TenDecibelDuration(doc.Samples(), 0, 5, doc.AnalysedColumn()).threshold, 0);
  ASSERT_FALSE(ui.box.Texts().empty());
  EXPECT_EQ(ui.box.Texts().back(), "error: ZAircraftTd()");
}

TEST_F(MetricsTest, SoundExposureLevel) {
  doc.SetSampleRate(10);
  // A single sample above the threshold: its level minus 10 lg R.
  Levels({50, 90, 50});
  float lae = 0;
  int count = 0;
  Lae(0, 2, lae, 90, 1, count);
  EXPECT_NEAR(lae, 90 - 10, 1e-4);
  EXPECT_EQ(count, 2);  // the maximum's sample, visited by both passes

  // Within 10 dB: 85, 90, 82; within 15 dB also 78.
  Levels({60, 78, 85, 90, 82, 70});
  const double e10 = std::pow(10, 8.5) + std::pow(10, 9.0) + std::pow(10, 8.2);
  Lae(0, 5, lae, 90, 3, count);
  EXPECT_NEAR(lae, 10 * std::log10(e10) - 10, 1e-3);
  EXPECT_EQ(count, 4);
  Lae(0, 5, lae, 90, 3, count, 15);
  EXPECT_NEAR(lae, 10 * std::log10(e10 + std::pow(10, 7.8)) - 10, 1e-3);
  EXPECT_EQ(count, 5);

  // The passes stop at the event's ends.
  Lae(3, 3, lae, 90, 3, count);
  EXPECT_NEAR(lae, 80, 1e-4);
  EXPECT_TRUE(ui.box.Texts().empty());

  // A range reaching past the samples is walked only over the samples.
  Lae(-3, 40, lae, 90, 3, count);
  EXPECT_NEAR(lae, 10 * std::log10(e10) - 10, 1e-3);
  EXPECT_EQ(count, 4);
  Levels({90, 88});
  Lae(-1, 2, lae, 90, 0, count);
  EXPECT_NEAR(lae, 10 * std::log10(std::pow(10, 9.0) + std::pow(10, 8.8)) - 10, 1e-3);
  EXPECT_TRUE(ui.box.Texts().empty());

  // A maximum outside the event is an error; the outputs stay.
  lae = 1;
  Lae(0, 2, lae, 90, 9, count);
  EXPECT_FLOAT_EQ(lae, 1);
  ASSERT_EQ(ui.box.Texts().size(), 1u);
  EXPECT_EQ(ui.box.Texts()[0], "error: OnCalculateLae()");
}

// A row selected in the list hands the same flags back: nothing is recounted or redrawn; a
// changed flag recounts the figures and updates the views once.
TEST_F(MetricsTest, TheSameFlagsAgainChangeNothingAndAChangedFlagRecountsOnce) {
  struct CountingView : IDocView {
    void OnDocumentChange(DocChange) override { ++updates; }
    void DestroyFrame() override {}
    int updates = 0;
  } view;
  Levels({60, 60, 60});
  doc.SetEvents({Event(0, 80), Event(1, 90), Event(2, 100, false)});
  doc.AddView(&view);
  const int before = view.updates;
  doc.SetEventsIncluded({true, true, false});
  EXPECT_EQ(view.updates, before);
  EXPECT_EQ(doc.Figures().includedEvents, 2);
  doc.SetEventsIncluded({true, true, true});
  EXPECT_EQ(view.updates, before + 1);
  EXPECT_EQ(doc.Figures().includedEvents, 3);
  EXPECT_NEAR(doc.Figures().avgLepn, 10 * std::log10((1e8 + 1e9 + 1e10) / 3), 1e-4);
  doc.RemoveView(&view);
}

TEST_F(MetricsTest, MeanLepnOfIncludedEventsAndNoValueWithoutThem) {
  Levels({60, 60, 60});
  doc.SetEvents({Event(0, 80), Event(1, 90), Event(2, 100, false)});
  EXPECT_EQ(doc.Figures().includedEvents, 2);
  EXPECT_NEAR(doc.Figures().avgLepn, 10 * std::log10((1e8 + 1e9) / 2), 1e-4);
  EXPECT_TRUE(doc.Figures().avgLepnValid);

  doc.SetEventsIncluded(std::vector<bool>(doc.Events().size(), false));
  EXPECT_EQ(doc.Figures().includedEvents, 0);
  EXPECT_FALSE(doc.Figures().avgLepnValid);
  EXPECT_FALSE(std::isnan(doc.Figures().avgLepn));
}

TEST_F(MetricsTest, PeriodCountsAndLwecpn) {
  // Samples at the hours of the day (one sample an hour from midnight).
  const std::int64_t midnight = LocalTime(2021, 5, 4, 0, 0, 0);
  Reshape(doc, [&](CTarvexDoc::ReadData& d) {
    d.samples = CSampleColumns();
    for (int h = 0; h < 24; ++h) {
      CDateObject s;
      s.SetColumn(0, 60);
      d.samples.Append(s, midnight + h * 3600, 0);
    }
  });
  struct Case {
    int hour;
    int period;  // 0 day, 1 evening, 2 night
  };
  const Case cases[] = {{7, 0}, {15, 0}, {16, 1}, {18, 1}, {19, 2}, {23, 2}, {0, 2}, {6, 2}};
  for (const Case& c : cases) {
    doc.SetEvents({Event(c.hour, 90)});
    int expected[3] = {0, 0, 0};
    expected[c.period] = 1;
    EXPECT_EQ(doc.Figures().periodEvents[0], expected[0]) << c.hour;
    EXPECT_EQ(doc.Figures().periodEvents[1], expected[1]) << c.hour;
    EXPECT_EQ(doc.Figures().periodEvents[2], expected[2]) << c.hour;
  }
  // 2 day, 1 evening, 1 night event, all at 90 dB: W = 2 + 3 + 10 = 15.
  doc.SetEvents({Event(8, 90), Event(12, 90), Event(17, 90), Event(22, 90)});
  EXPECT_NEAR(doc.Figures().lwecpn, 10 * std::log10(15.0) + 90 - 39.4, 1e-4);
  EXPECT_TRUE(doc.Figures().lwecpnValid);
  // No included event: no value rather than the previous figure.
  doc.SetEventsIncluded(std::vector<bool>(doc.Events().size(), false));
  EXPECT_FALSE(doc.Figures().lwecpnValid);
  EXPECT_EQ(doc.Figures().periodEvents[0] + doc.Figures().periodEvents[1] + doc.Figures().periodEvents[2], 0);
  EXPECT_TRUE(ui.box.Texts().empty());
}

TEST_F(MetricsTest, LaeqTFromTheEventsLae) {
  Levels(std::vector<float>(101, 50));  // T = 100 s
  CEventObject a = Event(10, 0), b = Event(20, 0), c = Event(30, 0, false);
  a.m_lae10 = 90;
  a.m_lae15 = 91;
  b.m_lae10 = 80;
  b.m_lae15 = 81;
  c.m_lae10 = 120;
  doc.SetEvents({a, b, c});
  EXPECT_NEAR(doc.Figures().laeqT, 10 * std::log10((1e9 + 1e8) / 100), 1e-3);
  EXPECT_NEAR(doc.Figures().laeqT15, 10 * std::log10((std::pow(10, 9.1) + std::pow(10, 8.1)) / 100),
              1e-3);
  EXPECT_TRUE(doc.Figures().laeqTValid);

  // No included event: no value.
  doc.SetEventsIncluded(std::vector<bool>(doc.Events().size(), false));
  EXPECT_FALSE(doc.Figures().laeqTValid);

  // First and last sample in the same second: T = 0 is refused.
  Levels({50, 50});
  a.m_start = a.m_end = 0;
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
    d.samples.SetTime(1, d.samples.Time(0), 0);
    d.events = {a};
  });
  EXPECT_FALSE(doc.Figures().laeqTValid);
  EXPECT_FALSE(doc.Figures().laeqT15Valid);
  EXPECT_FALSE(std::isinf(doc.Figures().laeqT));
  EXPECT_TRUE(ui.box.Texts().empty());
}
