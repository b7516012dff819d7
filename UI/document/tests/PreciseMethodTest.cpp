// The precise method on spectra built by the test, through the metrics library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "FlyoverNoise.h"
#include "document/tests/DataEdit.h"
#include "document/EventText.h"
#include "document/PreciseMethod.h"
#include "document/tests/EventTestSupport.h"
#include "foundation/StringTable.h"
#include "platform/text/TextCodec.h"

using namespace doctest;
using eventtest::Flyover;

namespace {

// The spectrum the test gives a sample of A level `level`: a sloping spectrum with a tone.
void Spectrum(float level, float (&bands)[24]) {
  // At level 90 the bands fall from 82 in steps of 0.3; band 13 would be 78.1 and the tone lifts
  // it to 84.1, well above its neighbours.
  for (int i = 0; i < 24; ++i) bands[i] = level - 8 - 0.3f * static_cast<float>(i);
  bands[13] += 6;  // 1 kHz tone
}

// The figures of one sample as the library gives them when called directly, to compare with what
// the document stores for that sample.
struct Expected {
  float pnlt, pnl, n, tc;
};

// Runs the library's chain for one sample: noy values, total, PNL, tone correction, PNLT. Two
// copies of the spectrum are needed because GetRodiN works on b, which then goes to GetRodiTotalN,
// while GetRodiC has to see the band levels themselves in a. The caac flag changes the noy step
// only; hi and lo are required by the call but not used here.
Expected Library(float level, bool caac) {
  float a[24], b[24];
  Spectrum(level, a);
  Spectrum(level, b);
  Expected e;
  float nmax = caac ? GetRodiN_CAAC(b, 24) : GetRodiN(b, 24);
  e.n = GetRodiTotalN(b, 24, nmax);
  e.pnl = GetRodiLpn(e.n);
  e.tc = GetRodiC(a, 24);
  float hi = 0, lo = 1000;
  e.pnlt = GetRodiLtpn(e.pnl, e.tc, &hi, &lo);
  return e;
}

// Gives each test a document with fixed detection settings and a state folder of its own, so the
// diagnostic table never lands in the user's folder. Tests call Build first and then Identify,
// which fills the events and the metric columns of the samples. Members are destroyed in reverse
// order, so the document goes before the services and folders it was used with.
class PreciseMethodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseShanghaiTime();
    setenv("XDG_STATE_HOME", state.path.c_str(), 1);
    doc.SetEventMinValue(65);
    doc.SetEventTs(3);
  }
  void TearDown() override { unsetenv("XDG_STATE_HOME"); }

  // A code-17 or code-14 measurement: the A level in column 0, the spectrum in the columns of
  // the code; two samples per second.
  void Build(int code, int bandCount, int aColumn = 0) {
    // The pass begins at sample 20 with 60 dB. Against the minimum of 65 set in SetUp, sample 21
    // (70 dB) is the first above it and sample 31 (60 dB) the first below it again, hence the
    // event 21..31 in the tests.
    levels = Flyover(50, {60, 70, 75, 80, 85, 90, 90, 85, 80, 75, 70, 60}, 20, 20);
    int columns[24];
    ASSERT_TRUE(precise::SpectrumColumns(code, columns));
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
      d.samples = CSampleColumns();
      for (float level : levels) {
        CDateObject s;
        s.SetColumn(aColumn, level);
        float bands[24];
        Spectrum(level, bands);
        for (int i = 0; i < 24; ++i) s.SetColumn(columns[i], bands[i]);
        d.samples.Append(s, 0, 0);
      }
      // The samples are appended without real times. The rate and the time of sample 0 must both
      // be in place before RestampSamples, which dates the samples from them; the EPNL calculation
      // later depends on the time labels.
      d.sampleRate = 2;
      d.samples.SetTime(0, LocalTime(2021, 5, 4, 10, 0, 0), 0);
      tarvex::doc::RestampSamples(d.samples, d.sampleRate);
    });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.bandCount = bandCount; });
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.selectedBand = aColumn; });
  }

  std::string ReadState(const char* name) {
    // A file that cannot be opened gives an empty string, so a missing table fails the text
    // comparisons instead of stopping the test here.
    std::ifstream in(state.path / "tarvex" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempFolder state;
  ScopedConfigHome config;
  ScopedDocServices ui;
  CTarvexDoc doc;
  std::vector<float> levels;
};

TEST_F(PreciseMethodTest, MeasuresEverySampleThroughTheLibrary) {
  Build(17, 33);
  eventtest::Identify(doc, 17);
  ASSERT_EQ(doc.Events().size(), 1u);
  const CEventObject& e = doc.Events()[0];
  EXPECT_EQ(e.m_start, 21);
  EXPECT_EQ(e.m_end, 31);
  float pnltm = 0;
  std::vector<float> series;
  for (int k = e.m_start; k <= e.m_end; ++k) {
    Expected x = Library(levels[k], false);
    EXPECT_FLOAT_EQ(doc.Samples().N(k), x.n) << k;
    EXPECT_FLOAT_EQ(doc.Samples().PNL(k), x.pnl) << k;
    EXPECT_FLOAT_EQ(doc.Samples().C(k), x.tc) << k;
    EXPECT_FLOAT_EQ(doc.Samples().PNLT(k), x.pnlt) << k;
    pnltm = std::max(pnltm, x.pnlt);
    series.push_back(x.pnlt);
  }
  EXPECT_FLOAT_EQ(e.m_max, pnltm);
  // EPNL of the series as the library computes it, with the samples' time labels.
  std::vector<std::string> labels;
  std::vector<const char*> times;
  for (int k = e.m_start; k <= e.m_end; ++k) labels.emplace_back(doc.Samples().TimeLabel(k));
  // The pointers are taken only after all labels are stored: a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (auto& l : labels) times.push_back(l.c_str());
  float duration = 0;
  int first = 0, last = 0, top = 0;
  float epnl = GetRodiLepnEX(series.data(), times.data(), pnltm, &duration,
                             static_cast<int>(series.size()), &first, &last, &top);
  EXPECT_FLOAT_EQ(e.m_lepn, epnl);
  EXPECT_FLOAT_EQ(e.m_duration, duration);
  EXPECT_EQ(e.m_left10, first);
  EXPECT_EQ(e.m_right10, last);
  EXPECT_EQ(e.m_maxIndex, top);  // a position in the event, not a sample index
  // The event has 11 samples, so a position is at most 10; a sample index such as 25 would fail
  // here.
  EXPECT_LT(e.m_maxIndex, e.m_end - e.m_start + 1);
  EXPECT_FLOAT_EQ(e.m_detectMax, 90);
  // Samples 25 and 26 both hold 90 dB, and the earlier one is reported. Unlike m_maxIndex, this is
  // an index into the whole measurement, and it belongs to the A level, not to PNLT.
  EXPECT_EQ(e.m_detectMaxIndex, 25);
  EXPECT_EQ(e.m_endTime, std::string(doc.Samples().TimeLabel(31)));
  EXPECT_EQ(e.m_included, 1);
}

TEST_F(PreciseMethodTest, TheNoyTableChangesTheMetricsButNotTheRanges) {
  Build(17, 33);
  doc.SetCalcStandard(1);  // GB
  eventtest::Identify(doc, 17);
  ASSERT_EQ(doc.Events().size(), 1u);
  // A copy, not a reference, because the second Identify replaces the document's events. The PNL
  // of sample 25 is saved for the same reason.
  const CEventObject gb = doc.Events()[0];
  const float gbPnl = doc.Samples().PNL(25);
  doc.SetCalcStandard(0);  // CAAC
  eventtest::Identify(doc, 17);
  ASSERT_EQ(doc.Events().size(), 1u);
  const CEventObject& caac = doc.Events()[0];
  EXPECT_EQ(caac.m_start, gb.m_start);
  EXPECT_EQ(caac.m_end, gb.m_end);
  EXPECT_NE(caac.m_lepn, gb.m_lepn);
  EXPECT_NE(doc.Samples().PNL(25), gbPnl);
  EXPECT_FLOAT_EQ(doc.Samples().PNL(25), Library(90, true).pnl);
}

TEST_F(PreciseMethodTest, Code14ReadsTheBandsFromColumn33DownToColumn10) {
  int columns[24];
  ASSERT_TRUE(precise::SpectrumColumns(14, columns));
  // Build places the bands through this same mapping, so a wrong mapping could cancel out in the
  // PNLT check below; the end columns are therefore checked directly.
  EXPECT_EQ(columns[0], 33);   // 50 Hz
  EXPECT_EQ(columns[23], 10);  // 10 kHz
  Build(14, 40);
  eventtest::Identify(doc, 14);
  ASSERT_EQ(doc.Events().size(), 1u);
  EXPECT_FLOAT_EQ(doc.Samples().PNLT(25), Library(90, false).pnlt);
}

TEST_F(PreciseMethodTest, ASpectrumBeyondTheBandCountIsRefused) {
  // Code 17 reads columns 9 to 32: 30 columns are not enough.
  Build(17, 30);
  // An event set beforehand shows that a refused run leaves the event list alone.
  CEventObject kept;
  kept.m_start = 1;
  eventtest::TakeFileEvents(doc, {kept});
  eventtest::Identify(doc, 17);
  ASSERT_EQ(ui.box.Texts().size(), 1u);
  EXPECT_EQ(ui.box.Texts()[0], "不是频谱记录文件不能使用精密法");
  ASSERT_EQ(doc.Events().size(), 1u);
  EXPECT_EQ(doc.Samples().PNL(25), 0);
  EXPECT_FALSE(tarvex::doc::MeasurePreciseRange(doc, 21, 31).has_value());
}

TEST_F(PreciseMethodTest, AnUnknownOrZeroRateIsRefusedOnceWithAMessage) {
  for (float rate : {CTarvexDoc::kRateUnknown, 0.0f}) {
    Build(14, 40);
    doc.ClearEvents();
    // This has to follow Build, which sets a rate of 2.
    doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.sampleRate = rate; });
    ui.box.Clear();
    eventtest::Identify(doc, 14);
    EXPECT_TRUE(doc.Events().empty());
    ASSERT_EQ(ui.box.Texts().size(), 1u);
    EXPECT_EQ(ui.box.Texts()[0], LoadStr(IDS_TD_NO_RATE));
    EXPECT_EQ(doc.Samples().PNL(25), 0);
    CEventObject stored;
    stored.m_start = 21;
    stored.m_end = 31;
    eventtest::TakeFileEvents(doc, {stored});
    ui.box.Clear();
    // With 11 the stored event is measured again instead of new ones being detected, although the
    // file is still code 14. This call and MeasurePreciseRange each report the missing rate, which
    // makes the two messages expected below.
    eventtest::Identify(doc, 11);
    EXPECT_FALSE(tarvex::doc::MeasurePreciseRange(doc, 21, 31).has_value());
    EXPECT_EQ(ui.box.Texts(), std::vector<std::string>(2, LoadStr(IDS_TD_NO_RATE)));
    EXPECT_EQ(doc.Events()[0].m_end, 31);
    EXPECT_EQ(doc.Events()[0].m_lepn, 0);
  }
}

