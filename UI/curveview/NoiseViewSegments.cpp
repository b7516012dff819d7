// Playback segments, and the alignment of recordings with a level log.
#include <algorithm>
#include <cmath>

#include "curveview/NoiseViewData.h"
#include "curveview/CurveRecording.h"
#include "curveview/WavePlayer.h"

namespace {

// The left and the visible fraction of a copy's full scale (0 and 1 when not zoomed).
void WindowFractions(const NoiseViewData& v, float& p, float& w) {
  // The cuts are pixels on the width that ZoomScale() gives, so dividing by it makes the results
  // independent of the band's current width: 500 with cuts 100 and 150 gives p = 0.2 and w = 0.5.
  p = 0.0f;
  w = 1.0f;
  if (v.ZoomScale() != 0) {
    const float pw = static_cast<float>(v.ZoomScale());
    p = v.CutLeft() / pw;
    w = (pw - v.CutLeft() - v.CutRight()) / pw;
  }
}


}  // namespace

// Finds the samples that fall in log rows logFirst..logLast, and moves m_offset if the recording
// starts inside or behind that span, so that the rest still lines up once the rows are gone. shift
// repeats the change made to m_offset. A false result means no samples to cut, yet m_offset may
// have moved.
bool NoiseViewData::MapLogRangeToWave(int logFirst, int logLast, const NoiseViewData& log,
                                      int& first, int& end, float& shift) {
  first = 0;
  end = 0;
  shift = 0.0f;
  const int n = log.m_data.m_sampleCount;
  const int count = m_data.m_sampleCount;
  const int rate = m_data.m_sampleRate;
  if (n <= 0 || rate <= 0) return false;
  // Rows first..last cover the time from the start of the first to the end of the last row:
  // the recording loses that whole span, no more and no less.
  const double span = static_cast<double>(log.m_data.m_endTime - log.m_data.m_startTime);
  const double row = span / static_cast<double>(n);
  // With 10 rows over 10 s, rate 100 and s = 2, rows 3..4 give t1 = 3 and t2 = 5, so a = 100, b =
  // 300 and the cut is 100..299. t2 is the t1 of row logLast + 1, so adjoining row ranges neither
  // share nor skip a sample.
  const double t1 = static_cast<double>(logFirst) * row;
  const double t2 = static_cast<double>(logLast + 1) * row;
  const double s = static_cast<double>(m_data.m_startTime - log.m_data.m_startTime) + m_data.m_offset;
  const std::int64_t a = static_cast<std::int64_t>(std::llround(rate * (t1 - s)));
  // b is the first sample behind the span.
  const std::int64_t b = static_cast<std::int64_t>(std::llround(rate * (t2 - s)));
  if (a < count && b > 0) {
    first = static_cast<int>(std::max<std::int64_t>(a, 0));
    // The end is a last sample (included), so it stays inside the recording.
    end = static_cast<int>(std::min<std::int64_t>(count - 1, b - 1));
    // The recording starts inside the span: its first remaining sample has to land where the span
    // began, so s becomes t1. With s = 4 and t1 = 3 the offset falls by 1.
    if (a < 0) {
      m_data.m_offset += static_cast<float>(t1 - s);
      shift = static_cast<float>(t1 - s);
    }
    return first <= end;
  }
  // The whole recording lies behind the span and moves earlier by the span's length. One that
  // ended before the span meets neither condition and stays put.
  if (b <= 0) {
    m_data.m_offset += static_cast<float>(t1 - t2);
    shift = static_cast<float>(t1 - t2);
  }
  return false;
}

bool NoiseViewData::GetWavePlaySegment(std::span<const CurveRecording> recordings,
                                       PlaySegmentList& list) const {
  const int count = m_data.m_sampleCount;
  const int rate = m_data.m_sampleRate;
  if (count == 0 || rate <= 0) return false;
  const float d = static_cast<float>(count) / static_cast<float>(rate);
  const std::int64_t firstStart =
      recordings.empty() ? m_data.m_startTime : recordings[0].left.copy.m_data.m_startTime;
  std::int64_t start = 0;
  std::int64_t length = 0;
  if (m_selStart == m_selEnd) {
    const float t = d * m_cursorPos + m_data.m_offset + static_cast<float>(m_data.m_startTime - firstStart);
    start = t > 0.0f ? static_cast<std::int64_t>(static_cast<float>(rate) * t) : 0;
    length = count - start;
  } else {
    // Selection ends are fractions of the visible window, while m_cursorPos is a fraction of the
    // full span, so only this branch converts. With d = 10, p = 0.2, v = 0.5 and m_selStart = 0.4
    // the selection begins 2 + 0.4 x 5 = 4 s in, before m_offset is added.
    float p = 0.0f;
    float v = 1.0f;
    WindowFractions(*this, p, v);
    const float s = m_data.m_offset + d * p + m_selStart * d * v;
    start = static_cast<std::int64_t>(static_cast<float>(rate) * s);
    length = static_cast<std::int64_t>(static_cast<float>(rate) * (s + (m_selEnd - m_selStart) * d * v) -
                                       static_cast<float>(rate) * s);
  }
  // start is clamped first because it sets the upper limit for length; both are then non-negative
  // when cast to unsigned.
  start = std::clamp<std::int64_t>(start, 0, count);
  length = std::clamp<std::int64_t>(length, 0, count - start);
  list.Add(static_cast<unsigned>(start), static_cast<unsigned>(length), 0,
           recordings.empty() ? std::string() : recordings[0].file);
  return true;
}

