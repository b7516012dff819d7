/*
 * Times event detection over a synthetic day of levels, first as the bare threshold scan on a
 * plain vector, then as the whole identification on a document by two methods. Both routes draw
 * their levels from the same formula, so the input holds the same flyovers. The document
 * benchmarks fill the samples first and then set the file type and band count, all outside the
 * timed loop.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DocBenchEnv.h"
#include "document/EventDetection.h"
#include "document/EventIdentify.h"
#include "document/TarvexDoc.h"
#include "document/tests/DataEdit.h"

namespace {

using benchsupport::Env;

// A level at sample k of a measurement with a 40-second flyover (peak 85 dB over 50 dB) every
// `period` samples, at `rate` samples per second.
float Level(long long k, int period, int rate) {
  const double t = static_cast<double>(k % period) / rate;  // seconds into the period
  const double peak = 60.0;
  // A bell curve centred 60 s into the period: there d is 0 and the level about 85 dB; 16 s away d
  // is 2 and it is about 50.6 dB.
  const double d = (t - peak) / 8.0;
  // The ripple follows k, not the place in the period, so successive flyovers differ slightly.
  return static_cast<float>(50.0 + 35.0 * std::exp(-d * d) + 0.5 * std::sin(k * 0.37));
}

std::vector<float> Levels(long long n, int period, int rate) {
  std::vector<float> v(static_cast<std::size_t>(n));
  for (long long k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = Level(k, period, rate);
  return v;
}

// A day at 10 samples per second (864,000 samples), a flyover every 5 minutes.
void BM_DetectionCore(benchmark::State& state) {
  const std::vector<float> v = Levels(864000, 3000, 10);
  std::size_t events = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter reports one pass and not the sum of all iterations. The
    // day holds 864000 / 3000 = 288 flyovers.
    events = 0;
    events::DetectEvents(v.data(), static_cast<int>(v.size()), 65, 80,
                         [&](const events::DetectedRange&) { ++events; });
  }
  state.counters["events"] = static_cast<double>(events);
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(v.size()));
}
BENCHMARK(BM_DetectionCore)->Unit(benchmark::kMillisecond);

// Fills a document with n samples at `rate`, the level in column 0 and a spectrum in the
// columns 9..32 of code 17.
void Fill(CTarvexDoc& doc, long long n, int rate, bool spectrum) {
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) {
    d.samples = CSampleColumns();
    d.events.clear();
    for (long long k = 0; k < n; ++k) {
      CDateObject s;
      const float level = Level(k, 3000, rate);
      // m_value is indexed one above the column number, so column 0 is index 1 and columns 9 to 32
      // are indexes 10 to 33.
      s.m_value[1] = level;
      if (spectrum) {
        for (int i = 0; i < 24; ++i) s.m_value[10 + i] = level - 8 - 0.3f * i;
      }
      // Only the first sample gets a real time; RestampSamples runs after the loop, once the
      // sample rate it takes is set.
      d.samples.Append(s, k == 0 ? 1620093600 : 0, 0);
    }
    d.sampleRate = static_cast<float>(rate);
    tarvex::doc::RestampSamples(d.samples, d.sampleRate);
  });
  doc.SetEventMinValue(65);
  doc.SetEventTs(8);
}

void BM_SimpleMethodDay(benchmark::State& state) {
  Env();
  CTarvexDoc doc;
  Fill(doc, 864000, 10, false);
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 27; });
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.bandCount = 1; });
  std::optional<EventAnalysis> run;
  for (auto _ : state) run = tarvex::doc::IdentifyEvents(doc, 21);
  // The result outlives the loop so that the last run's events can be counted; an empty result
  // counts as 0.
  state.counters["events"] = run ? static_cast<double>(run->events.size()) : 0.0;
}
BENCHMARK(BM_SimpleMethodDay)->Unit(benchmark::kMillisecond);

void BM_PreciseMethodDay(benchmark::State& state) {
  Env();
  CTarvexDoc doc;
  Fill(doc, 864000, 10, true);
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.fileType = 17; });
  // 33 bands cover columns 0 to 32, the level and the spectrum that Fill wrote.
  doctest::Reshape(doc, [&](CTarvexDoc::ReadData& d) { d.bandCount = 33; });
  std::optional<EventAnalysis> run;
  for (auto _ : state) run = tarvex::doc::IdentifyEvents(doc, 17);
  state.counters["events"] = run ? static_cast<double>(run->events.size()) : 0.0;
}
BENCHMARK(BM_PreciseMethodDay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
