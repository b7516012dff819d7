/*
 * Turns a stretch of recorded samples into 1/X-octave band levels. FindOctSegments names the
 * stretches, PlanOctSegment checks one of them and sizes the result, RunOctWorker analyses it and
 * FinishOctResult stamps times and labels on it, and they must run in that order. The request
 * carries pointers to the result and the sample source, so both have to stay in place while the
 * worker runs. The three workers share AnalyseBlocks, which reads and filters the blocks in order,
 * and differ in what they store for each block. Samples pass through DecodeOctSample or its 16-bit
 * table, band values through OctBandLevel.
 */
#include "curveview/OctAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <future>
#include <memory>
#include <utility>

#include <sys/mman.h>

#include "SpectraCore.h"
#include "platform/sync/SideBySidePool.h"
#include "document/NoiseData.h"

namespace {

constexpr float kDefaultSensitivity = 2.5118868f;  // mV/Pa when the channel has none
constexpr int kStrIntervalTooLong = 4152;           // "分析错误，采样间隔大于选中数据时间。"
constexpr int kStrBandInvalid = 4106;                // "此中心频率点数据无效"
constexpr const char* kRateWrong = "采样频率不正确";
constexpr int kStrNoWavSelected = 4165;            // "无法分析，没有选中wav数据"

// Cuts at the last separator of either style, so mixed paths work too. A path without one comes
// back whole, and a path that ends in one gives an empty name.
std::string FileNameOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Zero, a negative value and NaN all fail the comparison and take the default, which keeps the
// divisor in OctBandLevel above zero.
float SensitivityOf(const OctChannelSettings& s) {
  return s.sensitivity > 0.0f ? s.sensitivity : kDefaultSensitivity;
}

// Reports the whole percent after block b of blocks when it has grown.
class BlockProgress {
public:
  BlockProgress(const OctThreadParam& param, std::int64_t blocks)
      : m_fn(param.progress), m_blocks(blocks) {}
  // b counts from 0, so of 200 blocks the last one reports 199 * 100 / 200 = 99, and the caller
  // must not wait for a 100. Block 0 reports nothing, because 0 does not exceed the initial
  // m_last.
  void After(std::int64_t b) {
    if (!m_fn || m_blocks <= 0) return;
    const int p = static_cast<int>(std::floor(static_cast<float>(b) * 100.0f / static_cast<float>(m_blocks)));
    if (p > m_last) {
      m_last = p;
      m_fn(p);
    }
  }

private:
  // Refers to the request's own callback, so the request must outlive this object.
  const std::function<void(int)>& m_fn;
  std::int64_t m_blocks;
  int m_last = 0;
};

// Room for a run of samples that the reads fill from start to end: not cleared first, and in
// large pages where the system gives them, since a run is megabytes and in small pages every
// first touch of 4 KiB costs a fault of its own.
class RunSamples {
public:
  explicit RunSamples(std::size_t count) : m_data(new float[count]) {
#ifdef MADV_HUGEPAGE
    // The advice covers just the whole 2 MiB pages inside the array: the start is rounded up and
    // the end down. An array from 3 MiB to 9 MiB is advised from 4 to 8 MiB, and one that holds no
    // whole large page is skipped. The call's result is ignored because the memory works the same
    // without large pages.
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(m_data.get());
    const std::uintptr_t begin = (start + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t end = (start + count * sizeof(float)) & ~(kLarge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
  }
  float* data() const { return m_data.get(); }

private:
  std::unique_ptr<float[]> m_data;
};

// Reads block b of the request into out (param.block samples); an unreadable block is
// analysed as silence.
void ReadBlock(OctThreadParam& param, std::int64_t b, float* out) {
  const std::int64_t first = param.start + b * param.block;
  // The buffer starts uninitialised and a failed read may have written part of it, so the whole
  // block is overwritten with zeros.
  if (!param.source || !param.source->Read(first, static_cast<int>(param.block), out))
    std::fill(out, out + param.block, 0.0f);
}

// Every 16-bit sample as the analyser takes it, indexed by its bit pattern: the division of
// DecodeOctSample done once per pattern instead of once per sample.
const float* Int16Samples() {
  // Built on the first call. Initialisation of a local static is thread-safe, so workers and
  // reading threads may call this at the same time.
  static const std::vector<float> table = [] {
    std::vector<float> t(65536);
    for (std::uint32_t u = 0; u < 65536; ++u) t[u] = DecodeOctSample(u, 2);
    return t;
  }();
  return table.data();
}

// count records of `size` bytes, `stride` bytes apart (little-endian), as analyser samples.
void DecodeRecords(const unsigned char* p, std::int64_t stride, int size, bool isFloat, int count,
                   float* out) {
  if (size == 2 && !isFloat) {
    // The common recording: 16-bit samples.
    const float* table = Int16Samples();
    // Records lying side by side need no stride arithmetic. The memcpy allows a pointer that is
    // not aligned for 16-bit access.
    if (stride == 2) {
      for (int k = 0; k < count; ++k) {
        std::uint16_t u;
        std::memcpy(&u, p + 2 * std::int64_t(k), 2);
        out[k] = table[u];
      }
    } else {
      for (int k = 0; k < count; ++k) {
        const unsigned char* q = p + k * stride;
        out[k] = table[std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8];
      }
    }
    return;
  }
  if (isFloat && size == 4) {
    if (stride == 4) {
      std::memcpy(out, p, std::size_t(count) * 4);
    } else {
      for (int k = 0; k < count; ++k) std::memcpy(out + k, p + k * stride, 4);
    }
    return;
  }
  // The other widths are put together from bytes, lowest first: 01 02 03 becomes 0x030201. The
  // upper bits of raw stay zero, as DecodeOctSample expects.
  for (int k = 0; k < count; ++k) {
    const unsigned char* q = p + k * stride;
    std::uint32_t raw = 0;
    for (int j = 0; j < size; ++j) raw |= std::uint32_t(q[j]) << (8 * j);
    out[k] = DecodeOctSample(raw, size);
  }
}

}  // namespace

// ---- channel settings and samples ----

OctChannelSettings OctChannelSettings::From(const NoiseData& left) {
  OctChannelSettings s;
  s.sampleRate = left.m_sampleRate;
  s.startTime = left.m_startTime;
  s.startOffset = left.m_offset;
  s.sensitivityInt = NormaliseOctSensitivity(left.m_sensitivityInt);
  s.sensitivity = left.m_sensitivity;
  s.levelOffset = left.m_modify;
  s.floatSamples = left.IsFloatSamples();
  // A channel without a usable width is taken as 16-bit.
  s.bytesPerSample = left.m_bytesPerSample > 0 ? left.m_bytesPerSample : 2;
  return s;
}

// Keeps a reference to the view's data, which must therefore outlive the source. The const is cast
// away because Read hands the store to calls made on a non-const object. The clamp to 1..4 bytes
// keeps the shifts in Read within 32 bits.
StoreOctSampleSource::StoreOctSampleSource(const NoiseViewData& view,
                                           const OctChannelSettings& settings)
    : m_data(const_cast<NoiseDataCore&>(view.Data())),
      m_float(settings.floatSamples),
      m_bytes(settings.floatSamples ? 4 : std::clamp(settings.bytesPerSample, 1, 4)) {}

// Works all or nothing: a range that runs past the end is refused, not shortened, and the caller
// then replaces the whole block. A count of 0 or less succeeds without touching out.
bool StoreOctSampleSource::Read(std::int64_t first, int count, float* out) {
  if (count <= 0) return true;
  if (first < 0) return false;
  if (!m_data.m_paged) {
    const auto size = static_cast<std::int64_t>(m_data.m_samples.size());
    if (first + count > size) return false;
    const std::int32_t* v = m_data.m_samples.data() + first;
    // The 32-bit cells hold the bit patterns of floats here, so they are copied as bits and not
    // converted as numbers.
    if (m_float) {
      std::memcpy(out, v, std::size_t(count) * 4);
    } else if (m_bytes == 2) {
      const float* table = Int16Samples();
      // The cast keeps the low 16 bits, which are the sample's bit pattern and so its index: -1
      // reads entry 65535.
      for (int k = 0; k < count; ++k) out[k] = table[std::uint16_t(v[k])];
    } else {
      // DecodeOctSample needs a zero-extended pattern, but a negative cell has its upper bits set.
      // For 3 bytes the mask is 0xFFFFFF, which turns -1 into 0xFFFFFF and lets it decode back to
      // -1. Four bytes are handled apart because shifting a 32-bit value by 32 is undefined.
      const std::uint32_t mask = m_bytes >= 4 ? 0xFFFFFFFFu : ((1u << (8 * m_bytes)) - 1u);
      for (int k = 0; k < count; ++k) out[k] = DecodeOctSample(std::uint32_t(v[k]) & mask, m_bytes);
    }
    return true;
  }
  VirtualMemoryManage& store = m_data.m_store;
  const int size = store.GetRecordSize();
  // In this branch the width comes from the store and not from m_bytes. A record wider than 4
  // bytes would not fit the 32-bit raw value.
  if (size <= 0 || size > 4) return false;
  const unsigned char* p = nullptr;
  std::int64_t stride = size;
  if (store.IsMapped()) {
    p = m_reader.ReadRecords(store, first, count);
    // The file interleaves its channels, so one channel's next record lies a whole frame further
    // on: 2 channels of 2 bytes give a stride of 4.
    stride = std::int64_t(store.GetChannels()) * size;
  }
  if (p == nullptr) {
    // A store in memory, or a file that cannot be read beside its mapping.
    m_bytesBuffer.resize(std::size_t(count) * std::size_t(size));
    if (!store.ReadBlock(first, count, m_bytesBuffer.data())) return false;
    p = m_bytesBuffer.data();
    // The block read delivers the records packed, so the frame stride set for the mapped case must
    // be undone.
    stride = size;
  }
  DecodeRecords(p, stride, size, m_float, count, out);
  return true;
}

// ---- level maths ----

int NormaliseOctSensitivity(int v) {
  // The result is truncated: -52 gives 0.00251 * 1000 = 2.51 and so 2, and values of -61 and below
  // give 0.
  if (v < 0) return static_cast<int>(std::pow(10.0f, static_cast<float>(v) / 20.0f) * 1000.0f);
  if (v == 0) return 15;
  return v;
}

// With sensitivity 10 and r = 1, x is 1000 and the level 60 + 93.98 - 6.4 = 147.58 dB.
float OctBandLevel(float r, float sensitivity) {
  const float x = r * 1000.0f / (sensitivity / 10.0f);
  // Written as a negated test so that NaN is caught along with zero and negative values, none of
  // which may reach the logarithm. The level returned is that of x = 1: 0 + 93.98 - 6.4.
  if (!(x > 0.0f)) return 87.58f;
  const float t = 20.0f * std::log10(x) + 93.98f;
  return static_cast<float>(static_cast<double>(t) - 6.4);
}

float DecodeOctSample(std::uint32_t raw, int bytes) {
  double v = 0.0;
  if (bytes >= 4) {
    v = static_cast<double>(static_cast<std::int32_t>(raw));
  } else {
    // Patterns above the largest positive value stand for negative numbers. With 2 bytes top is
    // 32767, so 65535 becomes 65535 - 65536 = -1, and after the scaling below about -0.0074. The
    // width must be at least 1 for the shift to be valid.
    const std::int64_t top = (std::int64_t(1) << (8 * bytes - 1)) - 1;
    std::int64_t value = raw;
    if (value > top) value -= std::int64_t(1) << (8 * bytes);
    v = static_cast<double>(value);
  }
  if (bytes == 2) return static_cast<float>(v / 134.897);
  return static_cast<float>(v);
}

std::int64_t OctBlockSize(int intervalMs, int sampleRate) {
  // Multiplied in 64 bits, since 60000 ms at 48000 Hz is already 2.88e9 and too large for an int.
  // The division drops part samples: 125 ms at 44100 Hz gives 5512, not 5512.5.
  return std::int64_t(intervalMs) * std::int64_t(sampleRate) / 1000;
}

int CountKeptBands(const std::vector<std::string>& labels, float threshold) {
  int n = 0;
  // Labels run from the lowest band to the highest, so the walk starts at the back. atoi reads
  // just the leading whole number: with threshold 2, the labels 1, 1.6, 2 and 2.5 keep two bands,
  // as 1.6 counts as 1. Text that does not begin with a number counts as 0.
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    if (static_cast<float>(std::atoi(it->c_str())) < threshold) break;
    ++n;
  }
  return n;
}

int OctBandSlot(int fraction) {
  switch (fraction) {
    case 3: return 1;
    case 6: return 2;
    case 12: return 3;
    case 24: return 4;
    case 48: return 5;
    default: return 0;
  }
}

void OctSampleTime(std::int64_t k, int sampleRate, std::int64_t startTime, float startOffset,
                   std::int64_t& seconds, float& fraction) {
  OctTimeStamp(RecordingSampleTime(k, sampleRate, startTime, startOffset), seconds, fraction);
}

void OctTimeStamp(const NoiseViewData::RowTime& t, std::int64_t& seconds, float& fraction) {
  seconds = t.seconds;
  // Truncating instead of rounding keeps 0.9996 at 0.999, so the fraction cannot reach 1 and call
  // for a carry into the seconds.
  fraction = static_cast<float>(static_cast<int>(t.fraction * 1000.0) / 1000.0);
}

// ---- entry times ----

OctEntryTimes OctEntryTimes::Even(std::int64_t seconds, double fraction, double step) {
  OctEntryTimes t;
  t.pieces.push_back({0, seconds, fraction});
  t.step = step;
  return t;
}

namespace {

// The time `elapsed` seconds after seconds + fraction, in whole microseconds, its fraction
// truncated to milliseconds as a result's times are.
NoiseViewData::RowTime TimeAfter(std::int64_t seconds, double fraction, double elapsed) {
  // Rounding to microseconds first keeps floating-point error from costing a millisecond:
  // 0.29999999999 becomes 300000 us and then 0.300, where direct truncation would give 0.299.
  const std::int64_t us = std::llround(fraction * 1e6) + std::llround(elapsed * 1e6);
  std::int64_t whole = us / 1000000;
  std::int64_t rest = us % 1000000;
  // Division truncates toward zero, so a time before the base leaves a negative rest. For -1 us
  // this makes it 999999 and takes one from the whole seconds.
  if (rest < 0) {
    rest += 1000000;
    --whole;
  }
  return {seconds + whole, static_cast<double>(rest / 1000) / 1000.0};
}

}  // namespace

NoiseViewData::RowTime OctEntryTimes::At(std::int64_t e) const {
  if (pieces.empty()) return {};
  // Finds the first piece that begins after e and steps back to the one holding it, which needs
  // the pieces in ascending entry order. With pieces at entries 0 and 10, entry 12 lies two steps
  // after the second piece's time. An entry before the first piece is counted backwards from that
  // piece.
  auto it = std::upper_bound(pieces.begin(), pieces.end(), e,
                             [](std::int64_t entry, const Piece& p) { return entry < p.entry; });
  if (it != pieces.begin()) --it;
  return TimeAfter(it->seconds, it->fraction, static_cast<double>(e - it->entry) * step);
}

double OctEntryTimes::GapSeconds() const {
  double gap = 0.0;
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    const Piece& before = pieces[k - 1];
    const Piece& p = pieces[k];
    // Where the piece would begin had the sound gone on unbroken. With a step of 0.5 s, a piece at
    // entry 0 and time 100 and the next at entry 4 and time 110, 102 is expected and 8 s are gap.
    const double expected = static_cast<double>(before.seconds) + before.fraction +
                            static_cast<double>(p.entry - before.entry) * step;
    gap += static_cast<double>(p.seconds) + p.fraction - expected;
  }
  return gap;
}