TEST_F(PreciseMethodTest, WritesTheDiagnosticTableToTheStateFolder) {
  Build(12, 36);
  // Code 12 reads columns 6 to 29.
  eventtest::Identify(doc, 10);
  ASSERT_EQ(doc.Events().size(), 1u);
  const std::string text = ReadState("Tms.txt");
  EXPECT_EQ(text.rfind("maxN\ttotalN\tLPN\tC\tLTPN\t\r\n", 0), 0u);
  // The table is written in GBK, so the UTF-8 literal has to be converted before it can be found
  // in the file's bytes.
  const std::string eventLine = tarvex::text::Utf8ToGbk("事件\tmaxltpn\tlepn\tte\t\r\n");
  std::size_t at = text.find(eventLine);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.compare(at + eventLine.size(), 2, "1\t"), 0);
  // One line per sample of the event, then the two event lines.
  std::size_t lines = 0;
  for (std::size_t i = 0; (i = text.find("\r\n", i)) != std::string::npos; i += 2) ++lines;
  // The column heading, samples 21 to 31, then the event heading and the line with the event's
  // values.
  EXPECT_EQ(lines, 1u + 11u + 2u);
}

TEST_F(PreciseMethodTest, AnUnwritableDiagnosticFileDoesNotStopTheAnalysis) {
  Build(12, 36);
  // The state folder is a file: nothing can be created inside it.
  std::ofstream(state.path / "tarvex").put('x');
  eventtest::Identify(doc, 10);
  EXPECT_EQ(doc.Events().size(), 1u);
  ASSERT_EQ(ui.box.Texts().size(), 1u);
  // Which file, and why (a file stands where its folder should be).
  EXPECT_EQ(ui.box.Texts()[0], "文件不可用: " + (state.path / "tarvex" / "Tms.txt").string() + "（路径中有一项不是文件夹）");
}

