#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "document/DateObject.h"
#include "document/EventAnalysis.h"
#include "document/EventObject.h"
#include "document/LeqObject.h"
#include "document/LeqStatisticInfo.h"
#include "document/SampleColumns.h"

namespace {

std::int64_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&t));
}

}  // namespace

TEST(CDateObject, TimeLabelPadsHundredthsWithABlank) {
  struct Case {
    int hundredths;
    const char* label;
  } cases[] = {
      {5, "2024-03-07 10:20:30. 5"},
      {50, "2024-03-07 10:20:30.50"},
      {0, "2024-03-07 10:20:30. 0"},
      {99, "2024-03-07 10:20:30.99"},
  };
  for (const auto& c : cases) {
    CDateObject rec;
    rec.SetTime(LocalTime(2024, 3, 7, 10, 20, 30), c.hundredths);
    EXPECT_STREQ(rec.m_timeLabel, c.label) << c.hundredths;
  }
  // The one-third-octave reader keeps milliseconds there; the label still fits its 32 bytes.
  CDateObject ms;
  ms.SetTime(LocalTime(2024, 3, 7, 10, 20, 30), 999);
  EXPECT_STREQ(ms.m_timeLabel, "2024-03-07 10:20:30.999");
}

TEST(CDateObject, HoldsFortyThreeColumnsAndRefusesMore) {
  CDateObject rec;
  EXPECT_EQ(rec.m_time, 0);
  for (int k = 0; k < CDateObject::kMaxValueColumns; ++k) rec.SetColumn(k, 100.0f + k);
  EXPECT_EQ(rec.m_value[0], 0.0f);  // slot 0 is never written
  EXPECT_EQ(rec.m_value[1], 100.0f);
  EXPECT_EQ(rec.m_value[43], 142.0f);
  EXPECT_EQ(rec.Column(42), 142.0f);

  CDateObject before = rec;
  try {
    rec.SetColumn(43, 1.0f);
    FAIL() << "a 44th value column must be refused";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("at most 43"), std::string::npos) << e.what();
  }
  EXPECT_THROW(rec.SetColumn(-1, 1.0f), std::out_of_range);
  EXPECT_THROW(rec.Column(43), std::out_of_range);
  EXPECT_EQ(std::memcmp(&before, &rec, sizeof rec), 0);
}

TEST(CSampleColumns, HoldsTheColumnsFilledAndTheLabelsAFileGave) {
  const std::int64_t t = LocalTime(2024, 3, 7, 10, 20, 30);
  CSampleColumns samples;
  CDateObject row;
  row.SetColumn(0, 50);
  samples.Append(row, t, 5);
  EXPECT_EQ(samples.ColumnCount(), 1);
  row.SetColumn(2, 70);  // a column filled later: the samples before hold 0 there
  samples.AppendLabelled(row, t + 1, 0, "file label");
  samples.AppendLabelled(row, t + 2, 0, "");  // a file's empty label stays empty
  samples.Append(row, t + 3, 999);
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples.ColumnCount(), 3);
  EXPECT_FLOAT_EQ(samples.Value(0, 2), 0);
  EXPECT_FLOAT_EQ(samples.Value(1, 2), 70);
  EXPECT_FLOAT_EQ(samples.Value(1, 20), 0);  // a column no sample fills
  EXPECT_THROW(samples.Value(1, 43), std::out_of_range);
  EXPECT_EQ(samples.TimeLabel(0), "2024-03-07 10:20:30. 5");
  EXPECT_EQ(samples.TimeLabel(1), "file label");
  EXPECT_EQ(samples.TimeLabel(2), "");
  EXPECT_EQ(samples.TimeLabel(3), "2024-03-07 10:20:33.999");
  // Re-stamping a sample drops its own label only.
  samples.SetTime(1, t + 1, 50);
  EXPECT_EQ(samples.TimeLabel(1), "2024-03-07 10:20:31.50");
  EXPECT_EQ(samples.TimeLabel(2), "");
  samples.AppendLabelled(row, t + 4, 0, "later");
  EXPECT_EQ(samples.TimeLabel(4), "later");
  // The perceived-noise fields exist once written.
  EXPECT_FLOAT_EQ(samples.PNLT(3), 0);
  samples.SetPerceived(3, 1, 2, 3, 4);
  EXPECT_FLOAT_EQ(samples.PNL(3), 2);
  EXPECT_FLOAT_EQ(samples.PNLT(3), 4);
  EXPECT_FLOAT_EQ(samples.PNLT(0), 0);
  const CDateObject copy = samples.Row(3);
  EXPECT_FLOAT_EQ(copy.m_value[3], 70);
  EXPECT_STREQ(copy.m_timeLabel, "2024-03-07 10:20:33.999");
}