bool NoiseViewData::GetSelectedWaveSegments(std::span<const CurveRecording> recordings,
                                            PlaySegmentList& list) const {
  if (m_selStart == m_selEnd) return false;
  float p = 0.0f;
  float v = 1.0f;
  WindowFractions(*this, p, v);
  const float span = static_cast<float>(m_data.m_endTime - m_data.m_startTime);
  // a and b are seconds from the start of the log; A and B below are the same moments counted from
  // the first sample of recording j.
  const float a = span * p + m_selStart * span * v;
  const float b = a + span * v * (m_selEnd - m_selStart);
  for (std::size_t j = 0; j < recordings.size(); ++j) {
    const NoiseDataCore& w = recordings[j].left.copy.m_data;
    if (w.m_sampleRate <= 0) continue;
    const float rel = static_cast<float>(m_data.m_startTime - w.m_startTime);
    const float A = rel + a - w.m_offset;
    const float B = rel + b - w.m_offset;
    const float dj = static_cast<float>(w.m_sampleCount / w.m_sampleRate);
    const float rate = static_cast<float>(w.m_sampleRate);
    // The recording is already running when the selection starts. For a selection of 10..20 s and
    // a recording begun 5 s before the log, A = 15; if it is 18 s long, only its last 3 s are
    // played.
    if (A >= 0.0f && dj - A > 0.0f) {
      list.Add(static_cast<unsigned>(rate * A), static_cast<unsigned>(rate * std::min(b - a, dj - A)),
               static_cast<unsigned>(j), recordings[j].file);
    } else if (A <= 0.0f && B >= 0.0f) {
      // The recording begins inside the selection, so it plays from its first sample: begun 12 s
      // after the log, it has A = -2 and B = 8 for that same selection.
      const float whole = static_cast<float>(w.m_sampleCount) / rate;
      list.Add(0, static_cast<unsigned>(rate * std::min(B, whole)), static_cast<unsigned>(j),
               recordings[j].file);
    }
  }
  // True only says that there was a selection, even if no recording met it; GetLogPlaySegments
  // therefore compares the list's size.
  return true;
}

bool NoiseViewData::GetLogPlaySegments(std::span<const CurveRecording> recordings,
                                       PlaySegmentList& list) const {
  if (recordings.empty()) return false;
  if (m_selStart != m_selEnd) {
    const std::size_t before = list.Size();
    GetSelectedWaveSegments(recordings, list);
    return list.Size() > before;
  }
  const float span = static_cast<float>(m_data.m_endTime - m_data.m_startTime);
  const float t = span * m_cursorPos;
  for (std::size_t j = 0; j < recordings.size(); ++j) {
    const NoiseDataCore& w = recordings[j].left.copy.m_data;
    if (w.m_sampleRate <= 0) continue;
    const float A = static_cast<float>(m_data.m_startTime - w.m_startTime) + t - w.m_offset;
    const float dj = static_cast<float>(w.m_sampleCount) / static_cast<float>(w.m_sampleRate);
    // Takes the first recording in list order that holds the cursor or starts after it, and adds
    // just that one. With the cursor at 80 s, a recording from 0 to 60 s is passed over and one
    // starting at 100 s plays from sample 0.
    if (A <= 0.0f || dj - A > 0.0f) {
      const unsigned start = A <= 0.0f ? 0u : static_cast<unsigned>(static_cast<float>(w.m_sampleRate) * A);
      const unsigned count = static_cast<unsigned>(std::max(w.m_sampleCount, 0));
      // Should float rounding bring start up to count or beyond, the unsigned difference could
      // wrap to a huge length.
      list.Add(start, start < count ? count - start : 0u, static_cast<unsigned>(j), recordings[j].file);
      return true;
    }
  }
  list.Add(0, static_cast<unsigned>(std::max(recordings[0].left.copy.m_data.m_sampleCount, 0)), 0,
           recordings[0].file);
  return true;
}

