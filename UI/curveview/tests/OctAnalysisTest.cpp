// Octave analysis of recordings: recordings made here with tones of known level, frequency and
// timing go through the planning step and the three workers, and the levels are checked
// against the tones.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CurveTestSupport.h"
#include "SpectraCore.h"
#include "curveview/OctAnalysis.h"

namespace {

constexpr int kRate = 48000;
constexpr float kSensitivity = 20000.0f;  // mV/Pa: 94 dB is an amplitude of 799
constexpr std::int64_t kStart = 1433116800;

// The 16-bit sample amplitude of a sine whose band level is `level` dB with kSensitivity.
double AmplitudeOf(double level) {
  const double rms = kSensitivity / 10000.0 * std::pow(10.0, (level - 87.58) / 20.0);
  return rms * std::sqrt(2.0) * 134.897;
}

struct Tone {
  double frequency;
  double level;
  double from = 0.0;  // s, the tone sounds from..to
  double to = 1e9;
};

std::int64_t ToneSample(const std::vector<Tone>& tones, std::int64_t i) {
  const double t = double(i) / kRate;
  double v = 0.0;
  for (const Tone& tone : tones)
    if (t >= tone.from && t < tone.to) v += AmplitudeOf(tone.level) * std::sin(2.0 * M_PI * tone.frequency * t);
  return std::llround(v);
}

// Samples computed from their index, for recordings far longer than memory would hold.
class FunctionSource : public OctSampleSource {
public:
  explicit FunctionSource(std::function<float(std::int64_t)> fn) : m_fn(std::move(fn)) {}
  bool Read(std::int64_t first, int count, float* out) override {
    for (int k = 0; k < count; ++k) out[k] = m_fn(first + k);
    return true;
  }

private:
  std::function<float(std::int64_t)> m_fn;
};

OctChannelSettings Settings(float levelOffset = 0.0f) {
  OctChannelSettings s;
  s.sampleRate = kRate;
  s.startTime = kStart;
  s.sensitivity = kSensitivity;
  s.levelOffset = levelOffset;
  s.bytesPerSample = 2;
  return s;
}

// A 16-bit mono recording of the tones, mapped from its file, as the curve view's display copy.
struct ToneRecording {
  curvetest::ScratchDir dir;
  NoiseData channel;
  NoiseViewData view;
  ToneRecording(const std::vector<Tone>& tones, double seconds) {
    std::vector<std::int64_t> samples(std::size_t(seconds * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = ToneSample(tones, std::int64_t(i));
    const std::string path = curvetest::WriteRecording(dir.path, "tones.wav", {samples}, 2);
    EXPECT_TRUE(curvetest::MakeMappedWave(channel, path, std::int64_t(samples.size()), 2, kRate));
    channel.m_sensitivity = kSensitivity;
    EXPECT_TRUE(view.SetData(channel));
  }
};

struct Outcome {
  OctPlanError error;
  OctResult result;
};

Outcome Analyse(OctKind kind, int fraction, OctSampleSource& source, const OctSegment& segment,
            const OctChannelSettings& settings, int intervalMs = 100, int band = 0) {
  Outcome run;
  OctThreadParam param;
  run.error = PlanOctSegment(kind, fraction, segment, settings, intervalMs, band, run.result, param);
  if (!run.error.Ok()) return run;
  param.source = &source;
  RunOctWorker(kind, param);
  EXPECT_EQ(param.status, 0);
  FinishOctResult(kind, param, intervalMs, "tones.wav", run.result);
  return run;
}

// The result index of the band labelled `label` (results are highest band first).
int IndexOf(const OctResult& r, const std::string& label) {
  for (std::size_t j = 0; j < r.bandNames.size(); ++j)
    if (r.bandNames[j] == label) return int(r.bandNames.size() - 1 - j);
  return -1;
}

std::vector<std::string> Labels(int fraction) {
  OCT_X_Analyze a;
  a.init_1_XOct(float(kRate), fraction);
  return *a.GetCenterFreName();
}

}  // namespace

TEST(OctLevels, BandLevelSampleDecodingAndSensitivity) {
  // A band whose analyser output is exactly 0 gets 87.58 dB.
  EXPECT_FLOAT_EQ(OctBandLevel(0.0f, 2.5118868f), 87.58f);
  // 1 Pa rms at the default sensitivity: x = 1000 / 0.25118868 -> 93.98 dB + 72 - 6.4.
  EXPECT_NEAR(OctBandLevel(1.0f, 2.5118868f), 20.0 * std::log10(1000.0 / 0.25118868) + 93.98 - 6.4, 1e-3);

  struct Case {
    std::uint32_t raw;
    int bytes;
    double expected;
  };
  const Case cases[] = {
      {0x7FFF, 2, 32767 / 134.897},  // 16-bit samples are scaled
      {0x8000, 2, -32768 / 134.897},
      {0xFFFF, 2, -1 / 134.897},
      {0x7FFFFF, 3, 8388607},        // 24-bit samples are not
      {0x800000, 3, -8388608},
      {0xFFFFFF, 3, -1},
      {0x80, 1, -128},
      {0x7F, 1, 127},
      {0xFFFFFFFF, 4, -1},
      {0x7FFFFFFF, 4, 2147483647.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(DecodeOctSample(c.raw, c.bytes), c.expected, std::fabs(c.expected) * 1e-6 + 1e-6)
        << std::hex << c.raw << " in " << c.bytes << " bytes";

  const int sens[][2] = {{-20, 100}, {-40, 10}, {0, 15}, {50, 50}, {-6, 501}};
  for (const auto& s : sens) EXPECT_EQ(NormaliseOctSensitivity(s[0]), s[1]) << s[0];

  const int slots[][2] = {{1, 0}, {3, 1}, {6, 2}, {12, 3}, {24, 4}, {48, 5}, {5, 0}};
  for (const auto& s : slots) EXPECT_EQ(OctBandSlot(s[0]), s[1]);
}

TEST(OctSamples, EveryKindOfStoreReadsTheSamplesOfItsChannel) {
  // Samples of every width read from mapped files (mono and either channel of a stereo file)
  // and from a store in memory equal the record-by-record decoding. The stretch read crosses
  // many of the store's mapped windows and starts at an odd sample.
  constexpr std::int64_t kCount = 200000;
  std::mt19937 rng(5);
  struct Case {
    int bytes;
    int channels;
    int channel;  // 1 left, 2 right; 0 a store in memory
  };
  const Case cases[] = {{2, 1, 1}, {2, 2, 1}, {2, 2, 2}, {3, 2, 2}, {4, 1, 1}, {1, 1, 1}, {2, 1, 0}, {3, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes, " << c.channels << " channels, channel " << c.channel);
    const std::int64_t top = (std::int64_t(1) << (8 * c.bytes - 1)) - 1;
    std::uniform_int_distribution<std::int64_t> value(-top - 1, top);
    std::vector<std::vector<std::int64_t>> samples(std::size_t(c.channels), std::vector<std::int64_t>(kCount));
    for (auto& ch : samples)
      for (auto& v : ch) v = value(rng);
    for (auto& ch : samples) ch[10] = -top - 1, ch[11] = top, ch[12] = -1, ch[13] = 0;
    const std::vector<std::int64_t>& mine = samples[std::size_t(c.channel == 2 ? 1 : 0)];
    curvetest::ScratchDir dir;
    NoiseData channel;
    if (c.channel == 0) {
      curvetest::MakeMemoryWave(channel, mine, c.bytes, kRate);
    } else {
      const std::string path = curvetest::WriteRecording(dir.path, "r.wav", samples, c.bytes);
      ASSERT_TRUE(curvetest::MakeMappedWave(channel, path, kCount, c.bytes, kRate, c.channels, c.channel));
    }
    NoiseViewData view;
    ASSERT_TRUE(view.SetData(channel));
    StoreOctSampleSource source(view, OctChannelSettings::From(channel));
    std::vector<float> got(kCount - 7);
    ASSERT_TRUE(source.Read(7, int(got.size()), got.data()));
    const std::uint32_t mask = c.bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * c.bytes)) - 1u;
    int wrong = 0;
    for (std::size_t k = 0; k < got.size(); ++k)
      if (got[k] != DecodeOctSample(std::uint32_t(mine[k + 7]) & mask, c.bytes) && ++wrong <= 3)
        ADD_FAILURE() << "sample " << k + 7 << ": " << got[k] << " for " << mine[k + 7];
    EXPECT_FLOAT_EQ(got[3], DecodeOctSample(std::uint32_t(-top - 1) & mask, c.bytes));
    // A stretch beyond the end cannot be read.
    EXPECT_FALSE(source.Read(kCount - 10, 11, got.data()));
  }
}

TEST(OctPlan, BlockAndBandChecks) {
  FunctionSource silence([](std::int64_t) { return 0.0f; });
  const OctChannelSettings s = Settings();
  struct Case {
    const char* what;
    OctKind kind;
    std::int64_t length;  // end - start
    int intervalMs;
    int rate;
    int band;
    int stringId;
    const char* literal;
  };
  const Case cases[] = {
      {"spectrum over exactly one block", OctKind::Spectrum, 4800, 100, kRate, 0, 4152, ""},
      {"time domain over exactly one block", OctKind::TimeDomain, 4800, 100, kRate, 0, 0, ""},
      {"waterfall shorter than a block", OctKind::Waterfall, 4798, 100, kRate, 0, 4152, ""},
      {"block of no samples", OctKind::Spectrum, 48000, 1, 999, 0, 4152, ""},
      {"block of no samples, time domain", OctKind::TimeDomain, 48000, 1, 500, 0, 4152, ""},
      {"rate too low for any band", OctKind::Spectrum, 48000, 100, 1000, 0, 0, "采样频率不正确"},
      {"band beyond the kept ones", OctKind::TimeDomain, 48000, 100, kRate, 1000, 4106, ""},
      {"negative band", OctKind::TimeDomain, 48000, 100, kRate, -1, 4106, ""},
  };
  for (const Case& c : cases) {
    OctChannelSettings settings = s;
    settings.sampleRate = c.rate;
    Outcome run = Analyse(c.kind, 3, silence, {0, c.length, 0, ""}, settings, c.intervalMs, c.band);
    EXPECT_EQ(run.error.stringId, c.stringId) << c.what;
    EXPECT_EQ(run.error.literal, c.literal) << c.what;
    if (run.error.Ok()) {
      EXPECT_FALSE(run.result.levels.empty()) << c.what;
    }
  }
  // A time history over exactly one block has that one block.
  EXPECT_EQ(Analyse(OctKind::TimeDomain, 3, silence, {0, 4800, 0, ""}, s).result.levels.size(), 1u);

  // At 100 ms the waterfall keeps the bands labelled 20 and higher, the spectrum those of 2
  // and higher.
  const std::vector<std::string> labels = Labels(3);
  Outcome fall = Analyse(OctKind::Waterfall, 3, silence, {0, 48000, 0, ""}, s);
  Outcome spectrum = Analyse(OctKind::Spectrum, 3, silence, {0, 48000, 0, ""}, s);
  ASSERT_TRUE(fall.error.Ok());
  ASSERT_TRUE(spectrum.error.Ok());
  const std::size_t kept = std::size_t(fall.result.rowWidth);
  EXPECT_EQ(std::atoi(labels[labels.size() - kept].c_str()), 20);
  EXPECT_LT(std::atoi(labels[labels.size() - kept - 1].c_str()), 20);
  EXPECT_EQ(std::atoi(labels[labels.size() - spectrum.result.levels.size()].c_str()), 2);
  EXPECT_LT(std::atoi(labels[labels.size() - spectrum.result.levels.size() - 1].c_str()), 2);
  EXPECT_EQ(fall.result.bandNames, labels);
  EXPECT_EQ(fall.result.rowCount, 10);
  EXPECT_EQ(CountKeptBands({"1", "1.6", "2.5", "3", "2", "8"}, 2.0f), 4);
}

TEST(OctWorkers, SilenceGivesTheFloorLevelPlusTheOffset) {
  FunctionSource silence([](std::int64_t) { return 0.0f; });
  Outcome run = Analyse(OctKind::Spectrum, 1, silence, {0, 48000, 0, ""}, Settings(1.5f));
  ASSERT_TRUE(run.error.Ok());
  for (std::size_t i = 0; i < run.result.levels.size(); ++i) {
    EXPECT_NEAR(run.result.levels[i], 89.08f, 1e-3) << i;
    EXPECT_NEAR(run.result.maxima[i], 89.08f, 1e-3) << i;
    EXPECT_NEAR(run.result.minima[i], 89.08f, 1e-3) << i;
  }
}

TEST(OctWorkers, SpectrumOfARecordingShowsItsTonesAtTheirLevels) {
  ToneRecording rec({{1000.0, 94.0}, {250.0, 80.0}, {4000.0, 70.0}}, 3.0);
  const OctChannelSettings settings = OctChannelSettings::From(rec.channel);
  StoreOctSampleSource source(rec.view, settings);
  Outcome run = Analyse(OctKind::Spectrum, 3, source, {0, 3 * kRate - 1, 0, ""}, settings);
  ASSERT_TRUE(run.error.Ok());
  const OctResult& r = run.result;
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.fraction, 3);
  EXPECT_EQ(r.fileName, "tones.wav");
  EXPECT_EQ(r.startSeconds, kStart);
  EXPECT_EQ(r.endSeconds, kStart + 2);
  EXPECT_NEAR(r.endFraction, 0.999f, 1e-6);
  const struct {
    const char* label;
    double level;
  } expected[] = {{"1000", 94.0}, {"250", 80.0}, {"4000", 70.0}};
  for (const auto& e : expected) {
    const int i = IndexOf(r, e.label);
    ASSERT_GE(i, 0) << e.label;
    EXPECT_NEAR(r.levels[i], e.level, 0.2) << e.label;
    EXPECT_NEAR(r.maxima[i], e.level, 0.2) << e.label;
    EXPECT_GE(r.maxima[i], r.levels[i]);
    EXPECT_LE(r.minima[i], r.levels[i]);
  }
  // Far from the tones the bands are far lower.
  EXPECT_LT(r.levels[IndexOf(r, "63")], 60.0f);
  EXPECT_LT(r.levels[IndexOf(r, "16000")], 60.0f);
}

TEST(OctWorkers, TimeDomainFollowsAToneAndTheWaterfallRowsMatchIt) {
  // 1 kHz at 90 dB from 1 s to 2 s of a 3 s recording, 500 Hz at 75 dB throughout.
  ToneRecording rec({{1000.0, 90.0, 1.0, 2.0}, {500.0, 75.0}}, 3.0);
  const OctChannelSettings settings = OctChannelSettings::From(rec.channel);
  StoreOctSampleSource source(rec.view, settings);
  const OctSegment segment{0, 3 * kRate - 1, 0, ""};
  Outcome fall = Analyse(OctKind::Waterfall, 3, source, segment, settings);
  ASSERT_TRUE(fall.error.Ok());
  ASSERT_EQ(fall.result.rowCount, 30);
  EXPECT_EQ(fall.result.intervalMs, 100);
  for (const char* label : {"1000", "500", "2000"}) {
    const int s = IndexOf(fall.result, label);
    ASSERT_GE(s, 0);
    Outcome history = Analyse(OctKind::TimeDomain, 3, source, segment, settings, 100, s);
    ASSERT_TRUE(history.error.Ok()) << label;
    EXPECT_EQ(history.result.kind, 2);
    EXPECT_EQ(history.result.centreName, label);
    ASSERT_EQ(history.result.levels.size(), 30u);
    // The time domain warms its filters up on block 0 and the waterfall does not: from the
    // third block on the two agree.
    for (int b = 2; b < 30; ++b)
      EXPECT_NEAR(fall.result.Row(b)[s], history.result.levels[b], 0.05) << label << " block " << b;
    if (std::string(label) == "1000") {
      for (int b = 2; b < 10; ++b) EXPECT_LT(history.result.levels[b], 80.0f) << "off, block " << b;
      for (int b = 11; b < 20; ++b) EXPECT_NEAR(history.result.levels[b], 90.0f, 0.2) << "on, block " << b;
      for (int b = 22; b < 30; ++b) EXPECT_LT(history.result.levels[b], 80.0f) << "off, block " << b;
    } else if (std::string(label) == "500") {
      for (int b = 2; b < 30; ++b) EXPECT_NEAR(history.result.levels[b], 75.0f, 0.3) << "block " << b;
    }
  }
}

// A recording long enough for the workers to hand the analyser several runs of blocks (each
// shared out between threads, the next read meanwhile), the last one short and the stretch not
// a whole number of blocks:
// the waterfall rows and the time domain are, block for block, what the analyser gives fed one
// block at a time (the time domain after its warm-up on block 0).
TEST(OctWorkers, RunsOfBlocksGiveTheLevelsOfBlockByBlockAnalysis) {
  std::mt19937 rng(17);
  std::vector<float> noise(std::size_t(kRate) * 3);
  for (float& v : noise) v = float(std::uniform_real_distribution<double>(-200.0, 200.0)(rng));
  FunctionSource source([&noise](std::int64_t i) { return noise[std::size_t(i) % noise.size()]; });
  const OctChannelSettings settings = Settings(0.5f);
  const std::int64_t block = 4800, blocks = 1000;
  const OctSegment segment{0, blocks * block + 1234, 0, ""};
  Outcome fall = Analyse(OctKind::Waterfall, 3, source, segment, settings);
  ASSERT_TRUE(fall.error.Ok());
  ASSERT_EQ(fall.result.rowCount, blocks);
  const int band = 7;
  Outcome history = Analyse(OctKind::TimeDomain, 3, source, segment, settings, 100, band);
  ASSERT_TRUE(history.error.Ok());
  ASSERT_EQ(history.result.levels.size(), std::size_t(blocks));

  OCT_X_Analyze plain, warmed;
  plain.init_1_XOct(float(kRate), 3);
  warmed.init_1_XOct(float(kRate), 3);
  std::vector<float> x(block);
  for (std::int64_t b = 0; b < blocks; ++b) {
    source.Read(b * block, int(block), x.data());
    if (b == 0) warmed.Analyze_1_XOct(x.data(), long(block));
    const float* r = plain.Analyze_1_XOct(x.data(), long(block));
    const float* w = warmed.Analyze_1_XOct(x.data(), long(block));
    for (int i = 0; i < fall.result.rowWidth; ++i)
      ASSERT_EQ(fall.result.Row(int(b))[std::size_t(i)], OctBandLevel(r[i], kSensitivity) + 0.5f)
          << "block " << b << " band " << i;
    ASSERT_EQ(history.result.levels[std::size_t(b)], OctBandLevel(w[band], kSensitivity) + 0.5f) << "block " << b;
  }
}

TEST(OctWorkers, SegmentsBeyondTwoToTheThirtyFirstSamples) {
  // A recording of more than 13 hours: the stretch analysed starts past sample 2^31.
  const std::int64_t start = (std::int64_t(1) << 31) + 7 * kRate + 12000;
  const double amplitude = AmplitudeOf(94.0) / 134.897;
  FunctionSource tone([amplitude](std::int64_t i) {
    return float(amplitude * std::sin(2.0 * M_PI * 1000.0 * double(i % kRate) / kRate));
  });
  OctChannelSettings settings = Settings();
  settings.startOffset = 0.5f;
  Outcome run = Analyse(OctKind::Spectrum, 3, tone, {start, start + 2 * kRate, 0, ""}, settings);
  ASSERT_TRUE(run.error.Ok());
  EXPECT_NEAR(run.result.levels[IndexOf(run.result, "1000")], 94.0, 0.2);
  // 2^31 samples at 48 kHz are 44739 s and 11648 samples: the start lies 44746 s and 23648
  // samples (0.4927 s) in, 0.9927 s with the offset, truncated to milliseconds.
  EXPECT_EQ(run.result.startSeconds, kStart + 44746);
  EXPECT_NEAR(run.result.startFraction, 0.992f, 1e-6);
  EXPECT_EQ(run.result.endSeconds, run.result.startSeconds + 2);
}

TEST(OctSegments, SelectionRangeOfARecordingCopy) {
  NoiseViewData view;
  NoiseData channel;
  curvetest::MakeMemoryWave(channel, std::vector<std::int64_t>(1000, 1), 2, 8000);
  ASSERT_TRUE(view.SetData(channel));
  std::int64_t first = 0, last = 0;
  ASSERT_TRUE(GetOctSelectionRange(view, first, last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 999);
  view.ShowWindow(view.CutLeft(), view.CutRight(), 100);
  view.SetZoomCuts(50, view.CutRight());
  view.Select(0.5f, 0.75f);
  ASSERT_TRUE(GetOctSelectionRange(view, first, last));
  EXPECT_EQ(first, 500 + 250);
  EXPECT_EQ(last, 500 + 375);
  NoiseViewData empty;
  EXPECT_FALSE(GetOctSelectionRange(empty, first, last));
}

TEST(OctSegments, SegmentsOfARecordingViewAndOfALogViewWithItsRecordings) {
  const OctKind kinds[] = {OctKind::Spectrum, OctKind::TimeDomain, OctKind::Waterfall};
  std::vector<OctSegment> segments;
  const std::array<CurveLogSlot, 8> noLogs;

  // A recording view without a recording is refused, whatever the analysis.
  for (OctKind kind : kinds) {
    EXPECT_EQ(FindOctSegments(kind, CurveContent::kRecording, {}, noLogs, segments).stringId, 4165) << int(kind);
    EXPECT_TRUE(segments.empty());
  }

  // A recording view: the selection of its copy, on recording 0.
  std::vector<CurveRecording> wavs(2);
  wavs[0].file = "/data/a.wav";
  wavs[1].file = "/data/b.wav";
  curvetest::MakeMemoryWave(wavs[0].left.samples, std::vector<std::int64_t>(20 * 800, 1), 2, 800, kStart + 10);
  curvetest::MakeMemoryWave(wavs[1].left.samples, std::vector<std::int64_t>(20 * 800, 1), 2, 800, kStart + 40);
  NoiseViewData* copies[2] = {&wavs[0].left.copy, &wavs[1].left.copy};
  ASSERT_TRUE(copies[0]->SetData(wavs[0].left.samples));
  ASSERT_TRUE(copies[1]->SetData(wavs[1].left.samples));
  copies[0]->Select(0.25f, 0.5f);
  ASSERT_TRUE(FindOctSegments(OctKind::Waterfall, CurveContent::kRecording, wavs, noLogs, segments).Ok());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].start, 4000);
  EXPECT_EQ(segments[0].end, 8000);
  EXPECT_EQ(segments[0].channel, 0);
  EXPECT_EQ(segments[0].fileName, "a.wav");
  // An empty stretch ends the time domain and the waterfall silently; the spectrum leaves it to
  // its block check.
  copies[0]->Select(0.0f, 0.0f);
  copies[0]->ShowWindow(copies[0]->CutLeft(), copies[0]->CutRight(), 16000);
  copies[0]->SetZoomCuts(copies[0]->CutLeft(), 16000);
  for (OctKind kind : kinds) {
    ASSERT_TRUE(FindOctSegments(kind, CurveContent::kRecording, wavs, noLogs, segments).Ok());
    EXPECT_EQ(segments.size(), kind == OctKind::Spectrum ? 1u : 0u) << int(kind);
  }