TEST(CSampleColumns, AnAppendPastTheCellBudgetIsRefusedAndChangesNothing) {
  CSampleColumns samples;
  samples.SetCellBudget(6);
  CDateObject row;
  row.SetColumn(0, 1);
  row.SetColumn(1, 1);  // two value columns a sample
  for (int i = 0; i < 3; ++i) samples.Append(row, i, 0);
  EXPECT_THROW(samples.Append(row, 3, 0), CellBudgetExceeded);
  EXPECT_THROW(samples.AppendLabelled(row, 3, 0, "x"), CellBudgetExceeded);
  EXPECT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples.TimeLabel(2).substr(0, 4), "1970");
  samples.clear();
  EXPECT_TRUE(samples.empty());
  EXPECT_EQ(samples.CellBudget(), 6);  // a read's budget outlives the emptying it begins with
}

TEST(CSampleColumns, OnlyTheColumnsSamplesFillAreChargedAndHeld) {
  // Rows that fill only their third value column: the two below it are neither held nor
  // charged, so six cells hold six samples; a column filled later is charged from then on.
  CSampleColumns samples;
  samples.SetCellBudget(6);
  CDateObject row;
  row.SetColumn(2, 55);
  for (int i = 0; i < 6; ++i) samples.Append(row, i, 0);
  EXPECT_EQ(samples.HeldColumns(), 1);
  EXPECT_EQ(samples.ColumnCount(), 3);
  EXPECT_TRUE(samples.ColumnValues(0).empty());
  EXPECT_FLOAT_EQ(samples.Value(5, 0), 0);
  EXPECT_FLOAT_EQ(samples.Value(5, 2), 55);
  EXPECT_THROW(samples.Append(row, 6, 0), CellBudgetExceeded);

  CSampleColumns wider;
  wider.SetCellBudget(6);
  wider.Append(row, 0, 0);
  wider.Append(row, 1, 0);
  CDateObject both = row;
  both.SetColumn(0, 40);
  wider.Append(both, 2, 0);  // 3 samples x 2 columns
  EXPECT_THROW(wider.Append(both, 3, 0), CellBudgetExceeded);
  EXPECT_EQ(wider.HeldColumns(), 2);
  EXPECT_FLOAT_EQ(wider.Value(1, 0), 0);
  EXPECT_FLOAT_EQ(wider.Value(2, 0), 40);
  const CDateObject back = wider.Row(2);
  EXPECT_FLOAT_EQ(back.m_value[1], 40);
  EXPECT_FLOAT_EQ(back.m_value[2], 0);
  EXPECT_FLOAT_EQ(back.m_value[3], 55);
}

TEST(CSampleColumns, ReStampingLabelledSamplesKeepsEveryOtherLabel) {
  // Labels of varied lengths (empty ones too) re-stamped in an order that is neither forward
  // nor backward, some twice: each re-stamped sample shows its time's label, every other one
  // its file's label, as a model of one label per sample says.
  const std::int64_t t = LocalTime(2024, 3, 7, 10, 0, 0);
  constexpr int kSamples = 5000;
  CSampleColumns samples;
  std::vector<std::string> model;
  CDateObject row;
  row.SetColumn(0, 60);
  for (int i = 0; i < kSamples; ++i) {
    const std::string label = i % 7 == 3 ? "" : "file " + std::string(std::size_t(i % 13), 'x') + std::to_string(i);
    if (i % 11 == 5) {
      samples.Append(row, t + i, i % 100);
      char own[CDateObject::kTimeLabelSize];
      CDateObject::FormatTimeLabel(t + i, i % 100, own, sizeof own);
      model.push_back(own);
    } else {
      samples.AppendLabelled(row, t + i, i % 100, label);
      model.push_back(label);
    }
  }
  for (int step = 0; step < 3 * kSamples; ++step) {
    const std::size_t i = std::size_t((step * 7919) % kSamples);
    if (step % 3 == 2) continue;
    samples.SetTime(i, samples.Time(i), samples.Hundredths(i) / 2);
    char own[CDateObject::kTimeLabelSize];
    CDateObject::FormatTimeLabel(samples.Time(i), samples.Hundredths(i), own, sizeof own);
    model[i] = own;
  }
  for (int i = 0; i < kSamples; ++i) ASSERT_EQ(samples.TimeLabel(std::size_t(i)), model[std::size_t(i)]) << i;
}

