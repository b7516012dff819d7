// The simple method on measurements built by the test.
#include <gtest/gtest.h>

#include <cmath>

#include "document/EventText.h"
#include "document/tests/DataEdit.h"
#include "document/tests/EventTestSupport.h"
#include "foundation/StringTable.h"

using namespace doctest;
using eventtest::Fill;
using eventtest::Flyover;

namespace {

// The simple-method tests start from this state: local time fixed, so that the expected time
// labels hold on any machine, an event minimum of 65 and a Ts of 3.
class SimpleMethodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseShanghaiTime();
    doc.SetEventMinValue(65);
    doc.SetEventTs(3);
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 21; });
  }
  // Samples 21..30 of a one-sample-per-second measurement rise from 70 to 90 dB at 25.
  void OneFlyover() {
    // With 20 lead samples the ramp starts at index 20, so index 21 holds 70 dB, 25 holds 90 and
    // 30 is back at 60.
    Fill(doc, Flyover(50, {60, 70, 75, 80, 85, 90, 85, 80, 75, 70, 60}, 20, 20), 1);
  }
  // Members are built in this order and destroyed in reverse, so the configuration and the
  // services exist before the document and outlive it.
  ScopedConfigHome config;
  ScopedDocServices ui;
  CTarvexDoc doc;
};

// The inverse of 10 * log10: 90 dB gives 1e9. Expected exposure levels are built by summing these.
double Energy(double level) { return std::pow(10.0, 0.1 * level); }

// The event runs from the first sample above 65 dB (21) to the one that falls back to 60 (30),
// which is why the minimum is 60.
TEST_F(SimpleMethodTest, FindsTheFlyoverAndMeasuresIt) {
  OneFlyover();
  eventtest::Identify(doc, 21);
  ASSERT_EQ(doc.Events().size(), 1u);
  const CEventObject& e = doc.Events()[0];
  EXPECT_EQ(e.m_start, 21);
  EXPECT_EQ(e.m_end, 30);
  EXPECT_FLOAT_EQ(e.m_max, 90);
  EXPECT_FLOAT_EQ(e.m_min, 60);
  EXPECT_EQ(e.m_maxIndex, 25);  // a sample index
  EXPECT_FLOAT_EQ(e.m_detectMax, 90);
  EXPECT_EQ(e.m_detectMaxIndex, 25);
  // 10 dB down: samples 23 (80 dB) to 27 (80 dB), both included: 5 s.
  EXPECT_EQ(e.m_left10, 2);
  // Both 10-dB-down positions count from the event's start, unlike the maximum's index: 21 + 2 =
  // 23 and 21 + 6 = 27.
  EXPECT_EQ(e.m_right10, 6);
  EXPECT_FLOAT_EQ(e.m_duration, 5);
  // For 5 s this is 90 + 13 - 6.02 = 96.98.
  EXPECT_NEAR(e.m_lepn, 10 * std::log10(5.0 / 20) + 90 + 13, 1e-4);
  EXPECT_NEAR(e.m_lae10, 10 * std::log10(Energy(90) + 2 * (Energy(85) + Energy(80))), 1e-4);
  // The expected counts are one above the number of samples summed: 6 for the 5 within 10 dB, 8
  // for the 7 within 15 dB.
  EXPECT_EQ(e.m_lae10Count, 6);
  EXPECT_NEAR(e.m_lae15,
              10 * std::log10(Energy(90) + 2 * (Energy(85) + Energy(80) + Energy(75))), 1e-4);
  EXPECT_EQ(e.m_lae15Count, 8);
  EXPECT_EQ(e.m_included, 1);
  EXPECT_FLOAT_EQ(e.m_lowestBand, 60);
  EXPECT_EQ(e.m_startTime, "2021-05-04 10:00:21. 0");
  EXPECT_EQ(e.m_endTime, "2021-05-04 10:00:30. 0");
  // The samples of the event carry the level as PNLT and no noisiness or tone correction.
  for (int k = 21; k <= 30; ++k) {
    EXPECT_FLOAT_EQ(doc.Samples().PNLT(k), doc.Samples().Value(k, 0));
    EXPECT_EQ(doc.Samples().N(k), 0);
    EXPECT_EQ(doc.Samples().C(k), 0);
  }
}

TEST_F(SimpleMethodTest, EstimateFollowsTheTenDecibelDuration) {
  // 20 s of 10-dB-down duration give LAmax + 13; 10 s give LAmax + 13 - 3.01.
  for (auto [seconds, offset] : {std::pair{20, 0.0}, std::pair{10, -3.0103}}) {
    // A plateau at 90 dB one sample short of the duration, with 80 dB at both ends.
    std::vector<float> ramp = {70, 80};
    // The two 80 dB ends lie exactly 10 dB down and count too, so seconds - 2 samples at 90 make
    // the duration come out as seconds.
    ramp.insert(ramp.end(), static_cast<std::size_t>(seconds - 2), 90);
    ramp.insert(ramp.end(), {80, 70});
    Fill(doc, Flyover(50, ramp, 10, 10), 1);
    eventtest::Identify(doc, 21);
    ASSERT_EQ(doc.Events().size(), 1u) << seconds;
    EXPECT_FLOAT_EQ(doc.Events()[0].m_duration, static_cast<float>(seconds));
    EXPECT_NEAR(doc.Events()[0].m_lepn, 90 + 13 + offset, 1e-3) << seconds;
  }
}