double OctResult::SoundSeconds() const {
  // Needs the times that FinishOctResult sets. A spectrum has no entry pieces, so its gap is 0 and
  // the plain clock span remains.
  return static_cast<double>(endSeconds - startSeconds) + endFraction - startFraction - entryTimes.GapSeconds();
}

// ---- segments ----

bool GetOctSelectionRange(const NoiseViewData& view, std::int64_t& first, std::int64_t& last) {
  const std::int64_t n = view.StoreCount();
  first = last = 0;
  if (n <= 0) return false;
  double p = 0.0;
  double v = 1.0;
  // Turns the cuts at both sides into a start p and a width v, as fractions of the copy. For 1000
  // samples, scale 4 and a cut of 1 on each side, p is 0.25 and v 0.5, giving 250 to 750. A scale
  // of 0 leaves the whole copy visible.
  if (view.ZoomScale() != 0) {
    const double pw = view.ZoomScale();
    p = view.CutLeft() / pw;
    v = (pw - view.CutLeft() - view.CutRight()) / pw;
  }
  first = static_cast<std::int64_t>(static_cast<double>(n) * p);
  last = static_cast<std::int64_t>(static_cast<double>(n) * (p + v));
  // The selection is given in fractions of the visible window, and equal ends mean that there is
  // none. The old start is kept in base because first is overwritten before last is worked out.
  if (view.SelStart() != view.SelEnd()) {
    const std::int64_t k = last - first + 1;
    const std::int64_t base = first;
    first = base + static_cast<std::int64_t>(static_cast<double>(k) * view.SelStart());
    last = base + static_cast<std::int64_t>(static_cast<double>(k) * view.SelEnd());
  }
  // The end comes out as n for a window reaching the copy's end, one past the last sample. It is
  // limited before first is compared with it, so that first cannot stay beyond the data either.
  last = std::min(last, n - 1);
  if (first > last) first = last;
  first = std::max<std::int64_t>(first, 0);
  return true;
}