TEST(EventAnalysis, APreparedRunSwappedInWritesWhatTheRunWritesSampleBySample) {
  // Spans that overlap (the later wins), relabelled or not, over a store where some samples
  // carry a file's label and one already holds perceived fields; the other way is the store
  // written sample by sample.
  const std::int64_t t = LocalTime(2024, 3, 7, 10, 0, 0);
  auto store = [&](bool perceivedBefore) {
    CSampleColumns samples;
    CDateObject row;
    row.SetColumn(0, 60);
    for (int i = 0; i < 40; ++i) {
      if (i % 3 == 0) samples.Append(row, t + i, i);
      else samples.AppendLabelled(row, t + i, i, "file " + std::to_string(i));
    }
    if (perceivedBefore) samples.SetPerceived(39, 9, 9, 9, 9);
    return samples;
  };
  auto run = [] {
    EventAnalysis a;
    float v = 1;
    for (auto [first, last, relabel] : {std::tuple{2, 10, true}, std::tuple{8, 14, false}, std::tuple{30, 33, true}}) {
      a.BeginSpan(std::size_t(first), std::size_t(last), relabel);
      for (int i = first; i <= last; ++i, v += 1) a.Perceived(v, v + 0.25f, v + 0.5f, v + 0.75f);
    }
    return a;
  };
  for (bool perceivedBefore : {false, true}) {
    CSampleColumns bySample = store(perceivedBefore), swapped = store(perceivedBefore);
    EventAnalysis direct = run(), prepared = run();
    direct.ApplyTo(bySample);
    prepared.Prepare(swapped);
    EXPECT_EQ(swapped.N(9), 0.0f);  // preparing leaves the store as it was
    EXPECT_EQ(swapped.TimeLabel(4), "file 4");
    prepared.ApplyTo(swapped);
    for (std::size_t i = 0; i < bySample.size(); ++i) {
      ASSERT_EQ(swapped.N(i), bySample.N(i)) << i;
      ASSERT_EQ(swapped.PNL(i), bySample.PNL(i)) << i;
      ASSERT_EQ(swapped.C(i), bySample.C(i)) << i;
      ASSERT_EQ(swapped.PNLT(i), bySample.PNLT(i)) << i;
      ASSERT_EQ(swapped.TimeLabel(i), bySample.TimeLabel(i)) << i;
    }
  }
  // A run prepared on a store that has since grown is refused whole.
  CSampleColumns samples = store(false);
  EventAnalysis a = run();
  a.Prepare(samples);
  CDateObject row;
  row.SetColumn(0, 60);
  samples.Append(row, t + 40, 0);
  EXPECT_THROW(a.ApplyTo(samples), std::logic_error);
  EXPECT_EQ(samples.N(9), 0.0f);
  EXPECT_EQ(samples.TimeLabel(4), "file 4");
}

TEST(CEventObject, CopiesAreIndependent) {
  CEventObject a;
  a.m_start = 10;
  a.m_end = 20;
  a.m_lepn = 88.5f;
  a.m_startTime = "2024-03-07 10:20:30. 5";
  a.m_endTime = "2024-03-07 10:20:40.50";
  a.m_lae15Count = 7;

  CEventObject b(a);
  EXPECT_EQ(b.m_startTime, a.m_startTime);
  EXPECT_EQ(b.m_lae15Count, 7);
  b.m_startTime = "changed";
  b.m_endTime.clear();
  EXPECT_EQ(a.m_startTime, "2024-03-07 10:20:30. 5");
  EXPECT_EQ(a.m_endTime, "2024-03-07 10:20:40.50");

  CEventObject c;
  c = a;
  c.m_endTime += "x";
  EXPECT_EQ(c.m_lepn, 88.5f);
  EXPECT_EQ(a.m_endTime, "2024-03-07 10:20:40.50");
}

TEST(CLeqStatisticInfo, StartsWithEmptyTexts) {
  CLeqStatisticInfo info;
  EXPECT_TRUE(info.Text(CLeqStatisticInfo::kLeq).empty());
  EXPECT_TRUE(info.Text(CLeqStatisticInfo::kLAE).empty());
  EXPECT_EQ(info.Leq(), 0.0f);
  CLeqObject p(61.5f, 12);
  EXPECT_EQ(p.m_index, 12);
}

// Once shown, every text tells its value as it is now, whichever way the value changed: set
// one by one, or zeroed by a reset (which keeps LAE and zeroes the stretch and start).
TEST(CLeqStatisticInfo, TextsTellTheValuesAsTheyAreNow) {
  using S = CLeqStatisticInfo;
  S info;
  info.ShowTexts();
  const float values[S::kFigureCount] = {61.25f, 3600, 1, 80.04f, 40.96f, 75, 70, 60, 50, 45.05f, 2.44f, 99.96f};
  for (int f = 0; f < S::kFigureCount; ++f) info.Set(S::Figure(f), values[f]);
  info.SetStretch(2, 19);
  info.SetStartIndex(7);
  const char* shown[S::kFigureCount] = {"61.2 dB", "3600 s",  "1 s",     "80.0 dB", "41.0 dB", "75.0 dB",
                                        "70.0 dB", "60.0 dB", "50.0 dB", "45.0 dB", "2.4",     "100.0 dB"};
  for (int f = 0; f < S::kFigureCount; ++f) EXPECT_EQ(info.Text(S::Figure(f)), shown[f]) << S::Name(S::Figure(f));
  info.Reset();
  for (int f = 0; f < S::kLAE; ++f)
    EXPECT_EQ(info.Text(S::Figure(f)), f == S::kTm || f == S::kTs ? "0 s" : f == S::kSD ? "0.0" : "0.0 dB")
        << S::Name(S::Figure(f));
  EXPECT_EQ(info.Text(S::kLAE), "100.0 dB");
  EXPECT_EQ(info.StretchStart(), 0);
  EXPECT_EQ(info.StretchEnd(), 0);
  EXPECT_EQ(info.StartIndex(), 0);
}
