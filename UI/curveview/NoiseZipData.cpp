#include "curveview/NoiseZipData.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <thread>
#include <utility>

#include "foundation/GuardedCopy.h"
#include "foundation/StringTable.h"
#include "foundation/VirtualMemoryManage.h"
#include "platform/os/Paths.h"
#include "platform/sync/ModalWait.h"
#include "platform/sync/ProgressSink.h"
#include "platform/sync/SideBySidePool.h"

namespace {

constexpr unsigned kStrDrawingOverview = 4108;  // "图形显示处理中"

bool WriteAll(int fd, const void* data, std::int64_t length, std::int64_t offset) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (length > 0) {
    const ssize_t n = ::pwrite(fd, p, static_cast<size_t>(length), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += n;
    length -= n;
  }
  return true;
}

bool ReadAt(int fd, void* data, std::int64_t length, std::int64_t offset) {
  auto* p = static_cast<unsigned char*>(data);
  while (length > 0) {
    const ssize_t n = ::pread(fd, p, static_cast<size_t>(length), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += n;
    length -= n;
  }
  return true;
}

// Entries read into memory rather than through the mapping: at most two partial blocks.
constexpr std::int64_t kReadEntries = 2 * NoiseZipData::kSummaryBlock;
// Entries a long run copies out of the mapping at a time.
constexpr std::int64_t kCopyEntries = 4096;

}  // namespace

NoiseZipData::NoiseZipData() { m_granularity = VirtualMemoryManage::WindowSize(); }

NoiseZipData::~NoiseZipData() { Close(); }

NoiseZipData::NoiseZipData(NoiseZipData&& o) noexcept { *this = std::move(o); }

NoiseZipData& NoiseZipData::operator=(NoiseZipData&& o) noexcept {
  if (this != &o) {
    Close();
    m_levels = std::move(o.m_levels);
    m_path = std::move(o.m_path);
    m_fd = std::exchange(o.m_fd, -1);
    m_fileSize = o.m_fileSize;
    m_entryCount = std::exchange(o.m_entryCount, 0);
    m_granularity = o.m_granularity;
    m_windowOffset = std::exchange(o.m_windowOffset, -1);
    m_windowLength = std::exchange(o.m_windowLength, 0);
    m_window = std::exchange(o.m_window, nullptr);
    m_full = std::exchange(o.m_full, nullptr);
    m_fullLength = std::exchange(o.m_fullLength, 0);
    m_failed.store(o.m_failed.exchange(false));
    o.m_path.clear();
  }
  return *this;
}

void NoiseZipData::Unmap() {
  if (m_window != nullptr) ::munmap(m_window, static_cast<size_t>(m_windowLength));
  m_window = nullptr;
  m_windowOffset = -1;
  m_windowLength = 0;
  if (m_full != nullptr) ::munmap(m_full, static_cast<size_t>(m_fullLength));
  m_full = nullptr;
  m_fullLength = 0;
}

void NoiseZipData::Close() {
  Unmap();
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_path.empty()) ::unlink(m_path.c_str());
  m_path.clear();
  m_levels.clear();
  m_entryCount = 0;
  m_fileSize = 4000000;
  m_failed = false;
}

bool NoiseZipData::Create(const std::string& wavFile, int channel, std::int64_t entries) {
  Close();
  std::string base = VirtualMemoryManage::GetFileName(wavFile);
  if (base.empty()) base = "recording";
  std::string pattern;
  try {
    pattern = (tarvex::os::TempFolder() /
               (base + ".ch" + std::to_string(channel) + ".overview.XXXXXX")).string();
  } catch (...) {
    return false;
  }
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  const std::int64_t size = std::max<std::int64_t>(entries, 0) * 8;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return false;
  }
  m_fd = fd;
  m_path = pattern;
  m_fileSize = size;
  m_windowOffset = -1;
  return true;
}

void NoiseZipData::SetEntryCount(std::int64_t count) {
  m_entryCount = std::max<std::int64_t>(count, 0);
  if (m_fd >= 0 && m_entryCount * 8 > m_fileSize) {
    if (::ftruncate(m_fd, static_cast<off_t>(m_entryCount * 8)) == 0) {
      Unmap();
      m_fileSize = m_entryCount * 8;
    } else {
      m_failed = true;
    }
  }
}

bool NoiseZipData::MapWindow(std::int64_t offset, bool forReading) {
  if (m_fd < 0 || m_granularity <= 0) return false;
  const std::int64_t start = offset / m_granularity * m_granularity;
  if (m_window != nullptr && start == m_windowOffset) return true;
  if (m_window != nullptr) ::munmap(m_window, static_cast<size_t>(m_windowLength));
  m_window = nullptr;
  m_windowOffset = -1;
  if (start >= m_fileSize) return false;
  std::int64_t length = m_granularity;
  if (forReading || start + length > m_fileSize) length = std::min(length, m_fileSize - start);
  void* p = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd,
                   static_cast<off_t>(start));
  if (p == MAP_FAILED) return false;
  m_window = static_cast<unsigned char*>(p);
  m_windowOffset = start;
  m_windowLength = length;
  return true;
}

bool NoiseZipData::Fail() {
  m_failed = true;
  return false;
}

bool NoiseZipData::ReadEntry(std::int64_t index, std::int32_t& value, int part) {
  if (index < 0 || index >= m_entryCount) return false;
  value = 0;
  const std::int64_t offset = (2 * index + (part != 0 ? 1 : 0)) * 4;
  if (offset + 4 > m_fileSize || !MapWindow(offset, true)) return Fail();
  std::int32_t read = 0;
  if (!virtual_memory::GuardedCopy(&read, m_window + (offset - m_windowOffset), 4)) {
    Unmap();
    return Fail();
  }
  value = read;
  return true;
}

bool NoiseZipData::WriteEntry(std::int64_t index, std::int32_t value, int part) {
  if (index < 0 || index >= m_entryCount) return false;
  const std::int64_t offset = (2 * index + (part != 0 ? 1 : 0)) * 4;
  if (offset + 4 > m_fileSize || !MapWindow(offset, false)) return Fail();
  // A page the file system has no room for raises SIGBUS when it is first written.
  if (!virtual_memory::GuardedCopy(m_window + (offset - m_windowOffset), &value, 4)) {
    Unmap();
    return Fail();
  }
  return true;
}