OctPlanError FindOctSegments(OctKind kind, CurveContent shows, std::span<const CurveRecording> recordings,
                             std::span<const CurveLogSlot> logSlots,
                             std::vector<OctSegment>& segments) {
  segments.clear();
  if (KindOf(shows).waveforms) {
    // A recording view that holds no display copy has nothing to analyse.
    if (recordings.empty()) return {kStrNoWavSelected, {}};
    std::int64_t first = 0, last = 0;
    // The return value is not needed: a copy without samples leaves 0 and 0. The check below then
    // returns no segment, while for a spectrum PlanOctSegment refuses the empty stretch with a
    // message.
    GetOctSelectionRange(recordings.front().left.copy, first, last);
    // The spectrum leaves an empty stretch to its block check.
    if (kind != OctKind::Spectrum && first >= last) return {};
    segments.push_back({first, last, 0, FileNameOf(recordings.front().file)});
    return {};
  }
  const NoiseViewData* slot = nullptr;
  for (const CurveLogSlot& s : logSlots)
    if (s.copy.StoreCount() > 0) {
      slot = &s.copy;
      break;
    }
  if (!slot) return {};
  PlaySegmentList list;
  if (!slot->GetSelectedWaveSegments(recordings, list) || list.Size() == 0)
    return {kStrNoWavSelected, {}};
  // The start is widened before the length is added, so the sum is formed in 64 bits.
  for (std::size_t i = 0; i < list.Size(); ++i)
    segments.push_back({std::int64_t(list[i].start), std::int64_t(list[i].start) + list[i].length,
                        int(list[i].channel), FileNameOf(list[i].name)});
  return {};
}