void NoiseViewData::TakeFileCut(NoiseData& wav, const NoiseData& log) {
  // The runs of the log's rows that its file held, in order.
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (const Data_Operate& op : log.EditLog())
    if (op.m_group == kFileCutGroup && op.m_kind == kEditKeepRanges && op.m_end >= op.m_start)
      runs.emplace_back(op.m_start, op.m_end);
  {
    wav.m_recordedPieces.clear();
    const std::int64_t rate = wav.m_sampleRate;
    const std::int64_t count = wav.m_sampleCount;
    if (runs.empty() || rate <= 0 || count <= 0 || !(log.m_interval > 0.0f)) return;
    const double interval = log.m_interval;
    // Shown row c of the log lies at start + c x interval on the shown clock, as sample
    // (start - the recording's first sample's time) x rate + c x interval x rate of the
    // recording; run j's rows were recorded (a_j - c_j) intervals after they are shown.
    const double first = static_cast<double>(wav.m_startTime - log.m_startTime) + wav.m_offset;
    // shown counts the rows kept by the runs before, so a - shown is the number of rows removed
    // ahead of this run. With rate 100, a 1 s interval, first = 0 and runs 0..9 and 20..29, the
    // second run gives the piece {1000, 2000}.
    std::int64_t shown = 0;
    for (const auto& [a, b] : runs) {
      const double at = (static_cast<double>(shown) * interval - first) * static_cast<double>(rate);
      // The first sample at or after the row's start; 1e-6 keeps rounding noise on an exact
      // boundary from pushing it one further.
      const std::int64_t k = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(at - 1e-6)), 0);
      if (k >= count) break;
      const std::int64_t later = std::llround(static_cast<double>(a - shown) * interval * static_cast<double>(rate));
      // Several runs can clamp to sample 0; the later one wins, which keeps the sample numbers
      // strictly rising.
      if (!wav.m_recordedPieces.empty() && wav.m_recordedPieces.back().sample == k) wav.m_recordedPieces.pop_back();
      wav.m_recordedPieces.push_back({k, k + later});
      shown += b - a + 1;
    }
    if (wav.m_recordedPieces.size() == 1 && wav.m_recordedPieces[0].sample == wav.m_recordedPieces[0].recorded)
      wav.m_recordedPieces.clear();
  }
}

bool NoiseViewData::ClipWaveToLogRange(NoiseViewData& copy, NoiseData& src, std::span<const CurveLogSlot> logSlots) {
  const NoiseViewData* log = nullptr;
  for (std::size_t k = 0; k < 4 && k < logSlots.size(); ++k) {
    if (logSlots[k].copy.m_data.m_sampleCount > 0) {
      log = &logSlots[k].copy;
      break;
    }
  }
  if (log == nullptr) return false;
  const std::int64_t logStart = log->Data().m_startTime;
  const std::int64_t logEnd = log->Data().m_endTime;
  // Each recording keeps its own start; the part of one that starts before the log is cut
  // off below, so what is shown at a time was recorded at that time.
  {
    copy.SamplesChanged(0);
    if (copy.m_data.m_sampleCount != 0 && copy.m_data.m_paged) copy.m_data.m_store.Release();
    copy.m_data.m_samples.clear();
    copy.CopyHeaderFrom(src);
    copy.ResetRowPieces(0);
    copy.SetWaveOffsetMs(src.WaveOffsetMs());
    const std::int64_t count = src.m_sampleCount;
    const std::int64_t rate = src.m_sampleRate;
    if (rate <= 0 || count <= 0) {
      copy.m_data.m_sampleCount = 0;
      return true;
    }
    const std::int64_t start = copy.m_data.m_startTime;
    const std::int64_t e = start + count / rate;
    // e counts whole seconds, so a recording shorter than one second has e == start; leaving here
    // also keeps the divisions below from dividing by zero.
    if (e < logStart || logEnd < start || e == start) {
      copy.m_data.m_sampleCount = 0;
      return true;
    }
    // The cut is proportional to time: 1000 samples from 95 to 105 against a log from 98 to 103
    // give f = 300, last = 800 and len = 500.
    const std::int64_t f = start < logStart ? count * (logStart - start) / (e - start) : 0;
    const std::int64_t last = logEnd < e ? count * (logEnd - start) / (e - start) : count;
    const std::int64_t len = std::max<std::int64_t>(last - f, 0);
    if (!src.m_paged) {
      copy.m_data.m_samples.assign(src.m_samples.begin() + f, src.m_samples.begin() + f + len);
    } else if (src.m_store.IsMapped()) {
      const int size = src.m_store.GetRecordSize();
      const int r = copy.ChannelNo() == 2
                        ? copy.m_data.m_store.OpenWorkingCopy(f, len, size, src.m_sampleRate, src.m_store)
                        : copy.m_data.m_store.CreateWorkingCopy(f, len, size, src.m_sampleRate, src.m_store);
      if (r != VirtualMemoryManage::kOk) return false;
    } else {
      const int size = src.m_store.GetRecordSize();
      if (!copy.m_data.m_store.Allocate(len, size, src.m_sampleRate)) return false;
      if (len > 0 && (src.m_store.GetBlock() == nullptr ||
                      !copy.m_data.m_store.CopyRecords(src.m_store.GetBlock() + f * size, 0, len))) {
        return false;
      }
    }
    copy.m_data.m_sampleCount = static_cast<int>(len);
    // The copy's first sample is the recording's sample f, recorded when that was.
    copy.ResetRowPieces(f);
    // Moves the start by whole seconds: f = 300 at rate 100 takes it from 95 to 98.
    copy.m_data.m_startTime += f / rate;
  }
  return true;
}

bool NoiseViewData::OpenPlayer(WavePlayer& player, std::int64_t length, const std::string& path) {
  return player.Open(&m_data.m_store, 0, length, path, 1);
}