bool NoiseZipData::WriteEntries(std::int64_t first, std::int64_t n, const std::int32_t* pairs) {
  if (first < 0 || n < 0 || first + n > m_entryCount || m_fd < 0) return false;
  if ((first + n) * 8 > m_fileSize) return Fail();
  return WriteAll(m_fd, pairs, n * 8, first * 8) || Fail();
}

const std::int32_t* NoiseZipData::FullMap() {
  if (m_full != nullptr) return static_cast<const std::int32_t*>(m_full);
  if (m_fd < 0 || m_fileSize <= 0) return nullptr;
  void* p = ::mmap(nullptr, static_cast<size_t>(m_fileSize), PROT_READ, MAP_SHARED, m_fd, 0);
  if (p == MAP_FAILED) return nullptr;
  m_full = p;
  m_fullLength = m_fileSize;
  return static_cast<const std::int32_t*>(m_full);
}

const std::vector<std::int32_t>& NoiseZipData::Summary() const {
  static const std::vector<std::int32_t> none;
  return m_levels.empty() ? none : m_levels.front();
}

void NoiseZipData::SetSummary(std::vector<std::int32_t> blocks) {
  std::vector<std::vector<std::int32_t>> levels;
  levels.push_back(std::move(blocks));
  // Each level holds the whole blocks of the one below; a partial block at the end is left
  // out (a range reaches it through the level below).
  for (;;) {
    const std::vector<std::int32_t>& below = levels.back();
    const std::int64_t n = static_cast<std::int64_t>(below.size()) / 2 / kSummaryFan;
    if (n < 2) break;
    std::vector<std::int32_t> level(static_cast<std::size_t>(2 * n));
    for (std::int64_t b = 0; b < n; ++b) {
      std::int32_t h = std::numeric_limits<std::int32_t>::min();
      std::int32_t l = std::numeric_limits<std::int32_t>::max();
      for (std::int64_t k = b * kSummaryFan; k < (b + 1) * kSummaryFan; ++k) {
        h = std::max(h, below[static_cast<std::size_t>(2 * k)]);
        l = std::min(l, below[static_cast<std::size_t>(2 * k + 1)]);
      }
      level[static_cast<std::size_t>(2 * b)] = h;
      level[static_cast<std::size_t>(2 * b + 1)] = l;
    }
    levels.push_back(std::move(level));
  }
  m_levels = std::move(levels);
}

bool NoiseZipData::RangeMinMax(std::int64_t first, std::int64_t n, std::int32_t& hi, std::int32_t& lo) {
  if (n <= 0 || first < 0 || first + n > m_entryCount || (first + n) * 8 > m_fileSize || m_fd < 0) return false;
  std::int32_t h = std::numeric_limits<std::int32_t>::min();
  std::int32_t l = std::numeric_limits<std::int32_t>::max();
  auto take = [&](const std::int32_t* pairs, std::int64_t a, std::int64_t b) {
    for (std::int64_t i = a; i < b; ++i) {
      h = std::max(h, pairs[2 * i]);
      l = std::min(l, pairs[2 * i + 1]);
    }
  };
  // Entries [a, b) of the file. A few (the ends of a range the summary holds the rest of) are
  // read into memory: a page of the mapping costs far more on its first touch than a read, and
  // the ends of each column of a picture are on pages of their own. A longer run is read
  // through the mapping.
  auto takeEntries = [&](std::int64_t a, std::int64_t b) {
    if (b <= a) return true;
    if (b - a <= kReadEntries) {
      std::int32_t pairs[2 * kReadEntries];
      if (!ReadAt(m_fd, pairs, (b - a) * 8, a * 8)) return Fail();
      take(pairs, 0, b - a);
      return true;
    }
    const std::int32_t* e = FullMap();
    if (e == nullptr) return Fail();
    // Copied out in pieces: a page of the file that cannot be had (never written, no room in
    // the file system for it) fails the read instead of ending the program.
    std::int32_t pairs[2 * kCopyEntries];
    for (std::int64_t at = a; at < b;) {
      const std::int64_t c = std::min(kCopyEntries, b - at);
      if (!virtual_memory::GuardedCopy(pairs, e + 2 * at, static_cast<std::size_t>(c * 8))) {
        Unmap();
        return Fail();
      }
      take(pairs, 0, c);
      at += c;
    }
    return true;
  };
  // [a, b) in units of the current level (entries below the summary's first level): whole
  // blocks of the level above are handed up, the ends that are not are read at this level.
  std::int64_t a = first;
  std::int64_t b = first + n;
  const std::int32_t* at = nullptr;  // the current level when above the entries
  std::int64_t fan = kSummaryBlock;
  for (const std::vector<std::int32_t>& up : m_levels) {
    const std::int64_t a1 = (a + fan - 1) / fan;
    const std::int64_t b1 = std::min(b / fan, static_cast<std::int64_t>(up.size()) / 2);
    if (b1 <= a1) break;
    if (at == nullptr) {
      if (!takeEntries(a, a1 * fan) || !takeEntries(b1 * fan, b)) return false;
    } else {
      take(at, a, a1 * fan);
      take(at, b1 * fan, b);
    }
    a = a1;
    b = b1;
    at = up.data();
    fan = kSummaryFan;
  }
  if (at == nullptr) {
    if (!takeEntries(a, b)) return false;
  } else {
    take(at, a, b);
  }
  hi = h;
  lo = l;
  return true;
}

bool NoiseZipData::CopyOverviewWindow(const BandRect& band, NoiseViewData& view) {
  const int w = PlotWidthOf(band);
  view.m_intColumns.Reset(w);
  view.m_floatColumns.Reset(w);
  if (w <= 0) return true;
  const float fw = static_cast<float>(w);
  const float e = static_cast<float>(m_entryCount);
  const std::int64_t visible = static_cast<std::int64_t>((fw - view.CutLeft() - view.CutRight()) * e / fw);
  const std::int64_t first = static_cast<std::int64_t>(e * view.CutLeft() / fw);
  if (visible < w) return true;
  view.m_intColumns.count = w;
  for (int k = 0; k < w; ++k) {
    std::int64_t a = first + visible * k / w;
    std::int64_t b = first + visible * (k + 1) / w;
    b = std::min(b, m_entryCount);
    std::int32_t hi = 0;
    std::int32_t lo = 0;
    if (b > a && RangeMinMax(a, b - a, hi, lo)) {
      view.m_intColumns.maxima[k] = hi;
      view.m_intColumns.minima[k] = lo;
    }
  }
  return !Failed();
}

// ---------------------------------------------------------------------------------------------