// ---- planning ----

OctPlanError PlanOctSegment(OctKind kind, int fraction, const OctSegment& segment,
                            const OctChannelSettings& settings, int intervalMs,
                            int timeDomainBand, OctResult& result, OctThreadParam& param) {
  // Every refusal returns before result or param is written, so a refused plan leaves both as they
  // were.
  const std::int64_t block = OctBlockSize(intervalMs, settings.sampleRate);
  // A block of no samples can hold no level: refused like an interval longer than the data.
  if (block <= 0) return {kStrIntervalTooLong, {}};
  std::int64_t blocks = 0;
  if (kind == OctKind::Spectrum) {
    // A spectrum asks for a little more than one block. With a block of 48000 and a segment from 0
    // to 48000 it is refused, while the other kinds get 48001 / 48000 = 1 block.
    if (block >= segment.end - segment.start) return {kStrIntervalTooLong, {}};
  }
  // A tail shorter than a block is left out: samples 0 to 99999 in blocks of 48000 give 2 blocks,
  // and the last 4000 are not analysed.
  blocks = (segment.end - segment.start + 1) / block;
  if (blocks < 1) return {kStrIntervalTooLong, {}};

  std::vector<std::string> labels;
  {
    // This analyser serves just to list the bands; each worker sets up its own. The labels are
    // copied out before it goes.
    OCT_X_Analyze analyser;
    analyser.init_1_XOct(static_cast<float>(settings.sampleRate), fraction);
    if (std::vector<std::string>* names = analyser.GetCenterFreName()) labels = *names;
  }
  // Short intervals lose their low bands: 125 ms gives 2000 / 125 = 16, the frequency in Hz at
  // which two cycles fill the interval. The interval cannot be 0 here, since its block would have
  // been empty.
  const float threshold = kind == OctKind::Spectrum ? 2.0f : 2000.0f / static_cast<float>(intervalMs);
  const int n = CountKeptBands(labels, threshold);
  if (n == 0) return {0, kRateWrong};
  if (kind == OctKind::TimeDomain && (timeDomainBand < 0 || timeDomainBand >= n))
    return {kStrBandInvalid, {}};

  result = OctResult{};
  switch (kind) {
    case OctKind::Spectrum:
      // All labels are kept, though the level arrays hold just the n highest bands, because the
      // mapping from band to label counts back from the end of the full list.
      result.bandNames = labels;
      result.levels.assign(std::size_t(n), 0.0f);
      result.maxima.assign(std::size_t(n), 0.0f);
      result.minima.assign(std::size_t(n), 0.0f);
      result.kind = 1;
      break;
    case OctKind::Waterfall:
      result.bandNames = labels;
      result.levels.assign(std::size_t(blocks), 0.0f);
      result.rowCount = static_cast<int>(blocks);
      result.rowWidth = n;
      break;
    case OctKind::TimeDomain:
      result.levels.assign(std::size_t(blocks), 0.0f);
      break;
  }

  param.fraction = fraction;
  param.start = segment.start;
  param.end = segment.end;
  param.block = block;
  param.bandCount = n;
  param.channel = segment.channel;
  param.timeDomainBand = timeDomainBand;
  param.settings = settings;
  // Points at the caller's object, which must not move or go before the worker ends. The source
  // and the progress callback are not set here and are the caller's to fill in.
  param.result = &result;
  param.status = -1;
  return {};
}