TEST_F(SimpleMethodTest, TimeLabelsCarryTheHundredthsBlankPadded) {
  // Ten samples per second: the hundredths 0, 10, ..., 90.
  std::vector<float> levels = Flyover(50, std::vector<float>(30, 85), 45, 45);
  // A single peak inside the 85 dB stretch, which covers indexes 45 to 74.
  levels[50] = 90;
  Fill(doc, levels, 10);
  doc.SetEventTs(1);
  // A label no time could produce shows which samples the run stamps anew and which it leaves
  // alone.
  eventtest::Relabel(doc, "file");
  eventtest::Identify(doc, 21);
  ASSERT_EQ(doc.Events().size(), 1u);
  const CEventObject& e = doc.Events()[0];
  // Index 44 is one before the first 85 dB sample; at ten samples per second it lies 4.4 s after
  // the start, hence the label 04.40.
  EXPECT_EQ(e.m_start, 44);
  EXPECT_EQ(e.m_startTime, "2021-05-04 10:00:04.40");
  EXPECT_EQ(doc.Samples().TimeLabel(50), "2021-05-04 10:00:05. 0");
  EXPECT_EQ(doc.Samples().TimeLabel(30), "file");  // outside the event: not rewritten
}

// Every level is -5 dB, yet the maximum is reported as 0 at index 0, which lies outside the
// measured range 2 to 6. Callers can't take that index as a position within the range.
TEST_F(SimpleMethodTest, ARangeAtOrBelowZeroDecibelsHasItsMaximumAtIndexZero) {
  Fill(doc, std::vector<float>(10, -5), 1);
  const std::optional<tarvex::doc::MeasuredEvent> m = tarvex::doc::MeasureSimpleRange(doc, 2, 6);
  ASSERT_TRUE(m.has_value());
  EXPECT_FLOAT_EQ(m->event.m_detectMax, 0);
  EXPECT_EQ(m->event.m_detectMaxIndex, 0);
}

// The simple run rewrites noisiness, tone correction and PNLT of an event's samples but must leave
// PNL as it finds it; 101 is a value the levels here could not give.
TEST_F(SimpleMethodTest, KeepsThePnlOfAnEarlierPreciseRun) {
  OneFlyover();
  doctest::Reshape(doc, [](CTarvexDoc::ReadData& d) {
    for (std::size_t i = 0; i < d.samples.size(); ++i) d.samples.SetPerceived(i, 0, 101, 0, 0);
  });
  eventtest::Identify(doc, 21);
  EXPECT_FLOAT_EQ(doc.Samples().PNL(25), 101);
}

TEST_F(SimpleMethodTest, AnUnknownOrUnusableRateIsRefusedWithAMessage) {
  // 1e-41 is above zero, but its reciprocal overflows a float, so a test for a positive rate alone
  // would let it through.
  for (float rate : {CTarvexDoc::kRateUnknown, 0.0f, 1e-41f, 2e7f}) {
    OneFlyover();
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = rate; });
    // Emptied on each pass, so that the count of one message below belongs to this rate alone.
    ui.box.Clear();
    eventtest::Identify(doc, 21);
    EXPECT_TRUE(doc.Events().empty());
    ASSERT_EQ(ui.box.Texts().size(), 1u);
    EXPECT_EQ(ui.box.Texts()[0], LoadStr(IDS_TD_NO_RATE));
    EXPECT_FALSE(tarvex::doc::MeasureSimpleRange(doc, 21, 30).has_value());
  }
}

TEST_F(SimpleMethodTest, ReMeasuresStoredEventsInPlace) {
  OneFlyover();
  CEventObject stored;
  stored.m_start = 22;
  stored.m_end = 28;
  stored.m_included = 0;
  eventtest::TakeFileEvents(doc, {stored});
  // With 22 the run keeps the stored bounds 22 and 28, where a run with 21 finds 21 to 30 on the
  // same levels. The measured figures are replaced, and the included flag goes from 0 back to 1.
  eventtest::Identify(doc, 22);
  ASSERT_EQ(doc.Events().size(), 1u);
  const CEventObject& e = doc.Events()[0];
  EXPECT_EQ(e.m_start, 22);
  EXPECT_EQ(e.m_end, 28);
  EXPECT_FLOAT_EQ(e.m_max, 90);
  EXPECT_FLOAT_EQ(e.m_detectMax, 90);
  EXPECT_EQ(e.m_detectMaxIndex, 25);
  EXPECT_EQ(e.m_included, 1);
}

}  // namespace