TEST_F(PreciseMethodTest, ReMeasuresStoredEventsKeepingTheirLabelsAndFlag) {
  Build(11, 24, 30);
  CEventObject stored;
  // Narrower than the 21..31 that detection would give, yet it still contains the 90 dB samples 25
  // and 26. No detected maximum is stored, so the 90 checked below can only come from measuring
  // again.
  stored.m_start = 22;
  stored.m_end = 29;
  stored.m_included = 0;
  eventtest::TakeFileEvents(doc, {stored});
  eventtest::Relabel(doc, "kept", 22);
  eventtest::Identify(doc, 11);
  ASSERT_EQ(doc.Events().size(), 1u);
  EXPECT_EQ(doc.Events()[0].m_included, 0);
  EXPECT_EQ(doc.Events()[0].m_startTime, "kept");
  EXPECT_FLOAT_EQ(doc.Events()[0].m_detectMax, 90);
  // An event that ends before it starts holds no sample: an error of the operation.
  std::vector<CEventObject> crossed = doc.Events();
  crossed[0].m_end = 10;
  doc.SetEvents(crossed);
  eventtest::Identify(doc, 11);
  ASSERT_FALSE(ui.box.Texts().empty());
  EXPECT_EQ(ui.box.Texts().back(), "error: CheckEvents_3570()");
}

}  // namespace
