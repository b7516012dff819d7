/*
 * Holds a view's own copy of a channel's samples, reduces the visible ones to extremes per plot
 * column, and applies edits to the copy. Samples lie in a vector, a memory store or a mapped file,
 * and the block readers hide that difference from the column builders. SetData takes a channel
 * over and replays its edit log through the delete, keep and fill methods below. Changes to
 * samples go through SamplesChanged, which drops the cached run extremes from that point on.
 * Removals also update m_rowPieces, so that a shown row can still be traced to the row and time it
 * was recorded at.
 */
#include "curveview/NoiseViewData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "document/DocServices.h"
#include "platform/sync/SideBySidePool.h"

namespace {

constexpr int kBlock = 32768;  // samples per block of the bulk readers

// Puts the value together byte by byte, lowest first, so it does not depend on the machine's byte
// order: the bytes 34 12 with size 2 give 0x1234. Bytes from the fifth on are ignored.
std::uint32_t LoadLe(const unsigned char* p, int size) {
  std::uint32_t v = 0;
  for (int b = 0; b < size && b < 4; ++b) v |= std::uint32_t(p[b]) << (8 * b);
  return v;
}

// Bytes 4 to 7 of a wide record are written as zeros, so LoadLe reads the same value back. Later
// bytes are left to the caller, whose buffer in WriteRaw starts out zeroed.
void StoreLe(unsigned char* p, int size, std::uint32_t v) {
  for (int b = 0; b < size && b < 8; ++b) p[b] = b < 4 ? static_cast<unsigned char>(v >> (8 * b)) : 0;
}

// The bits are copied because reading an integer through a float pointer breaks the language's
// aliasing rules.
float BitsToFloat(std::uint32_t raw) {
  float f;
  std::memcpy(&f, &raw, sizeof f);
  return f;
}

std::uint32_t FloatToBits(float f) {
  std::uint32_t raw;
  std::memcpy(&raw, &f, sizeof raw);
  return raw;
}

}  // namespace

std::int32_t DecodeIntSample(std::uint32_t raw, int bytesPerSample) {
  switch (bytesPerSample) {
    case 1:
      return static_cast<std::int32_t>(raw & 0xFFu);  // 8-bit samples stay unsigned
    case 2:
      return static_cast<std::int16_t>(raw & 0xFFFFu);
    case 3: {
      std::int32_t v = static_cast<std::int32_t>(raw & 0xFFFFFFu);
      // Extends the 24-bit sign by hand: 0xFFFFFF is 16777215, and less 16777216 that is -1.
      return v > 0x7FFFFF ? v - 0x1000000 : v;
    }
    default:
      return static_cast<std::int32_t>(raw);
  }
}

void WaveValueRange(int bytesPerSample, int& lo, int& hi) {
  // Four bytes would need a shift by 31, into the sign bit of an int, so they share the fixed
  // range with sizes that make no sense.
  if (bytesPerSample >= 4 || bytesPerSample <= 0) {
    lo = -256;
    hi = 256;
    return;
  }
  hi = 1 << (8 * bytesPerSample - 1);
  lo = -hi;
  // Single bytes decode as unsigned, so their range moves from -128..128 to 0..256. Two bytes keep
  // -32768..32768.
  if (lo == -128) {
    lo += 128;
    hi += 128;
  }
}

std::vector<int> ViewEventList::Marks() const {
  std::vector<int> marks;
  for (const ViewEvent& e : m_events) marks.push_back(e.marked ? 1 : 0);
  return marks;
}

std::vector<int> ViewEventList::Starts() const {
  std::vector<int> starts;
  for (const ViewEvent& e : m_events) starts.push_back(e.start);
  return starts;
}

NoiseViewData::NoiseViewData() = default;

NoiseViewData::~NoiseViewData() {
  if (m_data.m_sampleCount != 0 && m_data.m_paged) m_data.m_store.Release();
}

// The number of records the storage itself holds. m_sampleCount is a separate number, and code
// that adds or removes records has to bring both along.
std::int64_t NoiseViewData::StoreCount() const {
  return m_data.m_paged ? m_data.m_store.GetCount()
                        : static_cast<std::int64_t>(m_data.m_samples.size());
}

// ---------------------------------------------------------------------------------------------
// Sample access

bool NoiseViewData::ReadRaw(std::int64_t i, std::uint32_t& raw) {
  // An index outside the vector gives false and leaves raw as it was, so callers must look at the
  // result before using the value.
  if (!m_data.m_paged) {
    if (i < 0 || i >= static_cast<std::int64_t>(m_data.m_samples.size())) return false;
    raw = static_cast<std::uint32_t>(m_data.m_samples[static_cast<std::size_t>(i)]);
    return true;
  }
  unsigned char buf[16] = {};
  const int size = m_data.m_store.GetRecordSize();
  // The size check has to come before the read, since the store writes a whole record into the
  // 16-byte buffer.
  if (size <= 0 || size > 16 || !m_data.m_store.ReadRecord(i, buf)) return false;
  raw = LoadLe(buf, size);
  return true;
}

