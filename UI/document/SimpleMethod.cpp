// The simple method ("简易法"): an event measured from one level per sample, the analysed
// column: LAmax, the 10-dB-down duration Td, the LEPN estimate from the two, and the sound
// exposure levels within 10 and 15 dB of the maximum.
#include <cmath>
#include <string>

#include "document/EventAnalysis.h"
#include "document/EventDetection.h"
#include "document/EventMethods.h"

using eventmethods::RateKnown;
using eventmethods::Sample;

namespace {

// The per-event step over samples a..b. With findMax the detection maximum is the highest
// level of the range (from 0 dB at index 0); with useLamax it is the range's LAmax; otherwise
// (m, M) are the detection's. Band columns bandFirst..bandFirst+bandCount-1 give the lowest
// band level. What the step writes into the samples (each sample's time label again, its
// PNLT the level) goes to out.
void MeasureSimple(CTarvexDoc& doc, EventAnalysis& out, CEventObject& ev, int a, int b, float M,
                   int m, bool findMax, bool useLamax, int bandFirst, int bandCount) {
  const int slot = eventmethods::CheckedAnalysedColumn(doc) + 1;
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

  float lamax = 0, minimum = 1000;
  int lamaxIndex = 0, td = 0, left = 0, right = 0;
  doc.ZAircraftTd(doc.Samples(), a, b, 1, lamax, lamaxIndex, minimum, td, left, right);
  const float seconds = static_cast<float>(td) / doc.SampleRate();
  const float lepn = static_cast<float>(10 * std::log10(seconds / 20.0) + lamax + 13);
  if (useLamax) {
    M = lamax;
    m = lamaxIndex;
  }

  float lae10 = 0, lae15 = 0;
  int count10 = 0, count15 = 0;
  const int column = slot - 1;
  doc.OnCalculateLae(a, b, column, lae10, M, m, count10);
  doc.OnCalculateLae15(a, b, column, lae15, M, m, count15);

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

bool CTarvexDoc::IdentifySimple(EventAnalysis& out) {
  try {
    if (!RateKnown(*this)) return false;
    std::vector<float> levels = eventmethods::AnalysedLevels(*this);
    const std::size_t total = levels.size();
    events::DetectEvents(levels.data(), static_cast<int>(levels.size()), m_event_mindB,
                         m_event_ts * m_data.sampleRate, [&](const events::DetectedRange& r) {
                           CEventObject ev;
                           MeasureSimple(*this, out, ev, r.start, r.end, r.max, r.maxIndex, false,
                                         false, 0, m_data.bandCount);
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

bool CTarvexDoc::RemeasureSimple(EventAnalysis& out) {
  try {
    if (!RateKnown(*this)) return false;
    out.events = m_data.events;
    for (std::size_t i = 0; i < out.events.size(); ++i) {
      CEventObject& ev = out.events[i];
      MeasureSimple(*this, out, ev, ev.m_start, ev.m_end, 0, 0, false, true, m_data.columnOffset,
                    m_data.bandCount);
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

void CTarvexDoc::CheckEvents_3140_jiayi() {
  EventAnalysis analysis;
  if (IdentifySimple(analysis)) ApplyEventAnalysis(std::move(analysis));
}

void CTarvexDoc::CheckEvents_3570_OCT() {
  EventAnalysis analysis;
  if (RemeasureSimple(analysis)) ApplyEventAnalysis(std::move(analysis));
}

int CTarvexDoc::CalculateEvent_Jianyi(CEventObject& event, int start, int end) {
  try {
    if (!RateKnown(*this)) return 0;
    event.m_start = start;
    event.m_end = end;
    EventAnalysis analysis;
    MeasureSimple(*this, analysis, event, start, end, 0, 0, true, false, 0, m_data.bandCount);
    analysis.ApplyTo(m_data.samples);
    return 1;
  } catch (...) {
    DocMessageBox("error: CalculateEvent_Jianyi()");
    return 0;
  }
}