// ---- workers ----

namespace {

// What the analyser's filters settle on before the first block.
enum class Settle { Nothing, FirstSample, FirstBlock };

// Reads blocks 0..count-1 of the request and runs each through analyser, handing its band
// values to use(b, values) and reporting progress over all the request's blocks; ends when the
// analyser gives nothing. Before the first block the filters settle as settle says: on a block
// of the first sample or on the first block itself. The blocks go to the analyser in runs of
// about two million samples, which it shares out between cores; the next run is read on
// another thread meanwhile.
template <class Use>
void AnalyseBlocks(OctThreadParam& param, OCT_X_Analyze& analyser, std::int64_t count, Settle settle,
                   Use&& use) {
  const std::size_t block = static_cast<std::size_t>(param.block);
  // With blocks of 48000 samples a run holds 2097152 / 48000 = 43 blocks. A block longer than that
  // still gives a run of 1, which keeps the loop below advancing. param.block must be above 0, as
  // PlanOctSegment ensures.
  const std::int64_t run = std::max<std::int64_t>(1, std::min<std::int64_t>(count, (std::int64_t(1) << 21) / param.block));
  // The analyser's own band count, which sets the spacing of the rows in values. It may exceed the
  // kept bands, so the workers read just the first bandCount entries of a row.
  const std::size_t bands = static_cast<std::size_t>(std::max(analyser.GetBandCount(), 0));
  // The second buffer only when there is a second run.
  std::unique_ptr<RunSamples> samples[2];
  std::vector<float> values(static_cast<std::size_t>(run) * bands);
  BlockProgress progress(param, param.Blocks());
  // Blocks first .. first + n - 1 into buffer `into`.
  auto readRun = [&param, block, run, count, &samples](std::int64_t first, int into) {
    const std::int64_t n = std::min(run, count - first);
    // Sized for a full run even when this one is shorter, so the buffer can be used again for
    // later runs.
    if (!samples[into]) samples[into] = std::make_unique<RunSamples>(static_cast<std::size_t>(run) * block);
    for (std::int64_t i = 0; i < n; ++i) ReadBlock(param, first + i, samples[into]->data() + i * param.block);
  };
  if (count > 0) readRun(0, 0);
  // The thread that reads the next run; made after what the reads fill, so that it is joined
  // before they go, whichever way this function is left.
  tarvex::sync::SideBySidePool reading(1);
  int current = 0;
  for (std::int64_t first = 0; first < count; first += run, current ^= 1) {
    const std::int64_t n = std::min(run, count - first);
    std::future<void> next;
    // The next run goes into the buffer that the analyser is not using now; current flips between
    // 0 and 1 after each run.
    if (first + run < count)
      next = reading.Submit([&readRun, from = first + run, into = current ^ 1] { readRun(from, into); });
    float* data = samples[current]->data();
    if (first == 0 && settle != Settle::Nothing) {
      // Works on a copy so that the samples of block 0 stay intact for the real analysis below.
      // The band values of this call are not used; it is there for the state it leaves in the
      // filters.
      std::vector<float> warm(data, data + block);
      if (settle == Settle::FirstSample) std::fill(warm.begin(), warm.end(), data[0]);
      analyser.Analyze_1_XOct(warm.data(), static_cast<long>(param.block));
    }
    // The blocks not reached are never passed to use, so their entries keep the values they were
    // created with.
    if (!analyser.Analyze_1_XOctBlocks(data, static_cast<long>(param.block), static_cast<long>(n), values.data()))
      break;
    // use is called on this thread in rising block order, which the spectrum relies on when it
    // starts its sums at block 0.
    for (std::int64_t i = 0; i < n; ++i) {
      use(first + i, values.data() + static_cast<std::size_t>(i) * bands);
      progress.After(first + i);
    }
    // Waits until the other buffer is full. Without this the next pass would analyse samples still
    // being written.
    if (next.valid()) next.get();
  }
}

}  // namespace