namespace {

// The first sample of column k of the w columns of a copy of n samples shown whole, as the
// view lays its columns out (ColumnWindow): k / w of the samples shown, the last column to the
// last sample.
std::int64_t ColumnStart(int k, int w, std::int64_t n) {
  if (k >= w) return n;
  const float fw = static_cast<float>(w);
  const float visible = fw * static_cast<float>(n) / fw;
  return std::min<std::int64_t>(static_cast<std::int64_t>(visible * static_cast<float>(k) / fw), n);
}

using IntBlockFn = std::function<void(std::int64_t, const std::int32_t*, int, const unsigned char*)>;
// Hands samples first..first+count-1 to fn in blocks; false when it ended before the last.
using IntBlockSource = std::function<bool(std::int64_t, std::int64_t, const IntBlockFn&)>;

// Fills the overview zip of n samples and, in the same pass, the w full-width columns cols
// (set up by the caller). False when the samples ended early; the overview is then partial.
// A write that fails fails the overview (zip.Failed()); the columns are made all the same.
bool FillOverview(std::int64_t n, int w, NoiseZipData& zip, ColumnSet<std::int32_t>& cols,
                  const IntBlockSource& read, tarvex::sync::ProgressSink& sink) {
  const std::int64_t entries = NoiseZipData::kEntries;

  // Sample i belongs to entry min((i + 1) * E / N, E - 1): entry e starts at sample
  // ceil(e * N / E) - 1 (0 for e = 0), and the last entry runs to the end. The starts are
  // stepped one entry at a time (quotient and remainder), without a division per entry.
  const std::int64_t stepQ = n / entries;
  const std::int64_t stepR = n % entries;
  std::int64_t q = (n + entries - 1) / entries;  // for e = 1
  std::int64_t r = (n + entries - 1) % entries;
  std::int64_t boundaryEntry = 1;
  auto boundary = [&]() -> std::int64_t {  // start of entry boundaryEntry
    if (boundaryEntry >= entries) return n;
    return std::clamp<std::int64_t>(q - 1, 0, n);
  };
  auto stepBoundary = [&]() {
    ++boundaryEntry;
    q += stepQ;
    r += stepR;
    if (r >= entries) {
      ++q;
      r -= entries;
    }
  };
  auto columnStart = [&](int k) { return ColumnStart(k, w, n); };

  constexpr std::int64_t kOut = 65536;
  std::vector<std::int32_t> out;
  out.reserve(2 * kOut);
  std::int64_t outFirst = 0;
  bool allWritten = true;
  auto flush = [&]() {
    if (zip.Failed()) {
      // No room for the overview: the columns are still made, the entries go nowhere.
      outFirst += static_cast<std::int64_t>(out.size() / 2);
      out.clear();
    } else if (out.size() > 32) {
      if (!zip.WriteEntries(outFirst, static_cast<std::int64_t>(out.size() / 2), out.data())) allWritten = false;
      outFirst += static_cast<std::int64_t>(out.size() / 2);
      out.clear();
    } else if (!out.empty()) {
      // Short runs between unreached entries (fewer samples than entries) go through the
      // mapped window, not one write call each.
      for (std::size_t k = 0; k < out.size() / 2; ++k) {
        zip.WriteEntry(outFirst + static_cast<std::int64_t>(k), out[2 * k], 0);
        zip.WriteEntry(outFirst + static_cast<std::int64_t>(k), out[2 * k + 1], 1);
      }
      outFirst += static_cast<std::int64_t>(out.size() / 2);
      out.clear();
    }
  };
  // The summary of blocks of entries, made as the entries go out.
  const std::int64_t blocks = entries / NoiseZipData::kSummaryBlock;
  std::vector<std::int32_t> summary(static_cast<std::size_t>(2 * blocks));
  for (std::int64_t k = 0; k < blocks; ++k) {
    summary[2 * k] = std::numeric_limits<std::int32_t>::min();
    summary[2 * k + 1] = std::numeric_limits<std::int32_t>::max();
  }

  std::int64_t entry = 0;
  std::int64_t entryBegin = 0;
  std::int64_t entryEnd = boundary();
  while (entry < entries - 1 && entryEnd <= entryBegin) {
    ++entry;
    stepBoundary();
    entryEnd = boundary();
  }
  outFirst = entry;
  if (entry > 0) allWritten = false;
  bool entrySeen = false;
  std::int32_t entryHi = 0;
  std::int32_t entryLo = 0;

  int col = 0;
  std::int64_t colEnd = w > 1 ? columnStart(1) : n;
  while (col < w - 1 && colEnd <= 0) {
    ++col;
    colEnd = col + 1 < w ? columnStart(col + 1) : n;
  }
  bool colSeen = false;

  tarvex::sync::PercentReporter progress(sink, n);

  auto pushEntry = [&]() {
    out.push_back(entryHi);
    out.push_back(entryLo);
    const std::int64_t b = entry / NoiseZipData::kSummaryBlock;
    if (b < blocks) {
      summary[2 * b] = std::max(summary[2 * b], entryHi);
      summary[2 * b + 1] = std::min(summary[2 * b + 1], entryLo);
    }
    if (static_cast<std::int64_t>(out.size()) >= 2 * kOut) flush();
  };
  auto closeEntry = [&]() {
    if (entrySeen) {
      pushEntry();
    } else {
      flush();
      outFirst = entry + 1;
      allWritten = false;
    }
    entrySeen = false;
    ++entry;
    entryBegin = entryEnd;
    stepBoundary();
    entryEnd = boundary();
    // Entries that no sample reaches keep what the file holds.
    while (entry < entries - 1 && entryEnd <= entryBegin) {
      flush();
      ++entry;
      outFirst = entry;
      allWritten = false;
      stepBoundary();
      entryEnd = boundary();
    }
  };

  const bool complete = read(0, n, [&](std::int64_t at, const std::int32_t* values, int count,
                                        const unsigned char* valid) {
    int j = 0;
    while (j < count) {
      const std::int64_t i = at + j;
      while (i >= entryEnd && entry < entries) closeEntry();
      while (i >= colEnd && col < w - 1) {
        ++col;
        colSeen = false;
        colEnd = col + 1 < w ? columnStart(col + 1) : n;
      }
      const std::int64_t limit = (entryEnd < colEnd ? entryEnd : colEnd) - at;
      const int stop = limit < count ? static_cast<int>(limit) : count;
      const int end = stop > j ? stop : j + 1;
      std::int32_t hi = std::numeric_limits<std::int32_t>::min();
      std::int32_t lo = std::numeric_limits<std::int32_t>::max();
      bool any = false;
      if (valid == nullptr) {
        RunMinMax(values + j, end - j, hi, lo);
        any = true;
      } else {
        for (int q = j; q < end; ++q) {
          if (!valid[q]) continue;
          hi = std::max(hi, values[q]);
          lo = std::min(lo, values[q]);
          any = true;
        }
      }
      if (any) {
        if (!entrySeen) {
          entrySeen = true;
          entryHi = hi;
          entryLo = lo;
        } else {
          entryHi = std::max(entryHi, hi);
          entryLo = std::min(entryLo, lo);
        }
        if (!colSeen) {
          colSeen = true;
          cols.maxima[col] = hi;
          cols.minima[col] = lo;
        } else {
          cols.maxima[col] = std::max(cols.maxima[col], hi);
          cols.minima[col] = std::min(cols.minima[col], lo);
        }
      }
      j = end;
    }
    progress.Update(at + count);
  });
  if (!complete) return false;
  if (entry < entries) {
    if (entrySeen) {
      pushEntry();
    } else {
      allWritten = false;
    }
  }
  flush();
  if (allWritten && !zip.Failed() && entry >= entries - 1) zip.SetSummary(std::move(summary));
  return true;
}

}  // namespace