  // A log view: no slot with samples ends silently.
  ASSERT_TRUE(FindOctSegments(OctKind::Spectrum, CurveContent::kLogs, wavs, noLogs, segments).Ok());
  EXPECT_TRUE(segments.empty());
  // The first slot with samples (slot 2: 100 s from kStart) gives every recording its selection
  // overlaps, 20 s..50 s: recording a from 10 s into it, b from its start.
  std::array<CurveLogSlot, 8> logs;
  NoiseData log;
  curvetest::MakeLog(log, std::vector<float>(100, 60.0f), 1.0f, kStart);
  ASSERT_TRUE(logs[2].copy.SetData(log));
  logs[2].copy.Select(0.2f, 0.5f);
  ASSERT_TRUE(FindOctSegments(OctKind::Spectrum, CurveContent::kLogs, wavs, logs, segments).Ok());
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].start, 8000);
  EXPECT_EQ(segments[0].end, 16000);
  EXPECT_EQ(segments[0].fileName, "a.wav");
  EXPECT_EQ(segments[1].start, 0);
  EXPECT_EQ(segments[1].end, 8000);
  EXPECT_EQ(segments[1].channel, 1);
  EXPECT_EQ(segments[1].fileName, "b.wav");
  // No selection, or one that meets no recording: refused.
  logs[2].copy.Select(0.0f, 0.0f);
  EXPECT_EQ(FindOctSegments(OctKind::Spectrum, CurveContent::kLogs, wavs, logs, segments).stringId, 4165);
  logs[2].copy.Select(0.9f, 0.95f);
  EXPECT_EQ(FindOctSegments(OctKind::TimeDomain, CurveContent::kLogs, wavs, logs, segments).stringId, 4165);
  EXPECT_TRUE(segments.empty());
}