void OctSpectrumThreadProc(OctThreadParam& param) {
  OctResult& res = *param.result;
  const std::int64_t blocks = param.Blocks();
  const int n = param.bandCount;
  const float sens = SensitivityOf(param.settings);
  const float offset = param.settings.levelOffset;
  std::vector<float> acc(static_cast<std::size_t>(n), 0.0f);
  OCT_X_Analyze analyser;
  analyser.init_1_XOct(static_cast<float>(param.settings.sampleRate), param.fraction);
  AnalyseBlocks(param, analyser, blocks, Settle::FirstSample, [&](std::int64_t b, const float* r) {
    for (int i = 0; i < n; ++i) {
      const float level = OctBandLevel(r[i], sens);
      const float g = level + offset;
      // Averages energy, not decibels: blocks of 80 and 90 dB add up to 1e8 + 1e9, and half of
      // that is 87.4 dB. The sum is kept without the offset, which is added once at the end, while
      // the maxima and minima include it from the start.
      acc[i] = static_cast<float>((b == 0 ? 0.0 : static_cast<double>(acc[i])) +
                                  std::pow(10.0, static_cast<double>(level) / 10.0));
      // The first block sets both extremes. The zeros from the plan would otherwise stay as the
      // minimum of every band with positive levels.
      if (b == 0) {
        res.maxima[i] = res.minima[i] = g;
      } else {
        if (g > res.maxima[i]) res.maxima[i] = g;
        if (res.minima[i] > g) res.minima[i] = g;
      }
    }
  });
  for (int i = 0; i < n && blocks > 0; ++i)
    res.levels[i] = static_cast<float>(10.0 * std::log10(static_cast<double>(acc[i]) / static_cast<double>(blocks)) + offset);
  param.status = 0;
}