void OverviewThreadProc(OverviewRequest& request, tarvex::sync::ProgressSink& sink) {
  NoiseViewData& view = *request.view;
  const int w = PlotWidthOf(request.band);
  view.m_intColumns.Reset(w);
  view.m_floatColumns.Reset(w);
  const std::int64_t n = view.StoreCount();
  request.zip->SetEntryCount(NoiseZipData::kEntries);
  request.zip->ClearSummary();
  if (w > 0 && n > 0) {
    view.m_intColumns.count = w;
    FillOverview(n, w, *request.zip, view.m_intColumns,
                 [&view](std::int64_t first, std::int64_t count, const IntBlockFn& fn) {
                   view.ForEachIntBlock(first, count, fn);
                   return true;
                 },
                 sink);
  }
  request.status = 0;
}

bool NoiseViewData::BuildOverview(const BandRect& band, NoiseZipData& zip, const std::string& wavFile,
                                  int channel) {
  m_coarseColumns = false;
  if (zip.IsOpen() && zip.Failed()) zip.Close();
  if (!zip.IsOpen() && !zip.Create(wavFile, channel)) {
    // No overview file can be made: the picture comes from the samples.
    BuildColumnData(band, 0);
    return false;
  }
  OverviewRequest request;
  request.band = band;
  request.zip = &zip;
  request.view = this;
  tarvex::sync::RunModalWait(LoadStr(kStrDrawingOverview),
                             [&](tarvex::sync::ProgressSink& sink) { OverviewThreadProc(request, sink); });
  if (!zip.Failed()) return true;
  // The temporary folder had no room for it: the overview goes (its file with it), and the
  // full-width columns, made from every sample in the same pass, stay.
  zip.Close();
  return false;
}

bool NoiseViewData::BuildWaveColumns(const BandRect& band, NoiseZipData* zip, tarvex::sync::SideBySidePool& pool) {
  m_coarseColumns = false;
  int visible = 0;
  GetVisibleSampleCount(band, visible);
  const std::int64_t entries = zip != nullptr ? zip->GetEntryCount() : 0;
  const std::int64_t n = StoreCount();
  const int w = PlotWidthOf(band);
  // Every entry of an overview of at least as many samples as entries holds samples, so
  // columns of several entries each are the extremes of their samples give or take an entry.
  const bool wide = entries > 0 && w > 0 && n >= entries &&
                    static_cast<double>(visible) * static_cast<double>(entries) >=
                        static_cast<double>(kOverviewColumnEntries) * w * static_cast<double>(n);
  if (entries > 0 && (visible > kOverviewVisibleSamples || wide)) {
    if (zip->CopyOverviewWindow(band, *this)) return true;
    // The overview's file could not be read: it is dropped and the samples are drawn.
    zip->Close();
  }
  if (m_overviewPending) return BuildCoarseColumns(band, pool);
  return BuildColumnData(band, 0);
}

namespace {

// The runs of samples a first picture reads for column k of w, over the window of v samples
// from sample f of n: the whole column when it is short, else runs at its start, its end and
// evenly between. visit(first, count) returning false stops the walk, and it returns false.
template <class Visit>
bool ForEachCoarseRun(int k, int w, float v, std::int64_t f, std::int64_t n, Visit&& visit) {
  const float fw = static_cast<float>(w);
  const std::int64_t a = f + static_cast<std::int64_t>(v * static_cast<float>(k) / fw);
  const std::int64_t b = std::min<std::int64_t>(f + static_cast<std::int64_t>(v * static_cast<float>(k + 1) / fw), n);
  const std::int64_t c = b - a;
  if (c <= 0 || a < 0) return true;
  if (c <= NoiseViewData::kCoarseColumnSamples) return visit(a, c);
  constexpr int pieces = NoiseViewData::kCoarsePieces;
  const std::int64_t piece = NoiseViewData::kCoarseColumnSamples / pieces;
  for (int p = 0; p < pieces; ++p)
    if (!visit(a + (c - piece) * p / (pieces - 1), piece)) return false;
  return true;
}

}  // namespace

bool NoiseViewData::BuildCoarseColumns(const BandRect& band, tarvex::sync::SideBySidePool& pool) {
  return BuildCoarseColumnsReading(band, pool, StoreRead::Waiting);
}

bool NoiseViewData::BuildFirstPictureFromMemory(const BandRect& band, tarvex::sync::SideBySidePool& pool) {
  return BuildCoarseColumnsReading(band, pool, StoreRead::InMemoryOnly);
}

