// The simple method ("简易法"): an event measured from one level per sample, the analysed
// column: LAmax, the 10-dB-down duration Td, the LEPN estimate from the two, and the sound
// exposure levels within 10 and 15 dB of the maximum.
#include <cmath>
#include <string>

#include "document/EventAnalysis.h"
#include "document/DocMetrics.h"
#include "document/EventDetection.h"
#include "document/EventIdentify.h"
#include "document/EventMethods.h"

using eventmethods::RateKnown;
using eventmethods::Sample;

namespace {

// The per-event step over samples a..b of the analysed column `column`. With findMax the
// detection maximum is the highest level of the range (from 0 dB at index 0); with useLamax it
// is the range's LAmax; otherwise (m, M) are the detection's. Band columns
// bandFirst..bandFirst+bandCount-1 give the lowest band level. What the step writes into the
// samples (each sample's time label again, its PNLT the level) goes to out.
void MeasureSimple(const CTarvexDoc& doc, int column, EventAnalysis& out, CEventObject& ev, int a, int b,
                   float M, int m, bool findMax, bool useLamax, int bandFirst, int bandCount) {
  const int slot = eventmethods::CheckedColumn(column) + 1;
  float kept = 0;
  int keptIndex = 0;
  float lowest = 1000;
  const CSampleColumns& samples = doc.Samples();
  if (a <= b) out.BeginSpan(Sample(doc, a), Sample(doc, b), true);
  for (int k = a; k <= b; ++k) {
    const std::size_t s = Sample(doc, k);
    const float v = samples.Value(s, slot - 1);
    out.Perceived(0, samples.PNL(s), 0, v);
    if (findMax && v > kept) {
      kept = v;
      keptIndex = k;
    }
    lowest = eventmethods::LowestBandLevel(doc.Samples(), s, bandFirst, bandCount, lowest);
  }
  if (findMax) {
    M = kept;
    m = keptIndex;
  }

  const tarvex::doc::TenDecibelSpan span = tarvex::doc::TenDecibelDuration(doc.Samples(), a, b, column);
  const float lamax = span.max.maximum, minimum = span.max.minimum;
  const int lamaxIndex = span.max.index, td = span.duration, left = span.left, right = span.right;
  const float seconds = static_cast<float>(td) / doc.SampleRate();
  const float lepn = static_cast<float>(10 * std::log10(seconds / 20.0) + lamax + 13);
  if (useLamax) {
    M = lamax;
    m = lamaxIndex;
  }

  const auto e10 = tarvex::doc::SoundExposure(samples, doc.SampleRate(), a, b, column, M, m, 10);
  const auto e15 = tarvex::doc::SoundExposure(samples, doc.SampleRate(), a, b, column, M, m, 15);
  const float lae10 = e10 ? e10->lae : 0, lae15 = e15 ? e15->lae : 0;
  const int count10 = e10 ? e10->count : 0, count15 = e15 ? e15->count : 0;

  ev.m_start = a;
  ev.m_end = b;
  ev.m_max = lamax;
  ev.m_min = minimum;
  ev.m_lepn = lepn;
  ev.m_duration = seconds;
  ev.m_startTime = EventAnalysis::LabelAfter(samples, Sample(doc, a), a <= b);
  ev.m_endTime = EventAnalysis::LabelAfter(samples, Sample(doc, b), a <= b);
  ev.m_left10 = left;
  ev.m_right10 = right;
  ev.m_maxIndex = lamaxIndex;
  ev.m_detectMax = M;
  ev.m_detectMaxIndex = m;
  ev.m_lowestBand = lowest;
  ev.m_included = 1;
  ev.m_lae10 = lae10;
  ev.m_lae15 = lae15;
  ev.m_lae10Count = count10;
  ev.m_lae15Count = count15;
}

}  // namespace

namespace tarvex::doc {


bool IdentifySimple(const CTarvexDoc& doc, const ColumnLayout& layout, EventAnalysis& out) {
  try {
    if (!RateKnown(doc)) return false;
    const int column = layout.AnalysedColumn();
    std::vector<float> levels = eventmethods::ColumnLevels(doc.Samples(), column);
    const std::size_t total = levels.size();
    events::DetectEvents(levels.data(), static_cast<int>(levels.size()), doc.EventMinValue(),
                         doc.EventTs() * doc.SampleRate(), [&](const events::DetectedRange& r) {
                           CEventObject ev;
                           MeasureSimple(doc, column, out, ev, r.start, r.end, r.max, r.maxIndex,
                                         false, false, 0, layout.bandCount);
                           out.events.push_back(ev);
                           out.Passed(std::size_t(r.end), total);
                         });
    return true;
  } catch (const AnalysisStopped&) {
    throw;
  } catch (...) {
    DocMessageBox("error: CheckEvents_3140_jiayi()");
    return false;
  }
}

bool RemeasureSimple(const CTarvexDoc& doc, const ColumnLayout& layout, EventAnalysis& out) {
  try {
    if (!RateKnown(doc)) return false;
    out.events = doc.Events();
    for (std::size_t i = 0; i < out.events.size(); ++i) {
      CEventObject& ev = out.events[i];
      MeasureSimple(doc, layout.AnalysedColumn(), out, ev, ev.m_start, ev.m_end, 0, 0, false, true,
                    layout.columnOffset, layout.bandCount);
      out.Passed(i + 1, out.events.size());
    }
    return true;
  } catch (const AnalysisStopped&) {
    throw;
  } catch (...) {
    DocMessageBox("error: CheckEvents_3570_OCT()");
    return false;
  }
}

std::optional<MeasuredEvent> MeasureSimpleRange(const CTarvexDoc& doc, int start, int end) {
  try {
    if (!RateKnown(doc)) return std::nullopt;
    MeasuredEvent measured;
    measured.event.m_start = start;
    measured.event.m_end = end;
    const ColumnLayout layout = LayoutOf(doc);
    MeasureSimple(doc, layout.AnalysedColumn(), measured.analysis, measured.event, start, end, 0, 0, true,
                  false, 0, layout.bandCount);
    return measured;
  } catch (...) {
    DocMessageBox("error: CalculateEvent_Jianyi()");
    return std::nullopt;
  }
}

}  // namespace tarvex::doc