void OctTimeDomainThreadProc(OctThreadParam& param) {
  OctResult& res = *param.result;
  const int s = param.timeDomainBand;
  const float sens = SensitivityOf(param.settings);
  const float offset = param.settings.levelOffset;
  OCT_X_Analyze analyser;
  analyser.init_1_XOct(static_cast<float>(param.settings.sampleRate), param.fraction);
  if (std::vector<std::string>* labels = analyser.GetCenterFreName()) {
    const int count = static_cast<int>(labels->size());
    // s counts from the highest band but labels start at the lowest: with 30 labels, s = 0 names
    // label 29.
    if (s >= 0 && s < count) res.centreName = (*labels)[std::size_t(count - 1 - s)];
  }
  AnalyseBlocks(param, analyser, param.Blocks(), Settle::FirstBlock, [&](std::int64_t b, const float* r) {
    res.levels[std::size_t(b)] = OctBandLevel(r[s], sens) + offset;
  });
  param.status = 0;
}

void OctWaterfallThreadProc(OctThreadParam& param) {
  OctResult& res = *param.result;
  const int n = param.bandCount;
  const float sens = SensitivityOf(param.settings);
  const float offset = param.settings.levelOffset;
  OCT_X_Analyze analyser;
  analyser.init_1_XOct(static_cast<float>(param.settings.sampleRate), param.fraction);
  // Bounded by the planned row count, so the table does not outgrow what the result declares.
  const std::int64_t rows = std::min<std::int64_t>(param.Blocks(), res.rowCount);
  // The rows are made here, on the worker, in one block: the result's copies share it.
  auto levels = std::make_shared<std::vector<float>>(std::size_t(std::max<std::int64_t>(rows, 0)) * std::size_t(n), 0.0f);
  AnalyseBlocks(param, analyser, rows, Settle::Nothing, [&](std::int64_t b, const float* r) {
    // Row b begins at b * n, the layout OctResult::Row reads; n equals the rowWidth that the plan
    // set.
    float* row = levels->data() + std::size_t(b) * std::size_t(n);
    for (int i = 0; i < n; ++i) row[i] = OctBandLevel(r[i], sens) + offset;
  });
  // Handed over when the analysis has ended, so RowsHeld() gives 0 until then.
  res.rows = std::move(levels);
  param.status = 0;
}