bool NoiseViewData::BuildCoarseColumnsReading(const BandRect& band, tarvex::sync::SideBySidePool& pool,
                                              StoreRead how) {
  int visible = 0;
  GetVisibleSampleCount(band, visible);
  if (visible <= kOverviewVisibleSamples) return BuildColumnData(band, 0);
  const int w = PlotWidthOf(band);
  ColumnSet<std::int32_t> cols;
  cols.Reset(w);
  // The window and the columns' bounds as BuildColumnData takes them.
  const std::int64_t n = StoreCount();
  float v = 0.0f;
  std::int64_t f = 0;
  if (w > 0) ColumnWindow(w, v, f);
  cols.count = std::max(w, 0);
  using Take = std::function<void(std::int64_t, const std::int32_t*, int, const unsigned char*)>;
  // Column k from the runs that read(first, count, take) gives; false when a read failed.
  auto column = [&](int k, const std::function<bool(std::int64_t, std::int64_t, const Take&)>& read) {
    bool seen = false;
    const Take take = [&](std::int64_t, const std::int32_t* values, int count, const unsigned char* valid) {
      for (int q = 0; q < count; ++q) {
        if (valid != nullptr && !valid[q]) continue;
        if (!seen) {
          seen = true;
          cols.maxima[k] = cols.minima[k] = values[q];
        } else {
          cols.maxima[k] = std::max(cols.maxima[k], values[q]);
          cols.minima[k] = std::min(cols.minima[k], values[q]);
        }
      }
    };
    return ForEachCoarseRun(k, w, v, f, n, [&](std::int64_t first, std::int64_t count) { return read(first, count, take); });
  };
  const auto ownRead = [this](std::int64_t first, std::int64_t count, const Take& take) {
    ForEachIntBlock(first, count, take);
    return true;
  };
  const auto takeColumns = [&] {
    m_intColumns = std::move(cols);
    m_floatColumns.Reset(w);
    m_coarseColumns = true;
    return true;
  };
  // The reads are many short ones at spread places, so their time is mostly the system's per
  // read: a copy of a mapped file reads its columns in parts side by side, each part with a
  // reader of its own. A column a part could not read is read again through the copy; read
  // only from memory, it gives the picture up, and the other parts stop.
  MappedSamples mapped;
  const bool fromFile = w > 0 && GetMappedSamples(mapped);
  const int parts = fromFile ? std::clamp(w / kCoarsePartColumns, 1, kCoarseParts) : 1;
  if (!fromFile || (parts == 1 && how == StoreRead::Waiting)) {
    for (int k = 0; k < w; ++k) column(k, ownRead);
    return takeColumns();
  }
  struct Part {
    StoreFileReader reader;
    std::vector<unsigned char> bytes;
    std::vector<std::int32_t> values;
    std::vector<int> failed;
  };
  std::vector<Part> state(static_cast<std::size_t>(parts));
  std::atomic<bool> givenUp{false};
  pool.Run(state.size(), [&](std::size_t i) {
    Part& part = state[i];
    const auto partRead = [&part, &mapped, how](std::int64_t first, std::int64_t count, const Take& take) {
      part.values.resize(static_cast<std::size_t>(count));
      if (!ReadMappedInts(part.reader, part.bytes, mapped, first, static_cast<int>(count), part.values.data(), how))
        return false;
      take(first, part.values.data(), static_cast<int>(count), nullptr);
      return true;
    };
    const int k0 = static_cast<int>(std::int64_t(w) * std::int64_t(i) / parts);
    const int k1 = static_cast<int>(std::int64_t(w) * std::int64_t(i + 1) / parts);
    for (int k = k0; k < k1 && !givenUp.load(std::memory_order_relaxed); ++k) {
      if (column(k, partRead)) continue;
      part.failed.push_back(k);
      if (how == StoreRead::InMemoryOnly) givenUp.store(true, std::memory_order_relaxed);
    }
  });
  for (Part& part : state) m_partBytesRead += part.reader.BytesRead();
  if (givenUp.load()) return false;
  for (Part& part : state)
    for (int k : part.failed) {
      cols.maxima[k] = cols.minima[k] = 0;
      column(k, ownRead);
    }
  return takeColumns();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Progress of a background overview goes nowhere: the picture shows meanwhile.
class SilentSink : public tarvex::sync::ProgressSink {
public:
  void SetPercent(int) override {}
  void SetCaption(const std::string&) override {}
  void Done() override {}
};

}  // namespace