bool NoiseViewData::WriteRaw(std::int64_t i, std::uint32_t raw) {
  // Called before the range checks, so a write that fails also drops the cached runs from i on.
  // That costs a recomputation but never leaves a stale extreme behind.
  SamplesChanged(i);
  if (!m_data.m_paged) {
    if (i < 0 || i >= static_cast<std::int64_t>(m_data.m_samples.size())) return false;
    m_data.m_samples[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(raw);
    return true;
  }
  unsigned char buf[16] = {};
  const int size = m_data.m_store.GetRecordSize();
  if (size <= 0 || size > 16) return false;
  StoreLe(buf, size, raw);
  return m_data.m_store.WriteRecord(i, buf);
}

std::int32_t NoiseViewData::RawToInt(std::uint32_t raw) const {
  if (m_data.IsFloatSamples()) {
    // Float samples are brought to the integer scale and cut toward zero. Levels that are not in a
    // float recording do not come this way unscaled; they are read with ReadFloat.
    return static_cast<std::int32_t>(BitsToFloat(raw) * static_cast<float>(m_data.m_sampleScale));
  }
  // The vector holds samples already widened to 32 bits, so they are taken whole, whatever width
  // the recording had.
  const int bytes = m_data.m_paged ? m_data.m_store.GetRecordSize() : 4;
  return DecodeIntSample(raw, bytes);
}

bool NoiseViewData::ReadInt(std::int64_t i, std::int32_t& value) {
  std::uint32_t raw = 0;
  if (!ReadRaw(i, raw)) return false;
  value = RawToInt(raw);
  return true;
}

bool NoiseViewData::ReadFloat(std::int64_t i, float& value) {
  std::uint32_t raw = 0;
  if (!ReadRaw(i, raw)) return false;
  value = BitsToFloat(raw);
  return true;
}

bool NoiseViewData::WriteFloat(std::int64_t i, float value) {
  // Levels and IEEE float recordings hold floats; PCM recordings hold whole sample values.
  if (m_data.LogFlag() != 0 || m_data.IsFloatSamples() ||
      (m_data.m_paged && m_data.m_store.GetRecordSize() == 4 && m_data.m_formatTag != kWaveFormatPcm)) {
    return WriteRaw(i, FloatToBits(value));
  }
  // The value is cut toward zero, so -2.7 is stored as -2. StoreLe then keeps as many low bytes as
  // the record has.
  return WriteRaw(i, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
}

bool NoiseViewData::ReadStoreBytes(std::int64_t offset, std::int64_t length, unsigned char* dest) {
  return m_reader.ReadBytes(m_data.m_store, offset, length, dest);
}

// Reads the span from the first wanted sample to the last in one go, other channels' samples
// included, and lets DecodeMappedInts pick out the channel. A range that is not wholly inside the
// store is refused, so a caller that wants a partly valid range needs another way. The reader and
// buffer come from the caller, so threads can each use their own; the buffer grows but never
// shrinks.
bool ReadMappedInts(StoreFileReader& reader, std::vector<unsigned char>& buffer, const MappedSamples& src,
                    std::int64_t first, int n, std::int32_t* values, StoreRead how) {
  const int size = src.recordSize;
  if (n <= 0 || size <= 0 || size > 4 || first < 0 || first + n > src.count) return false;
  const std::int64_t frame = std::int64_t(src.channels) * size;
  // The last frame counts with just the one record wanted from it. Three samples of 16-bit stereo
  // need 2 * 4 + 2 = 10 bytes; a full 12 would run past the file's end when the second channel is
  // read up to its last sample.
  const std::int64_t length = (std::int64_t(n) - 1) * frame + size;
  // Channels are numbered from 1. Sample 5 of channel 2 in 16-bit stereo lies (1 + 5 * 2) * 2 = 22
  // bytes behind the header.
  const std::int64_t offset = src.headerOffset + (src.channel - 1 + first * src.channels) * std::int64_t(size);
  if (static_cast<std::int64_t>(buffer.size()) < length) buffer.resize(static_cast<std::size_t>(length));
  if (!reader.ReadBytes(src.path, src.dataEnd, offset, length, buffer.data(), how)) return false;
  DecodeMappedInts(buffer.data(), src, n, values);
  return true;
}

// Expects p to point at the wanted channel's own first sample, as ReadMappedInts arranges, so the
// channel number plays no part here and each step is one whole frame.
void DecodeMappedInts(const unsigned char* p, const MappedSamples& src, int n, std::int32_t* values) {
  const int size = src.recordSize;
  const std::int64_t frame = std::int64_t(src.channels) * size;
  if (src.isFloat) {
    for (int k = 0; k < n; ++k) values[k] = static_cast<std::int32_t>(BitsToFloat(LoadLe(p + k * frame, size)) * src.scale);
  } else if (size == 2 && src.channels == 2) {
    // The same result as the general two-byte branch below, with the stride of 4 known to the
    // compiler.
    for (int k = 0; k < n; ++k) values[k] = static_cast<std::int16_t>(p[4 * k] | (p[4 * k + 1] << 8));
  } else if (size == 2) {
    for (int k = 0; k < n; ++k) values[k] = static_cast<std::int16_t>(p[k * frame] | (p[k * frame + 1] << 8));
  } else {
    for (int k = 0; k < n; ++k) values[k] = DecodeIntSample(LoadLe(p + k * frame, size), size);
  }
}

bool NoiseViewData::GetMappedSamples(MappedSamples& out) const {
  const VirtualMemoryManage& store = m_data.m_store;
  if (!m_data.m_paged || !store.IsMapped()) return false;
  const int size = store.GetRecordSize();
  // Records over four bytes are left to ReadRaw, which handles up to 16. On false, out has not
  // been touched.
  if (size <= 0 || size > 4) return false;
  out.path = store.GetPath();
  out.headerOffset = store.GetHeaderOffset();
  out.dataEnd = store.GetDataEnd();
  out.channels = store.GetChannels();
  out.channel = store.GetChannel();
  out.recordSize = size;
  out.count = store.GetCount();
  out.isFloat = m_data.IsFloatSamples();
  out.scale = static_cast<float>(m_data.m_sampleScale);
  return true;
}

bool NoiseViewData::ReadRawBlock(std::int64_t first, int n, std::uint32_t* raw,
                                 unsigned char* valid, bool& allValid) {
  // The result is always true; failures are told through allValid and valid. The bulk paths below
  // return without filling valid, so a caller may look into it just when allValid came back false.
  // Where valid is 0 on the store's paths, raw may still hold a value from an earlier block.
  allValid = true;
  if (!m_data.m_paged) {
    const auto size = static_cast<std::int64_t>(m_data.m_samples.size());
    for (int k = 0; k < n; ++k) {
      const std::int64_t i = first + k;
      const bool ok = i >= 0 && i < size;
      raw[k] = ok ? static_cast<std::uint32_t>(m_data.m_samples[static_cast<std::size_t>(i)]) : 0;
      valid[k] = ok;
      allValid = allValid && ok;
    }
    return true;
  }
  VirtualMemoryManage& store = m_data.m_store;
  const int size = store.GetRecordSize();
  if (size <= 0 || size > 4) {
    for (int k = 0; k < n; ++k) {
      valid[k] = ReadRaw(first + k, raw[k]);
      allValid = allValid && valid[k];
    }
    return true;
  }
  const std::int64_t count = store.GetCount();
  // The bulk paths need the whole block inside the store. A block that hangs over either end goes
  // record by record at the bottom, so that its valid part is still used.
  const bool inRange = first >= 0 && first + n <= count;
  if (inRange && !store.IsMapped() && store.GetBlock() != nullptr) {
    const unsigned char* p = store.GetBlock() + first * size;
    if (size == 4) {
      // Copies the bytes as they lie, which equals LoadLe on a little-endian machine.
      std::memcpy(raw, p, static_cast<std::size_t>(n) * 4);
    } else {
      for (int k = 0; k < n; ++k) raw[k] = LoadLe(p + std::int64_t(k) * size, size);
    }
    return true;
  }
  if (inRange && store.IsMapped()) {
    const int channels = store.GetChannels();
    const std::int64_t frame = std::int64_t(channels) * size;
    const std::int64_t length = (std::int64_t(n) - 1) * frame + size;
    std::int64_t position = (store.GetChannel() - 1 + first * channels) * std::int64_t(size);
    // Kept so that the store's own read can be checked: it counts as complete when position has
    // moved on by the whole length. After a short read the loop at the end tries each record by
    // itself.
    const std::int64_t start = position;
    if (static_cast<std::int64_t>(m_byteBuffer.size()) < length) {
      m_byteBuffer.resize(static_cast<std::size_t>(length));
    }
    // The file's bytes are read directly (the store's window would be remapped for every
    // few pages); the store's own reading stands in when the file cannot be read.
    if (ReadStoreBytes(store.GetHeaderOffset() + position, length, m_byteBuffer.data()) ||
        (store.ReadBytes(m_byteBuffer.data(), length, position) && position - start == length)) {
      const unsigned char* p = m_byteBuffer.data();
      if (channels == 1 && size == 4) {
        std::memcpy(raw, p, static_cast<std::size_t>(n) * 4);
      } else if (channels == 1 && size == 2) {
        for (int k = 0; k < n; ++k) raw[k] = std::uint32_t(p[2 * k]) | std::uint32_t(p[2 * k + 1]) << 8;
      } else if (channels == 2 && size == 2) {
        for (int k = 0; k < n; ++k) raw[k] = std::uint32_t(p[4 * k]) | std::uint32_t(p[4 * k + 1]) << 8;
      } else {
        for (int k = 0; k < n; ++k) raw[k] = LoadLe(p + k * frame, size);
      }
      return true;
    }
  }
  // The last resort, for ranges partly outside the store and for bulk reads that failed: one bad
  // record then spoils just its own place.
  for (int k = 0; k < n; ++k) {
    valid[k] = ReadRaw(first + k, raw[k]);
    allValid = allValid && valid[k];
  }
  return true;
}

void NoiseViewData::ForEachIntBlock(
    std::int64_t first, std::int64_t count,
    const std::function<void(std::int64_t, const std::int32_t*, int, const unsigned char*)>& fn) {
  // Blocks go to fn in rising order, so 70000 samples arrive as 32768, 32768 and 4464. The
  // pointers given to fn lead into this object's buffers and hold until it returns. For the same
  // reason fn must not start another block read on this object, and two threads must not read
  // through one object at once.
  m_rawBuffer.resize(kBlock);
  m_validBuffer.resize(kBlock);
  // Kept with the copy like the raw buffers: a column build reads many short runs, and a block
  // made (and cleared) for each would cost more than the samples it holds.
  m_intBuffer.resize(kBlock);
  std::int32_t* const values = m_intBuffer.data();
  const bool isFloat = m_data.IsFloatSamples();
  const float scale = static_cast<float>(m_data.m_sampleScale);
  const int bytes = m_data.m_paged ? m_data.m_store.GetRecordSize() : 4;
  // A mapped file (the common recording): bytes straight to values in one pass, by the same
  // reading that a worker's reader of its own does.
  MappedSamples mapped;
  const bool direct = GetMappedSamples(mapped);
  for (std::int64_t done = 0; done < count;) {
    const int n = static_cast<int>(std::min<std::int64_t>(kBlock, count - done));
    const std::int64_t at = first + done;
    // A block that cannot be read this way, say because it reaches past the last sample, falls
    // through to ReadRawBlock; the next block tries the direct way again.
    if (direct && ReadMappedInts(m_reader, m_byteBuffer, mapped, at, n, values)) {
      fn(at, values, n, nullptr);
      done += n;
      continue;
    }
    bool allValid = true;
    ReadRawBlock(first + done, n, m_rawBuffer.data(), m_validBuffer.data(), allValid);
    const std::uint32_t* raw = m_rawBuffer.data();
    if (isFloat) {
      for (int k = 0; k < n; ++k) values[k] = static_cast<std::int32_t>(BitsToFloat(raw[k]) * scale);
    } else if (bytes == 2) {
      for (int k = 0; k < n; ++k) values[k] = static_cast<std::int16_t>(raw[k] & 0xFFFFu);
    } else {
      for (int k = 0; k < n; ++k) values[k] = DecodeIntSample(raw[k], bytes);
    }
    // A null pointer tells fn that all n values are valid, which lets it skip the check for each
    // value.
    fn(first + done, values, n, allValid ? nullptr : m_validBuffer.data());
    done += n;
  }
}

void NoiseViewData::ForEachFloatBlock(
    std::int64_t first, std::int64_t count,
    const std::function<void(std::int64_t, const float*, int, const unsigned char*)>& fn) {
  m_rawBuffer.resize(kBlock);
  m_validBuffer.resize(kBlock);
  for (std::int64_t done = 0; done < count;) {
    const int n = static_cast<int>(std::min<std::int64_t>(kBlock, count - done));
    bool allValid = true;
    ReadRawBlock(first + done, n, m_rawBuffer.data(), m_validBuffer.data(), allValid);
    // The raw words are handed on as floats, neither converted nor scaled, so this fits four-byte
    // records that hold float bits.
    fn(first + done, reinterpret_cast<const float*>(m_rawBuffer.data()), n,
       allValid ? nullptr : m_validBuffer.data());
    done += n;
  }
}

void NoiseViewData::UpdateExtents(float v) {
  if (static_cast<int>(v + 0.000001f) == m_data.InvalidValueMarker()) return;
  // The cast cuts toward zero, so one is added and one taken off to enclose the value on both
  // sides of zero: 63.7 gives 64 and 62, and -3.5 gives -2 and -4. The extents are widened here
  // and never narrowed.
  const int t = static_cast<int>(v);
  if (t + 1 > m_yMaxExtent) m_yMaxExtent = t + 1;
  if (t - 1 < m_yMinExtent) m_yMinExtent = t - 1;
}

// ---------------------------------------------------------------------------------------------
// Visible window and columns

bool NoiseViewData::GetVisibleSampleCount(const BandRect& band, int& count) const {
  const int w = PlotWidthOf(band);
  if (w <= 0) {
    count = 0;
    return true;
  }
  // The cuts are plot pixels hidden at the left and right. With 800 pixels, cuts of 200 each and
  // 10000 samples, 400 * 10000 / 800 = 5000 samples are visible.
  count = static_cast<int>((static_cast<float>(w) - m_cutLeft - m_cutRight) *
                           static_cast<float>(StoreCount()) / static_cast<float>(w));
  return true;
}

bool NoiseViewData::GetSelectionRange(int& first, int& last) const {
  const int n = m_data.m_sampleCount;
  float p = 0.0f;
  float v = 1.0f;
  // Without a plot width the window is the whole record. A width of 512 with cuts of 128 on both
  // sides gives p = 0.25 and v = 0.5, which for 1000 samples is 250 to 750.
  if (m_plotWidth != 0) {
    const float pw = static_cast<float>(m_plotWidth);
    p = m_cutLeft / pw;
    v = (pw - m_cutLeft - m_cutRight) / pw;
  }
  const float fn = static_cast<float>(n);
  first = static_cast<int>(fn * p);
  last = static_cast<int>(fn * (p + v));
  if (m_selStart != m_selEnd) {
    // The selection's ends are fractions of the visible window, not of the record. In a window of
    // 250 to 750, k is 501, and fractions 0.25 and 0.5 give 250 + 125 = 375 and 250 + 250 = 500.
    const int k = last - first + 1;
    const int base = first;
    first = base + static_cast<int>(static_cast<float>(k) * m_selStart);
    last = base + static_cast<int>(static_cast<float>(k) * m_selEnd);
  }
  // The last index is included: it never passes the last sample.
  if (last > n - 1) last = n - 1;
  // Runs after last has been limited, so a first beyond the data follows it back to the last
  // sample. With no samples last is -1, and callers get an empty range.
  if (first > last && n > 0) first = last;
  if (first < 0) first = 0;
  return true;
}

namespace {

// Fills columns from blocks: `bounds` holds W + 1 sample positions (column k owns
// bounds[k]..bounds[k+1]-1), `thin` marks columns that read only every 11th sample.
// onValue sees every value read one by one, onRun a run of values with its extremes.
template <typename T, typename ReadOne, typename ForBlocks, typename OnValue, typename OnRun>
void ReduceColumns(const std::vector<std::int64_t>& bounds, int w, ColumnSet<T>& set,
                   ReadOne readOne, ForBlocks forBlocks, OnValue onValue, OnRun onRun) {
  // Tells a column's first value from later ones. Compared with the zeros a column starts with,
  // levels of 40 to 50 would get a minimum of 0.
  std::vector<char> started(static_cast<std::size_t>(w), 0);
  auto put = [&](int k, T v) {
    onValue(v);
    if (!started[k]) {
      started[k] = 1;
      set.maxima[k] = v;
      set.minima[k] = v;
    } else {
      if (v > set.maxima[k]) set.maxima[k] = v;
      if (v < set.minima[k]) set.minima[k] = v;
    }
  };
  int k = 0;
  while (k < w) {
    const std::int64_t c = bounds[k + 1] - bounds[k];
    if (c >= NoiseViewData::kThinColumnSamples) {
      // Each thin column starts at its own first sample, so the samples picked do not depend on
      // its neighbours. A sample that cannot be read is passed over.
      for (std::int64_t i = bounds[k]; i < bounds[k + 1]; i += 11) {
        T v;
        if (readOne(i, v)) put(k, v);
      }
      ++k;
      continue;
    }
    // A run of columns that read every sample: one bulk pass.
    int e = k;
    while (e < w && bounds[e + 1] - bounds[e] < NoiseViewData::kThinColumnSamples) ++e;
    // Neighbouring columns share a bound, so columns k to e - 1 form one unbroken range that can
    // be read in blocks and split up again below.
    const std::int64_t from = bounds[k];
    const std::int64_t to = bounds[e];
    int col = k;
    forBlocks(from, to - from, [&](std::int64_t at, const T* values, int n, const unsigned char* valid) {
      int j = 0;
      while (j < n) {
        const std::int64_t i = at + j;
        while (col < e && i >= bounds[col + 1]) ++col;
        // Where the current column ends within this block. For a block at 32768 and a column
        // ending before 33000, that is 232. A column that goes on past the block is cut at n, and
        // the next block's part is merged into the same extremes through started.
        const int runEnd = static_cast<int>(std::min<std::int64_t>(n, bounds[col + 1] - at));
        if (valid == nullptr && runEnd > j) {
          // Starts from what an earlier block left for this column, if anything, so the run's
          // extremes can only widen it.
          T hi = started[col] ? set.maxima[col] : values[j];
          T lo = started[col] ? set.minima[col] : values[j];
          T runHi;
          T runLo;
          RunMinMax(values + j, runEnd - j, runHi, runLo);
          onRun(values + j, runEnd - j, runHi, runLo);
          started[col] = 1;
          set.maxima[col] = runHi > hi ? runHi : hi;
          set.minima[col] = runLo < lo ? runLo : lo;
        } else {
          for (int q = j; q < runEnd; ++q) {
            if (valid == nullptr || valid[q]) put(col, values[q]);
          }
        }
        // j has to move forward on each pass, or the loop would never end.
        j = runEnd > j ? runEnd : n;
      }
    });
    k = e;
  }
}

}  // namespace

// The number of samples in view and the index of the first, from the pixels cut off.
// BuildColumnData and ColumnReads both start from it, so the estimated cost belongs to the same
// window that is built.
void NoiseViewData::ColumnWindow(int w, float& visible, std::int64_t& first) const {
  const std::int64_t n = StoreCount();
  const float fw = static_cast<float>(w);
  visible = (fw - m_cutLeft - m_cutRight) * static_cast<float>(n) / fw;
  first = static_cast<std::int64_t>(static_cast<float>(n) * m_cutLeft / fw);
}

bool NoiseViewData::BuildColumnData(const BandRect& band, int kind) {
  m_coarseColumns = false;
  const int w = PlotWidthOf(band);
  m_intColumns.Reset(w);
  m_floatColumns.Reset(w);
  if (w <= 0) return true;
  const std::int64_t n = StoreCount();
  const float fw = static_cast<float>(w);
  float v = 0.0f;
  std::int64_t f = 0;
  ColumnWindow(w, v, f);
  // A very deep zoom still works on 10 samples, or on all of them if the record is shorter.
  if (v < 10.0f) v = static_cast<float>(std::min<std::int64_t>(n, 10));
  const bool ieee = m_data.IsFloatSamples();
  // Float recordings are drawn from integer columns whatever kind asks for, because RawToInt
  // brings them to the sample scale.
  const bool intKind = kind == 0 || ieee;

  // With at least one sample per column, each column gets a maximum and a minimum. With fewer, the
  // branch after this one stores the samples as single points, in maxima alone.
  if (v >= fw) {
    std::vector<std::int64_t> bounds(static_cast<std::size_t>(w) + 1);
    for (int k = 0; k <= w; ++k) {
      // Computed anew from k rather than by adding up a width, so rounding does not pile up. For f
      // = 100, v = 10 and w = 4 the bounds are 100, 102, 105, 107 and 110: columns of 2, 3, 2 and
      // 3 samples without a gap.
      bounds[k] = f + static_cast<std::int64_t>(v * static_cast<float>(k) / fw);
    }
    if (intKind) {
      m_intColumns.count = w;
      ReduceColumns<std::int32_t>(
          bounds, w, m_intColumns,
          [this](std::int64_t i, std::int32_t& out) { return ReadInt(i, out); },
          [this](std::int64_t a, std::int64_t c, auto&& fn) { ForEachIntBlock(a, c, fn); },
          [](std::int32_t) {}, [](const std::int32_t*, int, std::int32_t, std::int32_t) {});
    } else if (!BuildFloatColumnsFromRuns(bounds, w)) {
      // Reached when the cached runs cannot serve. BuildFloatColumnsFromRuns changes neither
      // columns nor extents before it returns false, so this pass starts from the same state.
      m_floatColumns.count = w;
      const int marker = m_data.InvalidValueMarker();
      // Starting from the present extents means a build can widen them but not narrow them. They
      // are written back once, after the last column.
      int hi = m_yMaxExtent;
      int lo = m_yMinExtent;
      auto extend = [&](float x) {
        if (static_cast<int>(x + 0.000001f) == marker) return;
        const int t = static_cast<int>(x);
        if (t + 1 > hi) hi = t + 1;
        if (t - 1 < lo) lo = t - 1;
      };
      ReduceColumns<float>(
          bounds, w, m_floatColumns,
          [this](std::int64_t i, float& out) { return ReadFloat(i, out); },
          [this](std::int64_t a, std::int64_t c, auto&& fn) { ForEachFloatBlock(a, c, fn); },
          extend,
          [&](const float* values, int count, float runHi, float runLo) {
            // Only the extremes can widen the extents, unless one of them is the marker.
            if (static_cast<int>(runHi + 0.000001f) != marker && static_cast<int>(runLo + 0.000001f) != marker) {
              extend(runHi);
              extend(runLo);
            } else {
              for (int q = 0; q < count; ++q) extend(values[q]);
            }
          });
      m_yMaxExtent = hi;
      m_yMinExtent = lo;
    }
    return true;
  }

  // Points 0..m: the visible samples and the one after them, which the curve reaches at the
  // plot's right edge. When the window ends at the last sample, that point repeats the last
  // sample's value, so the curve ends level instead of dropping to the bottom.
  const int m = static_cast<int>(v);
  // Point 0 is never taken as beyond the data, because the branches below copy from the point
  // before, i - 1.
  const auto beyondData = [&](int i) { return i > 0 && f + i >= n; };
  if (kind == 0 && !ieee) {
    m_intColumns.count = m;
    for (int i = 0; i <= m; ++i) {
      std::int32_t x = 0;
      if (beyondData(i)) x = m_intColumns.maxima[i - 1];
      else if (!ReadInt(f + i, x)) x = 0;
      m_intColumns.maxima[i] = x;
    }
  } else {
    m_floatColumns.count = m;
    // Float recordings fill both sets: the raw float for one, the scaled integer for the other.
    if (ieee) m_intColumns.count = m;
    for (int i = 0; i <= m; ++i) {
      if (beyondData(i)) {
        m_floatColumns.maxima[i] = m_floatColumns.maxima[i - 1];
        if (ieee) m_intColumns.maxima[i] = m_intColumns.maxima[i - 1];
        continue;
      }
      std::uint32_t raw = 0;
      // A point that cannot be read keeps the value the columns were reset to.
      if (!ReadRaw(f + i, raw)) continue;
      const float x = BitsToFloat(raw);
      m_floatColumns.maxima[i] = x;
      if (ieee) {
        m_intColumns.maxima[i] = RawToInt(raw);
      } else {
        UpdateExtents(x);
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Level runs

const unsigned char* NoiseViewData::LevelRecords(std::int64_t& count) const {
  const VirtualMemoryManage& store = m_data.m_store;
  // The run cache reads floats straight from memory, so it needs an unmapped store with four-byte
  // records. In other cases the result is null and count is not set.
  if (!m_data.m_paged || store.IsMapped() || store.GetRecordSize() != 4 || store.GetBlock() == nullptr) return nullptr;
  count = store.GetCount();
  return store.GetBlock();
}

// Takes the first index that may have changed and keeps the runs that end before it: a change
// inside run 3 leaves runs 0 to 2. Everything behind counts as changed too, which also covers
// removals that move later records forward.
void NoiseViewData::SamplesChanged(std::int64_t first) {
  const std::int64_t run = first <= 0 ? 0 : first / kLevelRunSamples;
  if (run < m_runsValid) m_runsValid = run;
  // A bad run at or behind the change is forgotten, since UpdateLevelRuns will look at it again;
  // one before the change still stands.
  if (m_firstBadRun >= m_runsValid) m_firstBadRun = -1;
}

namespace {

// A NaN or a negative zero among values[0..n-1]: extremes that depend on the order of reading.
bool HasOrderDependentLevel(const float* values, std::int64_t n) {
  // A value unequal to itself is a NaN. Comparisons cannot tell -0 from 0 and are false for a NaN,
  // so extremes put together from runs could differ from those of a straight read. Zero values
  // give false, which suits an empty remainder.
  unsigned bad = 0;
  for (std::int64_t q = 0; q < n; ++q) {
    std::uint32_t bits;
    std::memcpy(&bits, values + q, sizeof bits);
    bad |= static_cast<unsigned>(values[q] != values[q]) | static_cast<unsigned>(bits == 0x80000000u);
  }
  return bad != 0;
}

// The extents' part of values[0..n-1] (n > 0) with extremes hi, lo: the largest trunc + 1 and
// smallest trunc - 1 of the values that are not the invalid marker, widening hi and lo.
void WidenByLevels(const float* values, std::int64_t n, float runHi, float runLo, int marker, int& hi, int& lo) {
  auto extend = [&](float x) {
    if (static_cast<int>(x + 0.000001f) == marker) return;
    const int t = static_cast<int>(x);
    if (t + 1 > hi) hi = t + 1;
    if (t - 1 < lo) lo = t - 1;
  };
  // Only the extremes can widen the extents, unless one of them is the marker.
  if (static_cast<int>(runHi + 0.000001f) != marker && static_cast<int>(runLo + 0.000001f) != marker) {
    extend(runHi);
    extend(runLo);
  } else {
    // With the marker at one end, the next real level is not known and has to be searched for. For
    // marker 0 and levels 0, 42.3 and 55.1, the lowest is skipped and the scan gives 56 and 41.
    for (std::int64_t q = 0; q < n; ++q) extend(values[q]);
  }
}

// The largest / smallest of values[0..n-1] (n > 0), in eight independent lanes.
template <typename T>
T LaneMax(const T* v, int n) {
  T hi;
  T lo;
  RunMinMax(v, n, hi, lo);
  return hi;
}

// n must be at least 1, since v[0] is read unchecked. For n = 20, the eight lanes cover values 0
// to 15, are merged into one, and the last four are compared singly.
template <typename T>
T LaneMin(const T* v, int n) {
  if (n < 16) {
    T lo = v[0];
    for (int q = 1; q < n; ++q) lo = v[q] < lo ? v[q] : lo;
    return lo;
  }
  T ls[8];
  for (int k = 0; k < 8; ++k) ls[k] = v[k];
  int q = 8;
  for (; q + 8 <= n; q += 8)
    for (int k = 0; k < 8; ++k) ls[k] = v[q + k] < ls[k] ? v[q + k] : ls[k];
  T lo = ls[0];
  for (int k = 1; k < 8; ++k) lo = ls[k] < lo ? ls[k] : lo;
  for (; q < n; ++q) lo = v[q] < lo ? v[q] : lo;
  return lo;
}

}  // namespace

// Brings the cached extremes of the whole runs up to date, computing just those from m_runsValid
// on. False means that some level's order of reading matters, in a run or in the remainder, and
// the cache must not be used for columns.
bool NoiseViewData::UpdateLevelRuns(const unsigned char* records, std::int64_t count) {
  constexpr std::int64_t kRun = kLevelRunSamples;
  const int marker = m_data.InvalidValueMarker();
  // The cache belongs to one block of memory and one marker, because the stored extents leave
  // marker values out. Another address or marker starts it from nothing.
  if (records != m_runRecords || marker != m_runMarker) {
    m_runsValid = 0;
    m_firstBadRun = -1;
    m_runRecords = records;
    m_runMarker = marker;
  }
  const std::int64_t runs = count / kRun;
  // The store has become shorter: runs that no longer fit in whole are given up, along with a bad
  // run among them.
  if (m_runsValid > runs) SamplesChanged(runs * kRun);
  const float* levels = reinterpret_cast<const float*>(records);
  // The four arrays grow together and are never cut, so entries from m_runsValid on may be stale.
  if (static_cast<std::int64_t>(m_runHi.size()) < runs) {
    const auto n = static_cast<std::size_t>(runs);
    m_runHi.resize(n);
    m_runLo.resize(n);
    m_runExtentHi.resize(n);
    m_runExtentLo.resize(n);
  }
  for (std::int64_t r = m_runsValid; r < runs; ++r) {
    const float* v = levels + r * kRun;
    float hi;
    float lo;
    RunMinMax(v, static_cast<int>(kRun), hi, lo);
    // The first bad run is enough to remember: while it stands, the whole cache is refused.
    if (m_firstBadRun < 0 && HasOrderDependentLevel(v, kRun)) m_firstBadRun = r;
    // The limits are set the wrong way round on purpose: a run made of markers alone leaves them
    // so, and later max and min with them change nothing.
    int extentHi = std::numeric_limits<int>::min();
    int extentLo = std::numeric_limits<int>::max();
    WidenByLevels(v, kRun, hi, lo, marker, extentHi, extentLo);
    m_runHi[r] = hi;
    m_runLo[r] = lo;
    m_runExtentHi[r] = extentHi;
    m_runExtentLo[r] = extentLo;
  }
  m_runsValid = runs;
  // The samples behind the last whole run are not cached, so they are checked on each call.
  return m_firstBadRun < 0 && !HasOrderDependentLevel(levels + runs * kRun, count - runs * kRun);
}

bool NoiseViewData::BuildFloatColumnsFromRuns(const std::vector<std::int64_t>& bounds, int w) {
  constexpr std::int64_t kRun = kLevelRunSamples;
  // Checked for all columns before anything is written, so that BuildColumnData can fall back to
  // reading samples. Small columns hold too few whole runs, and thin ones must show every 11th
  // sample instead of true extremes.
  for (int k = 0; k < w; ++k) {
    const std::int64_t c = bounds[k + 1] - bounds[k];
    if (c < kLevelRunColumnSamples || c >= kThinColumnSamples) return false;
  }
  std::int64_t count = 0;
  const unsigned char* records = LevelRecords(count);
  if (records == nullptr || !UpdateLevelRuns(records, count)) return false;
  const float* levels = reinterpret_cast<const float*>(records);
  const int marker = m_data.InvalidValueMarker();
  int extentHi = m_yMaxExtent;
  int extentLo = m_yMinExtent;
  m_floatColumns.count = w;
  // The levels read one by one lie around the columns' edges, a column's width apart: the
  // edge a few columns on is fetched ahead while this column is reduced.
  constexpr int kAhead = 4;
  constexpr int kLine = 64 / sizeof(float);
  for (int k = 0; k < w; ++k) {
    if (k + kAhead <= w) {
      // Rounded down to the start of the run that holds the edge; the check below keeps the
      // prefetch inside the store.
      const std::int64_t edge = bounds[k + kAhead] / kRun * kRun;
      if (edge >= 0 && edge + kRun <= count)
        for (std::int64_t q = 0; q < kRun; q += kLine) __builtin_prefetch(levels + edge + q);
    }
    // Samples outside the store are not read, as by the sample readers.
    const std::int64_t a = std::max<std::int64_t>(bounds[k], 0);
    const std::int64_t b = std::min<std::int64_t>(bounds[k + 1], count);
    if (a >= b) continue;  // the column keeps its zeros
    bool started = false;
    float hi = 0.0f;
    float lo = 0.0f;
    // Merges a stretch's extremes into the column. The first stretch replaces the zeros, which
    // would otherwise count as levels.
    auto take = [&](float runHi, float runLo) {
      if (!started) {
        started = true;
        hi = runHi;
        lo = runLo;
      } else {
        hi = runHi > hi ? runHi : hi;
        lo = runLo < lo ? runLo : lo;
      }
    };
    auto scan = [&](std::int64_t from, std::int64_t to) {
      if (from >= to) return;
      float runHi;
      float runLo;
      RunMinMax(levels + from, static_cast<int>(to - from), runHi, runLo);
      WidenByLevels(levels + from, to - from, runHi, runLo, marker, extentHi, extentLo);
      take(runHi, runLo);
    };
    // The first run that starts at or after a, and the run that b falls into. If a run held 100
    // samples, a = 250 and b = 620 would give runs 3 to 5 from the cache, with 250..299 and
    // 600..619 scanned.
    const std::int64_t firstRun = (a + kRun - 1) / kRun;
    const std::int64_t endRun = b / kRun;
    // No whole run fits between the edges, so the samples are read directly.
    if (firstRun >= endRun) {
      scan(a, b);
    } else {
      scan(a, firstRun * kRun);
      const int runs = static_cast<int>(endRun - firstRun);
      take(LaneMax(m_runHi.data() + firstRun, runs), LaneMin(m_runLo.data() + firstRun, runs));
      // The runs' extents were found without the marker values, so they can be merged as they are,
      // just like those that scan adds.
      extentHi = std::max(extentHi, LaneMax(m_runExtentHi.data() + firstRun, runs));
      extentLo = std::min(extentLo, LaneMin(m_runExtentLo.data() + firstRun, runs));
      scan(endRun * kRun, b);
    }
    m_floatColumns.maxima[k] = hi;
    m_floatColumns.minima[k] = lo;
  }
  m_yMaxExtent = extentHi;
  m_yMinExtent = extentLo;
  return true;
}

// Estimates how many values a build would read, without building, so that BuildColumnDataOf can
// weigh the work. It follows the same choices as BuildColumnData: single points, every 11th
// sample, cached runs or all samples.
std::int64_t NoiseViewData::ColumnReads(const BandRect& band, int kind) const {
  const int w = PlotWidthOf(band);
  if (w <= 0) return 0;
  float v = 0.0f;
  std::int64_t f = 0;
  ColumnWindow(w, v, f);
  const float fw = static_cast<float>(w);
  if (v < fw) return w;
  const float perColumn = v / fw;
  if (perColumn >= static_cast<float>(kThinColumnSamples)) return static_cast<std::int64_t>(v / 11.0f);
  std::int64_t count = 0;
  const unsigned char* records = LevelRecords(count);
  // Asks whether the cache is up to date already. If it is not, the build has to read all visible
  // samples first, and the full count below is the right estimate.
  const bool runsReady = records != nullptr && records == m_runRecords && m_runsValid == count / kLevelRunSamples &&
                         m_firstBadRun < 0 && m_runMarker == m_data.InvalidValueMarker();
  // The one added covers rounding of the bounds, which can leave a column a sample short of the
  // average. With cached runs a column reads just its two ragged ends, on average half a run each,
  // so one run per column is counted.
  if (kind == 1 && !m_data.IsFloatSamples() && runsReady &&
      perColumn >= static_cast<float>(kLevelRunColumnSamples + 1))
    return std::int64_t(w) * kLevelRunSamples;
  return static_cast<std::int64_t>(v);
}

void NoiseViewData::BuildColumnDataOf(tarvex::sync::SideBySidePool& pool, const std::vector<NoiseViewData*>& views,
                                      const BandRect& band, int kind) {
  // Waking the pool's threads costs more than a few hundred thousand reads (more still on a
  // busy machine): small builds run one after the other here.
  std::int64_t reads = 0;
  for (const NoiseViewData* v : views)
    if (v != nullptr) reads += v->ColumnReads(band, kind);
  if (reads < kSideBySideReads) {
    std::vector<NoiseViewData*> done;
    for (NoiseViewData* v : views) {
      // A view listed twice is built once, as in ForEachSideBySide.
      if (v == nullptr || std::find(done.begin(), done.end(), v) != done.end()) continue;
      v->BuildColumnData(band, kind);
      done.push_back(v);
    }
    return;
  }
  ForEachSideBySide(pool, views, [&band, kind](NoiseViewData& v) { v.BuildColumnData(band, kind); });
}

void NoiseViewData::ForEachSideBySide(tarvex::sync::SideBySidePool& pool, const std::vector<NoiseViewData*>& views,
                                      const std::function<void(NoiseViewData&)>& build) {
  // Each view goes in once: a build uses the view's own buffers, columns and run cache, which two
  // threads must not share. The build function itself may run on several threads at the same time,
  // so whatever it captures has to allow that.
  std::vector<NoiseViewData*> work;
  for (NoiseViewData* v : views)
    if (v != nullptr && std::find(work.begin(), work.end(), v) == work.end()) work.push_back(v);
  if (work.empty()) return;
  // A single view gains nothing from the pool and is built on the calling thread.
  if (work.size() == 1) {
    build(*work[0]);
    return;
  }
  pool.Run(work.size(), [&](std::size_t k) { build(*work[k]); });
}

// ---------------------------------------------------------------------------------------------
// Copy and replay

void NoiseViewData::TakeChannel(NoiseDataCore channel) {
  // The cache has to go even if the new channel's block should lie at the old address, which
  // UpdateLevelRuns could not notice.
  SamplesChanged(0);
  m_data = std::move(channel);
  // Comes after the move, because it reads the new channel's start time, offset and sample rate.
  ResetRowPieces(0);
}

// Takes over what describes the channel, including m_paged, but not the samples, the store or the
// sample count. Those follow in SetData, which picks the way by m_paged.
void NoiseViewData::CopyHeaderFrom(const NoiseDataCore& s) {
  m_data.m_quantityName = s.m_quantityName;
  m_data.m_columnName = s.m_columnName;
  m_data.m_thirdName = s.m_thirdName;
  m_data.m_unit = s.m_unit;
  m_data.m_formatTag = s.m_formatTag;
  m_data.m_modeWord = s.m_modeWord;
  m_data.m_paged = s.m_paged;
  m_data.m_bytesPerSample = s.m_bytesPerSample;
  m_data.m_sampleFormat = s.m_sampleFormat;
  m_data.m_sampleScale = s.m_sampleScale;
  m_data.m_sensitivityInt = s.m_sensitivityInt;
  m_data.m_rawSensitivity = s.m_rawSensitivity;
  m_data.m_tailWord = s.m_tailWord;
  m_data.m_sensitivity = s.m_sensitivity;
  m_data.m_modify = s.m_modify;
  m_data.m_startTime = s.m_startTime;
  m_data.m_endTime = s.m_endTime;
  m_data.m_offset = s.m_offset;
  m_data.m_interval = s.m_interval;
  m_data.m_duration = s.m_duration;
  m_data.m_sampleRate = s.m_sampleRate;
  m_data.m_recordedPieces = s.m_recordedPieces;
}

void NoiseViewData::SetCounts(std::int64_t n) {
  // Whether the store grows or shrinks, the records up to the smaller count stay as they were, and
  // so do their runs.
  SamplesChanged(std::min<std::int64_t>(n, StoreCount()));
  if (m_data.m_paged) {
    m_data.m_store.SetCount(n);
  } else {
    m_data.m_samples.resize(static_cast<std::size_t>(n));
  }
  m_data.m_sampleCount = static_cast<int>(n);
}

// Closes the gap left by first..last, both included, and takes the same rows out of the row
// pieces. In a vector or a memory store the count stays as it was, so the caller has to lower it
// afterwards, by SetCounts for instance. A range that is refused must leave the row pieces alone
// too, which is why the checks come before RemoveRowPieces.
void NoiseViewData::RemoveRecords(std::int64_t first, std::int64_t last) {
  if (first < 0 || last < first) return;
  SamplesChanged(first);
  if (!m_data.m_paged) {
    auto& s = m_data.m_samples;
    if (last >= static_cast<std::int64_t>(s.size())) return;
    RemoveRowPieces(first, last);
    s.erase(s.begin() + first, s.begin() + last + 1);
    s.resize(s.size() + static_cast<std::size_t>(last - first + 1));  // the caller lowers the count
    return;
  }
  VirtualMemoryManage& store = m_data.m_store;
  if (store.IsMapped()) {
    RemoveRowPieces(first, last);
    store.RemoveRange(first, last);
    return;
  }
  // A memory store moves the records behind the range forward itself.
  const std::int64_t count = store.GetCount();
  if (store.GetBlock() == nullptr || last >= count) return;
  RemoveRowPieces(first, last);
  const int size = store.GetRecordSize();
  unsigned char* block = store.GetBlock();
  // The two stretches may overlap, hence memmove. Removing 3..5 of 10 records moves the four from
  // 6 on to 3; places 7 to 9 keep old records until the count is lowered.
  std::memmove(block + first * size, block + (last + 1) * size,
               static_cast<std::size_t>((count - last - 1) * size));
}

// Replaces this view's samples with the source's and then replays the source's edit log on them.
// The source is not changed by the replay. False means that no copy could be made; the header has
// been taken over by then, but the view counts as empty.
bool NoiseViewData::SetData(NoiseData& source) {
  SamplesChanged(0);
  // Must come before CopyHeaderFrom, which overwrites m_paged: the old flag tells whether there is
  // a store to release.
  if (m_data.m_sampleCount != 0 && m_data.m_paged) m_data.m_store.Release();
  m_data.m_samples.clear();
  CopyHeaderFrom(source);
  // Done before the replay, so that row times rest on the recorded start and offset and not on
  // what the edits make of them.
  ResetRowPieces(0);
  m_waveOffsetMs = source.WaveOffsetMs();
  const int count = source.m_sampleCount;
  if (!source.m_paged) {
    // Copies no more than the source really holds and treats a negative count as 0. The resize
    // after it fills up with zeros if the vector was shorter than the count.
    m_data.m_samples.assign(source.m_samples.begin(),
                            source.m_samples.begin() +
                                std::min<std::size_t>(source.m_samples.size(),
                                                      static_cast<std::size_t>(std::max(count, 0))));
    m_data.m_samples.resize(static_cast<std::size_t>(std::max(count, 0)));
  } else if (!source.m_store.IsMapped()) {
    // The channel's records are shared, not copied: pages are copied only where the copy's
    // edits (or later changes of the channel) write.
    if (!m_data.m_store.ShareRecordsOf(source.m_store, count, source.m_sampleRate)) {
      // With a count of 0 the destructor and ReleaseSamples leave the store alone.
      m_data.m_sampleCount = 0;
      return false;
    }
  } else {
    const int size = source.m_store.GetRecordSize();
    const int r = m_channelNo == 2
                      ? m_data.m_store.OpenWorkingCopy(0, count, size, source.m_sampleRate, source.m_store)
                      : m_data.m_store.CreateWorkingCopy(0, count, size, source.m_sampleRate, source.m_store);
    if (r != VirtualMemoryManage::kOk) {
      m_data.m_sampleCount = 0;
      return false;
    }
  }
  // Set before the replay, because DeleteLogRange checks its range against this count.
  m_data.m_sampleCount = count;

  const bool isLog = m_data.LogFlag() != 0;
  const auto& log = source.EditLog();
  // The index behind the last entry that follows r directly with the same group number. Such
  // entries are one edit made of several ranges.
  auto groupEnd = [&log](std::size_t r) {
    std::size_t e = r;
    while (e < log.size() && log[e].m_group == log[r].m_group) ++e;
    return e;
  };
  // Entries are replayed in order, as each one's positions refer to the rows left by those before
  // it.
  for (std::size_t r = 0; r < log.size();) {
    const Data_Operate op = log[r];
    switch (op.m_kind) {
      case 1:
        if (isLog) {
          DeleteLogRange(op.m_start, op.m_end);
        } else {
          const std::int64_t n = StoreCount();
          // A start and end of both 0 mean that the entry has no range. Its shift is still added
          // to the offset below.
          if (!(op.m_start == 0 && op.m_end == 0) && op.m_start >= 0 && op.m_start < n &&
              op.m_end >= op.m_start && op.m_end < n) {
            RemoveRecords(op.m_start, op.m_end);
            // RemoveRecords leaves the lowering of the count to its caller: 100 records less
            // 10..19 leave 100 - 10 = 90.
            SetCounts(n - (op.m_end - op.m_start + 1));
          }
          m_data.m_offset += op.m_shift;
        }
        ++r;
        break;
      case 0:
        for (std::int64_t i = op.m_start; i <= op.m_end; ++i) WriteFloat(i, op.m_value);
        ++r;
        break;
      case 2: {
        const std::size_t e = groupEnd(r);
        ViewEventList events;
        for (std::size_t q = r; q < e; ++q) {
          events.Add(log[q].m_start, log[q].m_end, true);
        }
        // Called once for the whole group: range by range, each call would overwrite the ranges of
        // the others. The value comes from the group's last entry.
        SetValueOutsideEvents(events, log[e - 1].m_value);
        r = e;
        break;
      }
      case 3:
        if (isLog) {
          const std::size_t e = groupEnd(r);
          ViewEventList events;
          for (std::size_t q = r; q < e; ++q) {
            events.Add(log[q].m_start, log[q].m_end, true);
          }
          KeepEventRanges(events);
          r = e;
        } else {
          // This path gets the log itself, since the ranges must be taken from the back and the
          // entries' shifts are needed too.
          KeepRangesOfGroup(source, op.m_group);
          std::size_t e = r;
          while (e < log.size() && log[e].m_group == op.m_group) ++e;
          r = e;
        }
        break;
      default:
        // An entry of unknown kind is passed over; r has to move on or the loop would not end.
        ++r;
        break;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Edit operations

bool NoiseViewData::SetRangeValue(int first, int last, float value) {
  const int n = m_data.m_sampleCount;
  // Both ends are included and must lie inside the data. If last is before first, nothing is
  // written and the result is still true.
  if (first < 0 || first >= n || last < 0 || last >= n) return false;
  for (int i = first; i <= last; ++i) WriteFloat(i, value);
  return true;
}

bool NoiseViewData::DeleteRange(int first, int last) {
  const int n = m_data.m_sampleCount;
  if (first < 0 || first >= n || last < 0 || last >= n || last < first) return false;
  // Taken before the removal, so the new count is worked out from the old one whatever
  // RemoveRecords does to the store's own.
  const std::int64_t store = StoreCount();
  RemoveRecords(first, last);
  m_data.m_sampleCount = n - (last - first + 1);
  if (m_data.m_paged) {
    m_data.m_store.SetCount(store - (last - first + 1));
  } else {
    m_data.m_samples.resize(static_cast<std::size_t>(m_data.m_sampleCount));
  }
  return true;
}

void NoiseViewData::UpdateLogDuration() {
  // The duration is in whole seconds, and the 0.4 rounds part seconds of 0.6 and over up: 21
  // samples at 0.5 s, 10.5 s, give 10, while 43 at 0.25 s, 10.75 s, give 11.
  m_data.m_duration = static_cast<std::int64_t>(
      static_cast<double>(m_data.m_sampleCount) * m_data.m_interval + 0.4);
  m_data.m_endTime = m_data.m_startTime + m_data.m_duration;
}

namespace {

// Grows a store to hold at least n records; a memory store is re-allocated and copied.
bool EnsureRecords(NoiseDataCore& d, std::int64_t n) {
  if (!d.m_paged) {
    // In a vector this raises the number of samples at once, with zeros. The store path below
    // raises the capacity and keeps the count.
    if (static_cast<std::int64_t>(d.m_samples.size()) < n) d.m_samples.resize(static_cast<std::size_t>(n));
    return true;
  }
  VirtualMemoryManage& s = d.m_store;
  if (n <= s.GetAllocatedCount()) return true;
  if (s.IsMapped()) return false;
  VirtualMemoryManage bigger;
  if (!bigger.Allocate(n, s.GetRecordSize(), s.GetTag())) return false;
  const std::int64_t keep = s.GetCount();
  if (keep > 0 && s.GetBlock() != nullptr) {
    // Just the counted records are copied; the places behind them are for the caller to write
    // before use.
    std::memcpy(bigger.GetBlock(), s.GetBlock(), static_cast<std::size_t>(keep * s.GetRecordSize()));
  }
  bigger.SetCount(keep);
  // The records now lie at another address, which makes UpdateLevelRuns start over. Pointers taken
  // from the old block are no longer good.
  s = std::move(bigger);
  return true;
}

}  // namespace

bool NoiseViewData::DeleteLogRange(int first, int last) {
  const int n = m_data.m_sampleCount;
  if (first < 0 || first >= n || last < 0 || last >= n || last < first) return false;
  const std::int64_t before = StoreCount();
  RemoveRecords(first, last);
  const std::int64_t s = before - (last - first + 1);
  SetCounts(s);

  // Whole seconds are kept: a trailing part second of zeros is cut, any other is padded with
  // zeros. The sums are made in double with a small tolerance so that sample counts that are
  // whole numbers of samples (13 samples at 0.05 s) are not lost to float rounding.
  const double interval = m_data.m_interval;
  if (interval > 0.0) {
    double d = static_cast<double>(s) * interval;
    const double nearest = std::round(d);
    // Twenty samples at 0.05 s come to slightly more than 1 s, because the interval is a float,
    // and would otherwise be rounded up to 2 s.
    if (std::fabs(d - nearest) < interval * 1e-3) d = nearest;
    // The samples missing to the next whole second, and in rest those past the last one. For 45
    // samples at 0.05 s, 2.25 s, pad is 15 and rest is 5. The 1e-3 keeps a quotient such as
    // 14.9999 from being cut to 14.
    const int pad = static_cast<int>((std::ceil(d) - d) / interval + 1e-3);
    const int rest = static_cast<int>((d - std::floor(d)) / interval + 1e-3);
    if (rest > 0 && rest <= s) {
      bool allZero = true;
      for (std::int64_t i = s - rest; i < s && allZero; ++i) {
        float v = 0.0f;
        // A sample that cannot be read counts as zero here.
        if (ReadFloat(i, v) && std::fabs(v) > 0.000001f) allZero = false;
      }
      if (allZero) {
        SetCounts(s - rest);
      } else if (pad > 0 && EnsureRecords(m_data, s + pad)) {
        // The zeros that fill the last second go on from the last row kept.
        std::vector<RowPiece> out;
        // Cut to the rows kept, because a deletion at the end leaves a piece for rows behind it.
        // After 40..99 of 100 rows are deleted, row 40 would be traced to recorded row 100; the
        // padding should go on at 40. The piece is added just where it does not simply continue
        // the last one.
        AppendRowPieces(m_rowPieces, 0, s - 1, 0, out);
        const RowPiece next{s, RecordedRow(s - 1) + 1};
        if (out.empty() || out.back().recorded + (next.shown - out.back().shown) != next.recorded) out.push_back(next);
        m_rowPieces = std::move(out);
        SetCounts(s + pad);
        for (std::int64_t i = s; i < s + pad; ++i) WriteFloat(i, 0.0f);
      }
    }
  }
  // Taken from the store, as the count may be s, s - rest or s + pad by now.
  m_data.m_sampleCount = static_cast<int>(StoreCount());
  UpdateLogDuration();
  return true;
}

// Moves the rows of the marked events to the front, in place, and cuts the rest. Events 5..6 and
// 10..12 end up as rows 0 to 4. The old row pieces are read until the last event is done, so the
// new ones are collected apart and swapped in at the end.
bool NoiseViewData::KeepEventRanges(const ViewEventList& events) {
  const std::int64_t n = StoreCount();
  std::int64_t write = 0;
  std::vector<RowPiece> kept;
  for (std::size_t e = 0; e < events.Size(); ++e) {
    if (!events.Marked(e)) continue;
    const std::int64_t a = events.Start(e);
    const std::int64_t b = events.End(e);
    if (a < 0 || b < a) continue;
    // The rows read below: from a (or the write position, which never passes the read one).
    AppendRowPieces(m_rowPieces, std::max(a, write), std::min(b, n - 1), write, kept);
    for (std::int64_t i = a; i <= b && i < n; ++i) {
      if (write > i) continue;  // the write position never passes the read position
      std::uint32_t raw = 0;
      if (ReadRaw(i, raw)) WriteRaw(write, raw);
      // Moves on even if the row could not be read, so that the rows stay in step with the pieces
      // already added for this event.
      ++write;
    }
  }
  // No row was kept, but the list should not be empty: one piece stands in, starting at the
  // recorded row of the old first one.
  if (kept.empty()) kept.push_back(RowPiece{0, RecordedRow(0)});
  m_rowPieces = std::move(kept);
  SetCounts(write);
  UpdateLogDuration();
  return true;
}

bool NoiseViewData::KeepRangesOfGroup(const NoiseData& source, int group) {
  // The offset is built up anew from the shifts of the group's entries, which are subtracted here,
  // while a delete entry adds its shift.
  m_data.m_offset = 0.0f;
  std::int64_t kept = 0;
  bool firstMet = true;
  int nextStart = -1;
  int lowest = -1;
  const std::int64_t n = StoreCount();
  // Walks the log backwards, so the gaps are removed from the end of the data forward and the
  // earlier positions stay right. This relies on the group's ranges being logged in rising order
  // without overlap. With 100 samples and ranges 10..19 and 40..59, rows 20..39 go first, then
  // 0..9, and 30 are kept.
  for (std::size_t q = source.EditLog().size(); q-- > 0;) {
    const Data_Operate& op = source.EditLog()[q];
    if (op.m_group != group) continue;
    m_data.m_offset -= op.m_shift;
    if (op.m_start == 0 && op.m_end == 0) continue;
    if (op.m_start < 0 || op.m_end < op.m_start || op.m_end >= n) continue;
    if (firstMet) {
      firstMet = false;
      if (op.m_end < n - 1) {
        // A mapped store has its tail cut at once. In the other storages the tail just moves
        // forward with the gaps and falls away when the count is set at the end.
        if (m_data.m_paged && m_data.m_store.IsMapped() && !m_data.m_store.DeleteTail(op.m_end + 1)) {
          DocMessageBox("Delete Tale Memory Error");
        }
      }
    } else if (nextStart > op.m_end + 1) {
      RemoveRecords(op.m_end + 1, nextStart - 1);
    }
    kept += op.m_end - op.m_start + 1;
    nextStart = op.m_start;
    lowest = op.m_start;
  }
  if (lowest > 0) RemoveRecords(0, lowest - 1);
  // If no entry had a usable range, all samples stay and the offset alone has changed.
  if (!firstMet) SetCounts(kept);
  return true;
}

bool NoiseViewData::SetValueOutsideEvents(ViewEventList& events, float value) {
  const std::int64_t n = StoreCount();
  std::int64_t pos = 0;
  // Writes from pos up to, but not including, to. It does not move pos; the loop over the events
  // does that.
  auto setOutside = [&](std::int64_t to) {
    for (std::int64_t i = pos; i < to && i < n; ++i) {
      float v = 0.0f;
      // Samples that are exactly 0 are left at 0, and those that cannot be read are passed over.
      if (ReadFloat(i, v) && v != 0.0f) WriteFloat(i, value);
    }
  };
  for (std::size_t e = 0; e < events.Size(); ++e) {
    if (!events.Marked(e)) continue;
    if (events.Start(e) < 0 || events.End(e) < 0) continue;
    setOutside(events.Start(e));
    // The larger of the two, so a short event inside a longer one does not pull pos back. The
    // marked events have to come in order of their starts: one that starts earlier would already
    // have been overwritten. For 10..19 and 30..39 of 50 samples, 0..9, 20..29 and 40..49 are
    // written.
    pos = std::max<std::int64_t>(pos, std::int64_t(events.End(e)) + 1);
  }
  for (std::size_t e = 0; e < events.Size(); ++e) events.UseUp(e);
  // The stretch behind the last marked event, or all samples if none was marked.
  setOutside(n);
  return true;
}

bool NoiseViewData::ReleaseSamples() {
  SamplesChanged(0);
  m_rowPieces.assign(1, RowPiece{});
  if (m_data.m_sampleCount != 0) {
    if (m_data.m_paged) {
      m_data.m_store.Release();
    } else {
      m_data.m_samples.clear();
    }
  }
  // Reset after the branch above, which needs the flag to know which storage to empty.
  m_data.m_paged = 0;
  m_data.m_sampleCount = 0;
  return true;
}

bool NoiseViewData::IsInEventRange(int index, const std::vector<int>& starts,
                                   const std::vector<int>& ends, int count) const {
  if (m_showEvents == 0) return false;
  // The lists may differ in length or be shorter than count, so the shortest decides. A start or
  // end of -1 means that the entry has no range.
  const int n = std::min<int>(count, static_cast<int>(std::min(starts.size(), ends.size())));
  for (int e = 0; e < n; ++e) {
    if (starts[e] != -1 && ends[e] != -1 && starts[e] <= index && index <= ends[e]) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The time each row was recorded

void NoiseViewData::AppendRowPieces(const std::vector<RowPiece>& old, std::int64_t from, std::int64_t to,
                                    std::int64_t at, std::vector<RowPiece>& out) {
  // Appends to out the pieces that cover rows from..to of old, placed so that row from becomes row
  // at. A piece gives the shown row it starts at and the recorded row there, and reaches to the
  // next piece. With old pieces 0 to 0 and 40 to 100, rows 30..60 placed at 0 become 0 to 30 and
  // 10 to 100.
  if (to < from) return;
  if (old.empty()) {  // a copy moved from: its rows are the channel's
    AppendRowPieces({RowPiece{}}, from, to, at, out);
    return;
  }
  auto push = [&out](NoiseViewData::RowPiece q) {
    // A piece that goes on where the one before ends is part of it.
    if (!out.empty() && out.back().recorded + (q.shown - out.back().shown) == q.recorded) return;
    out.push_back(q);
  };
  // old must be sorted by shown row. The search finds the first piece that starts behind from, so
  // the one before it holds from.
  auto k = static_cast<std::size_t>(
      std::upper_bound(old.begin(), old.end(), from,
                       [](std::int64_t row, const NoiseViewData::RowPiece& p) { return row < p.shown; }) -
      old.begin());
  k = k > 0 ? k - 1 : 0;
  for (std::int64_t row = from; row <= to && k < old.size(); ++k) {
    const NoiseViewData::RowPiece& p = old[k];
    push({at + (row - from), p.recorded + (row - p.shown)});
    // Goes on at the next piece's first row. After the last piece row stays as it is, and the loop
    // ends through k.
    if (k + 1 < old.size()) row = old[k + 1].shown;
  }
}

void NoiseViewData::ResetRowPieces(std::int64_t first) {
  // One piece covers everything: shown row 0 is recorded row first, and the rest follow in step.
  m_rowPieces.assign(1, RowPiece{0, first});
  // Start and offset are kept apart from m_data, where edits change the offset, so that
  // RecordedTime goes on giving the original times.
  m_recordedStart = m_data.m_startTime;
  // A recording's samples lie its offset after its start; a level row's time is the start plus
  // its row times the interval, as the row reader placed it.
  m_recordedOffset = m_data.m_sampleRate > 0 ? static_cast<double>(m_data.m_offset) : 0.0;
}

// Must be called with the rows as shown before the removal. Taking 40..99 out of untouched data
// leaves two pieces: row 0 is recorded row 0, and row 40 is recorded row 100.
void NoiseViewData::RemoveRowPieces(std::int64_t first, std::int64_t last) {
  if (first < 0 || last < first) return;
  std::vector<RowPiece> out;
  AppendRowPieces(m_rowPieces, 0, first - 1, 0, out);
  // Pieces have no length of their own, so the rows behind the gap are taken up to a bound far
  // past the end, without asking for the count.
  AppendRowPieces(m_rowPieces, last + 1, std::numeric_limits<std::int64_t>::max() / 4, first, out);
  if (out.empty()) out.push_back(RowPiece{});
  m_rowPieces = std::move(out);
}

std::int64_t NoiseViewData::RecordedRow(std::int64_t row) const {
  auto it = std::upper_bound(m_rowPieces.begin(), m_rowPieces.end(), row,
                             [](std::int64_t r, const RowPiece& p) { return r < p.shown; });
  // No piece starts at or before the row, so it stands for itself. Otherwise the distance into the
  // piece is added: with a piece from 40 to 100, row 45 is recorded row 105.
  if (it == m_rowPieces.begin()) return row;
  --it;
  return it->recorded + (row - it->shown);
}

// The reverse of RecordedRow, tried piece by piece. With pieces 0 to 0 and 40 to 100, recorded row
// 105 is shown as 45, while 50 was removed and gives -1.
std::int64_t NoiseViewData::ShownRow(std::int64_t recorded) const {
  const std::int64_t count = StoreCount();
  for (std::size_t k = 0; k < m_rowPieces.size(); ++k) {
    const RowPiece& p = m_rowPieces[k];
    // The last piece ends with the data, so a recorded row cut off at the end is not found either.
    const std::int64_t end = k + 1 < m_rowPieces.size() ? m_rowPieces[k + 1].shown : count;
    if (recorded >= p.recorded && recorded - p.recorded < end - p.shown) return p.shown + (recorded - p.recorded);
  }
  return -1;
}

NoiseViewData::RowTime NoiseViewData::RecordedTime(std::int64_t row) const {
  // The channel's row, then the sample the channel's own clock says it was recorded as.
  const std::int64_t r = ClockRow(row);
  if (m_data.m_sampleRate > 0) return RecordingSampleTime(r, m_data.m_sampleRate, m_recordedStart, m_recordedOffset);
  // The interval is kept as a float: the product is taken to the microsecond, so that ten rows
  // of 0.1 s make one second and not a hair less.
  const double elapsed = std::round(static_cast<double>(m_data.m_interval) * static_cast<double>(r) * 1e6) / 1e6;
  // Splitting with floor keeps the fraction from 0 up to, but not including, 1.
  const double whole = std::floor(elapsed);
  RowTime t;
  t.seconds = m_recordedStart + static_cast<std::int64_t>(whole);
  t.fraction = elapsed - whole;
  return t;
}

// The seconds are counted in whole numbers and just the remainder goes through floating point, so
// the fraction stays exact enough for late samples in long recordings. A rate of 0 or less gives
// the start itself.
NoiseViewData::RowTime RecordingSampleTime(std::int64_t k, int rate, std::int64_t start, double offset) {
  NoiseViewData::RowTime t;
  t.seconds = start;
  if (rate <= 0) return t;
  // Integer division cuts toward zero, so negative samples need one second less: sample -1 at a
  // rate of 1000 gives whole = -1, and 999 / 1000 is left within that second.
  const std::int64_t whole = k / rate - (k % rate < 0 ? 1 : 0);
  const double within = static_cast<double>(k - whole * rate) / static_cast<double>(rate) + offset;
  // The offset may push the sum past a second or below zero. Sample 2500 at a rate of 1000 with
  // offset 0.75 gives 0.5 + 0.75 = 1.25, so one second is carried: start + 3 and a fraction of
  // 0.25.
  const double carry = std::floor(within);
  t.seconds = start + whole + static_cast<std::int64_t>(carry);
  t.fraction = within - carry;
  return t;
}