void RunOctWorker(OctKind kind, OctThreadParam& param) {
  switch (kind) {
    case OctKind::Spectrum: OctSpectrumThreadProc(param); break;
    case OctKind::TimeDomain: OctTimeDomainThreadProc(param); break;
    case OctKind::Waterfall: OctWaterfallThreadProc(param); break;
  }
}

void FinishOctResult(OctKind kind, const OctThreadParam& param, int intervalMs,
                     const std::string& fileName, OctResult& result, const NoiseViewData* copy) {
  const OctChannelSettings& s = param.settings;
  if (copy != nullptr) {
    OctTimeStamp(copy->RecordedTime(param.start), result.startSeconds, result.startFraction);
    OctTimeStamp(copy->RecordedTime(param.end), result.endSeconds, result.endFraction);
  } else {
    OctSampleTime(param.start, s.sampleRate, s.startTime, s.startOffset, result.startSeconds,
                  result.startFraction);
    OctSampleTime(param.end, s.sampleRate, s.startTime, s.startOffset, result.endSeconds,
                  result.endFraction);
  }
  // Each entry's time: a piece where the recorded samples begin anew, else one block on.
  result.entryTimes = OctEntryTimes{};
  if (kind != OctKind::Spectrum && param.block > 0 && s.sampleRate > 0) {
    const std::int64_t entries = kind == OctKind::Waterfall ? std::min<std::int64_t>(param.Blocks(), result.rowCount)
                                                            : static_cast<std::int64_t>(result.levels.size());
    // Taken from the block's real length and not from the interval, so that times do not drift:
    // 125 ms at 44100 Hz is 5512 samples, or 0.124989 s.
    result.entryTimes.step = static_cast<double>(param.block) / static_cast<double>(s.sampleRate);
    std::int64_t expected = -1;
    for (std::int64_t e = 0; e < entries; ++e) {
      const std::int64_t k = param.start + e * param.block;
      const std::int64_t recorded = copy != nullptr ? copy->ClockRow(k) : k;
      // A piece begins at entry 0 and wherever a block does not start one block after the previous
      // one in the recording. With blocks of 100 starting at recorded samples 0, 100 and 250,
      // entry 2 was expected at 200 and opens a new piece. Without a copy the positions run on
      // evenly and one piece is enough.
      if (e == 0 || recorded != expected) {
        const NoiseViewData::RowTime t =
            copy != nullptr ? copy->RecordedTime(k) : RecordingSampleTime(k, s.sampleRate, s.startTime, s.startOffset);
        result.entryTimes.pieces.push_back({e, t.seconds, t.fraction});
      }
      expected = recorded + param.block;
    }
  }
  result.fraction = param.fraction;
  result.fileName = fileName;
  // A spectrum keeps the 0 that PlanOctSegment's reset left here.
  if (kind != OctKind::Spectrum) result.intervalMs = intervalMs;
  result.kind = static_cast<int>(kind);
}