namespace {

// The first sample of entry e of the overview of n samples, as FillOverview steps them: sample
// i belongs to entry min((i + 1) * E / n, E - 1).
std::int64_t EntryStart(std::int64_t e, std::int64_t n) {
  constexpr std::int64_t entries = NoiseZipData::kEntries;
  if (e <= 0) return 0;
  if (e >= entries) return n;
  return std::clamp<std::int64_t>((e * n + entries - 1) / entries - 1, 0, n);
}

// What one worker of the background overviews reads with: its own reader and buffers.
struct PartReader {
  StoreFileReader reader;
  std::vector<unsigned char> bytes;
  std::vector<std::int32_t> values = std::vector<std::int32_t>(32768);
};

// An allocator whose new elements are left uninitialised: a large array that workers fill is
// made without the thread that makes it touching its pages.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0)
      ::new (static_cast<void*>(p)) U;
    else
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Entries e0..e1-1 of the overview of n samples (n >= kEntries, so that every entry holds
// samples), made from the samples given in order: their extremes and their blocks' extremes
// (e0 and e1 on block bounds).
class OverviewPart {
public:
  OverviewPart(std::int64_t n, std::int64_t e0, std::int64_t e1) : m_n(n), m_e0(e0), m_e1(e1) {
    m_entry = e0;
    m_entryEnd = EntryStart(e0 + 1, n);
    m_entries.reserve(static_cast<std::size_t>(2 * (e1 - e0)));
  }

  // Samples at..at+count-1.
  void Feed(std::int64_t at, const std::int32_t* values, int count) {
    int j = 0;
    while (j < count) {
      const std::int64_t i = at + j;
      if (i >= m_entryEnd && m_entry < m_e1) {
        m_entries.push_back(m_entryHi);
        m_entries.push_back(m_entryLo);
        m_entrySeen = false;
        ++m_entry;
        m_entryEnd = EntryStart(m_entry + 1, m_n);
      }
      const std::int64_t limit = m_entryEnd - at;
      const int end = std::max(limit < count ? static_cast<int>(limit) : count, j + 1);
      std::int32_t hi = 0, lo = 0;
      RunMinMax(values + j, end - j, hi, lo);
      m_entryHi = m_entrySeen ? std::max(m_entryHi, hi) : hi;
      m_entryLo = m_entrySeen ? std::min(m_entryLo, lo) : lo;
      m_entrySeen = true;
      j = end;
    }
  }

  // Writes the entries into zip and their blocks' extremes into summary. False when the
  // entries are not all there or cannot be written. The part's blocks of summary are its own
  // (a part is whole blocks): each is set from its first entry.
  bool Finish(NoiseZipData& zip, std::span<std::int32_t> summary) {
    if (m_entrySeen) {
      m_entries.push_back(m_entryHi);
      m_entries.push_back(m_entryLo);
    }
    const std::int64_t made = static_cast<std::int64_t>(m_entries.size() / 2);
    if (made != m_e1 - m_e0) return false;
    for (std::int64_t k = 0; k < made; ++k) {
      const std::int64_t b = (m_e0 + k) / NoiseZipData::kSummaryBlock;
      if (2 * b + 1 >= static_cast<std::int64_t>(summary.size())) break;
      const bool first = k == 0 || (m_e0 + k) % NoiseZipData::kSummaryBlock == 0;
      summary[2 * b] = first ? m_entries[2 * k] : std::max(summary[2 * b], m_entries[2 * k]);
      summary[2 * b + 1] = first ? m_entries[2 * k + 1] : std::min(summary[2 * b + 1], m_entries[2 * k + 1]);
    }
    return zip.WriteEntries(m_e0, made, m_entries.data());
  }

private:
  std::int64_t m_n, m_e0, m_e1;
  std::int64_t m_entry = 0, m_entryEnd = 0;
  bool m_entrySeen = false;
  std::int32_t m_entryHi = 0, m_entryLo = 0;
  std::vector<std::int32_t> m_entries;
};

// Whether two copies' samples lie in the same frames of the same file, so that one read of
// the frames serves both.
bool SameFrames(const MappedSamples& a, const MappedSamples& b) {
  return a.path == b.path && a.headerOffset == b.headerOffset && a.dataEnd == b.dataEnd &&
         a.channels == b.channels && a.recordSize == b.recordSize && a.count == b.count;
}

// Reads frames at..at+count-1 of `frames` up to the channel `lastChannel` (from 1) into
// reader.bytes; false when the file cannot be read there.
bool ReadFrames(PartReader& reader, const MappedSamples& frames, int lastChannel, std::int64_t at, int count) {
  const std::int64_t frame = std::int64_t(frames.channels) * frames.recordSize;
  const std::int64_t length = (count - 1) * frame + std::int64_t(lastChannel) * frames.recordSize;
  if (static_cast<std::int64_t>(reader.bytes.size()) < length) reader.bytes.resize(static_cast<std::size_t>(length));
  return reader.reader.ReadBytes(frames.path, frames.dataEnd, frames.headerOffset + at * frame, length,
                                 reader.bytes.data());
}

}  // namespace

struct BackgroundOverviews::Job {
  int key = 0;
  MappedSamples source;
  BandRect band;
  NoiseZipData zip;
  ColumnSet<std::int32_t> columns;
  bool complete = false;
  // The full-width columns in parts of whole columns, read side by side before the overview:
  // whether a part could not be read.
  std::atomic<bool> columnsFailed{false};
  // The overview in parts of whole summary blocks of entries, read side by side: the part
  // bounds (entries) and whether each part was made. One part reads a recording of fewer
  // samples than entries, through FillOverview, and makes the columns with it.
  std::vector<std::int64_t> bounds;
  std::size_t parts = 0;
  std::unique_ptr<std::atomic<bool>[]> partMade;
  // The blocks' extremes, each set by the part that holds it (made here untouched: the parts'
  // workers fill it, not the UI thread that starts them).
  std::vector<std::int32_t, UninitialisedAllocator<std::int32_t>> summary;
};

unsigned BackgroundOverviews::DefaultWorkers() { return std::max(2u, std::thread::hardware_concurrency()) - 1; }

BackgroundOverviews::BackgroundOverviews() = default;

BackgroundOverviews::~BackgroundOverviews() { Stop(); }

bool BackgroundOverviews::Has(int key) const {
  return std::any_of(m_jobs.begin(), m_jobs.end(), [key](const auto& j) { return j->key == key; });
}

bool BackgroundOverviews::Add(int key, const NoiseViewData& view, const BandRect& band,
                              const std::string& wavFile, int channel) {
  if (m_pool || Has(key)) return false;
  auto job = std::make_unique<Job>();
  job->key = key;
  job->band = band;
  if (!view.GetMappedSamples(job->source) || job->source.count != view.StoreCount()) return false;
  if (!job->zip.Create(wavFile, channel)) return false;
  m_jobs.push_back(std::move(job));
  return true;
}

void BackgroundOverviews::Start(std::function<void()> columnsReady, std::function<void()> finished,
                                unsigned workersWanted) {
  if (m_pool || m_jobs.empty()) return;
  m_stop = false;
  m_columnsDone = false;
  // Each job in parts, many more parts than workers, so that a worker slowed by the machine's
  // other work holds up little: the parts go to the workers in turn. First the full-width
  // columns in parts of whole columns (the exact picture the user waits for), then the
  // overview in parts of whole summary blocks. A piece is one part of the jobs whose copies
  // lie in the same frames of one file (the channels of a recording): their frames are read
  // once for all of them.
  struct Piece {
    std::vector<Job*> jobs;
    std::size_t part;
    std::size_t parts;
    bool columns;  // a part of the columns (else of the overview)
  };
  auto pieces = std::make_shared<std::vector<Piece>>();
  for (auto& owned : m_jobs) {
    Job* job = owned.get();
    const int w = PlotWidthOf(job->band);
    job->columns.Reset(w);
    job->zip.SetEntryCount(NoiseZipData::kEntries);
    job->zip.ClearSummary();
    job->complete = false;
    job->columnsFailed = false;
    job->bounds.clear();
    const std::int64_t n = job->source.count;
    const std::int64_t blocks = NoiseZipData::kEntries / NoiseZipData::kSummaryBlock;
    const std::int64_t parts = w <= 0 || n <= 0 ? 0 : n < NoiseZipData::kEntries ? 1 : std::min<std::int64_t>(kOverviewParts, blocks);
    for (std::int64_t p = 0; p <= parts; ++p)
      job->bounds.push_back(p == parts ? NoiseZipData::kEntries : blocks * p / parts * NoiseZipData::kSummaryBlock);
    job->parts = static_cast<std::size_t>(parts);
    job->partMade = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(parts) + 1);
    job->summary.clear();
    job->summary.resize(static_cast<std::size_t>(parts > 0 ? 2 * blocks : 0));
    if (w > 0 && n > 0) job->columns.count = w;
  }
  std::vector<std::vector<Job*>> groups;
  for (auto& owned : m_jobs) {
    Job* job = owned.get();
    auto same = std::find_if(groups.begin(), groups.end(), [job](const std::vector<Job*>& g) {
      return job->source.count >= NoiseZipData::kEntries && g.front()->source.count >= NoiseZipData::kEntries &&
             PlotWidthOf(job->band) > 0 && PlotWidthOf(job->band) == PlotWidthOf(g.front()->band) &&
             SameFrames(g.front()->source, job->source);
    });
    if (same != groups.end())
      same->push_back(job);
    else
      groups.push_back({job});
  }
  // The columns' parts of the long recordings, then the short ones (their columns come with
  // their overview, in one pass), then the overviews' parts.
  for (const auto& group : groups) {
    const Job& job = *group.front();
    if (job.parts == 0 || job.source.count < NoiseZipData::kEntries) continue;
    const std::size_t parts = static_cast<std::size_t>(std::min<std::int64_t>(PlotWidthOf(job.band), kOverviewParts));
    for (std::size_t p = 0; p < parts; ++p) pieces->push_back(Piece{group, p, parts, true});
  }
  for (const auto& group : groups)
    if (group.front()->parts > 0 && group.front()->source.count < NoiseZipData::kEntries)
      pieces->push_back(Piece{group, 0, 1, false});
  const std::size_t columnPieces = pieces->size();
  for (std::size_t p = 0;; ++p) {
    bool any = false;
    for (const auto& group : groups)
      if (group.front()->source.count >= NoiseZipData::kEntries && p < group.front()->parts) {
        pieces->push_back(Piece{group, p, group.front()->parts, false});
        any = true;
      }
    if (!any) break;
  }
  const int workers = static_cast<int>(std::clamp<std::size_t>(pieces->size(), 1, std::max(1u, workersWanted)));
  auto next = std::make_shared<std::atomic<std::size_t>>(0);
  auto columnsLeft = std::make_shared<std::atomic<std::size_t>>(columnPieces);
  auto shared = std::make_shared<std::function<void()>>(std::move(finished));
  auto sharedColumns = std::make_shared<std::function<void()>>(std::move(columnsReady));
  m_running = workers;
  // Not at a lower priority: the exact picture is what the user waits for, and work at a
  // lower one would yield it to every other process on a busy machine.
  m_pool = std::make_unique<tarvex::sync::SideBySidePool>(unsigned(workers));
  for (int t = 0; t < workers; ++t) {
    m_pool->Submit([this, pieces, next, shared, columnsLeft, sharedColumns] {
      PartReader reader;
      // The last piece of the columns to end says that they are all there.
      auto columnsEnded = [&] {
        if (columnsLeft->fetch_sub(1) != 1 || m_stop.load()) return;
        m_columnsDone.store(true);
        if (*sharedColumns) (*sharedColumns)();
      };
      // A piece that fails (no memory for its reads) stays unmade: its jobs are incomplete
      // and are built the ordinary way when taken over.
      for (std::size_t k = next->fetch_add(1); k < pieces->size() && !m_stop.load(); k = next->fetch_add(1)) {
        const Piece& piece = (*pieces)[k];
        const std::size_t p = piece.part;
        Job& job = *piece.jobs.front();
        const int w = PlotWidthOf(job.band);
        const MappedSamples& frames = job.source;
        const std::int64_t n = frames.count;
        int lastChannel = 1;
        for (Job* j : piece.jobs) lastChannel = std::max(lastChannel, j->source.channel);
        if (piece.columns) {
          // Columns k0..k1-1 of every job of the piece, each from all of its samples.
          bool read = true;
          try {
            const int k0 = static_cast<int>(std::int64_t(w) * std::int64_t(p) / std::int64_t(piece.parts));
            const int k1 = static_cast<int>(std::int64_t(w) * std::int64_t(p + 1) / std::int64_t(piece.parts));
            int col = k0;  // the column of sample `at`
            std::int64_t colEnd = ColumnStart(col + 1, w, n);
            std::vector<bool> seen(piece.jobs.size(), false);
            const std::int64_t s1 = ColumnStart(k1, w, n);
            for (std::int64_t at = ColumnStart(k0, w, n); at < s1 && read;) {
              const int count = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(reader.values.size()), s1 - at));
              if (m_stop.load(std::memory_order_relaxed) || !ReadFrames(reader, frames, lastChannel, at, count)) {
                read = false;
                break;
              }
              int endCol = col;
              std::int64_t endColEnd = colEnd;
              for (std::size_t q = 0; q < piece.jobs.size(); ++q) {
                Job& own = *piece.jobs[q];
                DecodeMappedInts(reader.bytes.data() + std::int64_t(own.source.channel - 1) * own.source.recordSize,
                                 own.source, count, reader.values.data());
                int c = col;
                std::int64_t cEnd = colEnd;
                bool s = seen[q];
                for (int j = 0; j < count;) {
                  if (at + j >= cEnd) {
                    ++c;
                    cEnd = ColumnStart(c + 1, w, n);
                    s = false;
                    continue;
                  }
                  const int end = static_cast<int>(std::min<std::int64_t>(cEnd - at, count));
                  std::int32_t hi = 0, lo = 0;
                  RunMinMax(reader.values.data() + j, end - j, hi, lo);
                  const auto kc = static_cast<std::size_t>(c);
                  own.columns.maxima[kc] = s ? std::max(own.columns.maxima[kc], hi) : hi;
                  own.columns.minima[kc] = s ? std::min(own.columns.minima[kc], lo) : lo;
                  s = true;
                  j = end;
                }
                seen[q] = s;
                endCol = c;
                endColEnd = cEnd;
              }
              col = endCol;
              colEnd = endColEnd;
              at += count;
            }
          } catch (...) {
            read = false;
          }
          if (!read)
            for (Job* j : piece.jobs) j->columnsFailed = true;
          columnsEnded();
          continue;
        }
        if (n < NoiseZipData::kEntries) {
          // Fewer samples than entries: the whole overview and the columns in one pass.
          bool made = false;
          try {
            SilentSink sink;
            made = FillOverview(
                n, w, job.zip, job.columns,
                [&](std::int64_t first, std::int64_t count, const IntBlockFn& fn) {
                  for (std::int64_t done = 0; done < count;) {
                    if (m_stop.load(std::memory_order_relaxed)) return false;
                    const int c = static_cast<int>(std::min<std::int64_t>(32768, count - done));
                    if (!ReadMappedInts(reader.reader, reader.bytes, job.source, first + done, c, reader.values.data()))
                      return false;
                    fn(first + done, reader.values.data(), c, nullptr);
                    done += c;
                  }
                  return true;
                },
                sink);
          } catch (...) {
            made = false;
          }
          // The summary FillOverview made stays in the zip; the job's own is for parts.
          if (!made) {
            job.zip.ClearSummary();
            job.columnsFailed = true;
          }
          job.summary.clear();
          job.partMade[p].store(made);
          columnsEnded();
          continue;
        }
        // The part's frames, read once, and each job's channel taken from them.
        bool read = true;
        try {
          const std::int64_t e0 = job.bounds[p], e1 = job.bounds[p + 1];
          std::vector<OverviewPart> states;
          for (std::size_t q = 0; q < piece.jobs.size(); ++q) states.emplace_back(n, e0, e1);
          const std::int64_t s1 = EntryStart(e1, n);
          for (std::int64_t at = EntryStart(e0, n); at < s1 && read;) {
            const int count = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(reader.values.size()), s1 - at));
            if (m_stop.load(std::memory_order_relaxed) || !ReadFrames(reader, frames, lastChannel, at, count)) {
              read = false;
              break;
            }
            for (std::size_t q = 0; q < piece.jobs.size(); ++q) {
              const MappedSamples& own = piece.jobs[q]->source;
              DecodeMappedInts(reader.bytes.data() + std::int64_t(own.channel - 1) * own.recordSize, own, count,
                               reader.values.data());
              states[q].Feed(at, reader.values.data(), count);
            }
            at += count;
          }
          for (std::size_t q = 0; q < piece.jobs.size(); ++q) {
            Job& own = *piece.jobs[q];
            own.partMade[p].store(read && states[q].Finish(own.zip, own.summary));
          }
        } catch (...) {
        }
      }
      if (m_running.fetch_sub(1) != 1 || m_stop.load()) return;
      // The last worker to end puts each job's parts together.
      for (auto& owned : m_jobs) {
        Job& job = *owned;
        bool all = !job.columnsFailed.load();
        for (std::size_t p = 0; p < job.parts; ++p) all = all && job.partMade[p].load();
        // A write that failed (no room in the temporary folder) leaves the job incomplete.
        all = all && !job.zip.Failed();
        if (all && !job.summary.empty())
          job.zip.SetSummary(std::vector<std::int32_t>(job.summary.begin(), job.summary.end()));
        job.complete = all;
      }
      if (*shared) (*shared)();
    });
  }
}

namespace {

// A job's columns handed out: the set made for the job's plot width, as many entries as both hold.
void CopyJobColumns(const ColumnSet<std::int32_t>& from, const BandRect& fromBand, ColumnSet<std::int32_t>& to,
                    BandRect& band) {
  to.Reset(PlotWidthOf(fromBand));
  const std::size_t n = std::min(from.maxima.size(), to.maxima.size());
  std::copy_n(from.maxima.begin(), n, to.maxima.begin());
  std::copy_n(from.minima.begin(), n, to.minima.begin());
  to.count = from.count;
  band = fromBand;
}

}  // namespace

bool BackgroundOverviews::Columns(int key, ColumnSet<std::int32_t>& columns, BandRect& band) const {
  if (!m_columnsDone.load()) return false;
  for (const auto& job : m_jobs) {
    if (job->key != key) continue;
    if (job->columnsFailed.load() || job->parts == 0) return false;
    CopyJobColumns(job->columns, job->band, columns, band);
    return true;
  }
  return false;
}

void BackgroundOverviews::Stop() {
  m_stop = true;
  m_pool.reset();  // joins the workers
}

void BackgroundOverviews::Clear() {
  Stop();
  m_jobs.clear();
}

bool BackgroundOverviews::Take(int key, NoiseZipData& zip, ColumnSet<std::int32_t>& columns, BandRect& band) {
  // A worker still running is stopped (its job is then incomplete); ended ones are joined.
  Stop();
  for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
    if ((*it)->key != key) continue;
    std::unique_ptr<Job> job = std::move(*it);
    m_jobs.erase(it);
    if (!job->complete) return false;
    zip = std::move(job->zip);
    CopyJobColumns(job->columns, job->band, columns, band);
    return true;
  }
  return false;
}

bool NoiseViewData::CopyZipWindowToColumns(NoiseZipData& zip, float startFraction, float widthFraction,
                                           std::int64_t first, std::int64_t last, const BandRect& plot) {
  const int p = plot.right - plot.left;
  const int a = static_cast<int>(static_cast<float>(p) * startFraction);
  const int b = static_cast<int>(static_cast<float>(p) * widthFraction + static_cast<float>(a));
  m_coarseColumns = false;
  m_intColumns.Reset(std::max({p, b, 0}) + 1);
  const int k = b - a + 1;
  const std::int64_t n = last - first + 1;
  if (k <= 0 || n <= 0 || a < 0) return true;
  const std::int64_t total = StoreCount();
  auto& cols = m_intColumns;
  if (zip.Failed()) zip.Close();  // an overview that failed is never read again
  const std::int64_t e = zip.GetEntryCount();
  if (n > kOverviewVisibleSamples && e > 0 && total > 0) {
    const std::int64_t fe = first * e / total;
    const std::int64_t count = n * e / total;
    if (count <= 0) return true;
    cols.count = b + 1;
    for (int t = 0; t < k; ++t) {
      const std::int64_t lo = fe + t * count / k;
      const std::int64_t hi = std::min(fe + (t + 1) * count / k, fe + count - 1);
      std::int32_t mx = -100000000;
      std::int32_t mn = 100000000;
      std::int32_t h = 0;
      std::int32_t l = 0;
      if (hi >= lo && zip.RangeMinMax(lo, hi - lo + 1, h, l)) {
        mx = std::max(mx, h);
        mn = std::min(mn, l);
      }
      cols.maxima[a + t] = mx;
      cols.minima[a + t] = mn;
    }
    if (!zip.Failed()) return true;
    // The overview's file could not be read: it is dropped and the samples are drawn.
    zip.Close();
    cols.Reset(std::max({p, b, 0}) + 1);
  }
  if (k >= n) return true;  // fewer samples than columns: the trace is not drawn
  cols.count = b + 1;
  for (int t = 0; t < k; ++t) {
    const std::int64_t lo = first + t * n / k;
    const std::int64_t hi = std::min(first + (t + 1) * n / k, last);
    std::int32_t mx = -100000000;
    std::int32_t mn = 100000000;
    ForEachIntBlock(lo, hi - lo + 1, [&](std::int64_t, const std::int32_t* v, int c, const unsigned char* valid) {
      for (int q = 0; q < c; ++q) {
        if (valid != nullptr && !valid[q]) continue;
        mx = std::max(mx, v[q]);
        mn = std::min(mn, v[q]);
      }
    });
    cols.maxima[a + t] = mx;
    cols.minima[a + t] = mn;
  }
  return true;
}
