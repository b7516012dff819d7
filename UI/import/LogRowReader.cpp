#include "import/LogRowReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <thread>

#include "import/GbkLineReader.h"
#include "import/LocalTime.h"
#include "import/LogRowScan.h"
#include "platform/text/TextCodec.h"
#include "platform/os/UserFile.h"
#include "platform/sync/SideBySidePool.h"
#include "document/ReadCancel.h"

namespace tarvex::import {

namespace {

constexpr std::uint64_t kChunkBytes = 512 << 10;
// The last row of a piece is completed from the bytes behind the piece: a row is short, so
// the first read behind it is small, and each further one twice as long up to kReadStep.
constexpr size_t kFirstReadStep = 1 << 10;
constexpr size_t kReadStep = 64 << 10;

}  // namespace

namespace {

bool ReadAt(int fd, char* dest, size_t length, std::uint64_t offset, size_t& got) {
  got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd, dest + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Reads the rows that start inside [c.m_start, c.m_end): a row starts at the first byte of the
// rows or behind a line end (FindAnyLineEnd); the last row may run past c.m_end to its line
// end. The two bytes before the piece are read as well: they tell whether a line end lies
// just before it, and the first row is scanned knowing the byte before it.
void LogRowBatch::ReadPiece(int fd, std::uint64_t begin, std::uint64_t fileSize) {
  LogRowBatch& c = *this;
  const std::uint64_t from = c.m_start >= 2 ? c.m_start - 2 : 0;
  const size_t lead = static_cast<size_t>(c.m_start - from);
  const size_t length = static_cast<size_t>(c.m_end - from);
  // The usual completion of the last row is read with the piece: the bytes behind it up to
  // kFirstReadStep (no more than the file has).
  const size_t behind = static_cast<size_t>(
      std::min<std::uint64_t>(kFirstReadStep, fileSize > c.m_end ? fileSize - c.m_end : 0));
  c.Reserve(length + kFirstReadStep);
  char* buf = c.m_buffer.get();
  size_t read = 0;
  if (!ReadAt(fd, buf, length + behind, from, read)) read = 0;
  size_t got = std::min(read, length);  // what was read of the piece itself
  c.m_textBegin = 0;
  c.m_textSize = 0;
  size_t first = lead;
  if (c.m_start > begin) {
    // The first line end from the byte before the piece on.
    const size_t e = FindAnyLineEnd(buf, lead - 1, got, lead >= 2 ? buf[lead - 2] : 0);
    if (e >= got) return;  // a row from an earlier piece runs through this one
    first = e + 1;
  }
  if (first >= got) return;
  // Complete the last row: first from the bytes read behind the piece, then in further reads.
  if (got == length && c.m_end < fileSize &&
      FindAnyLineEnd(buf, got - 1, got, got >= 2 ? buf[got - 2] : 0) == got) {
    const size_t e = FindAnyLineEnd(buf, got, read, buf[got - 1]);
    if (e < read) {
      got = e + 1;
    } else {
      got = read;
      if (read - length == behind && behind == kFirstReadStep) {
        for (size_t step = 2 * kFirstReadStep;; step = std::min(2 * step, kReadStep)) {
          c.Reserve(got + step);
          buf = c.m_buffer.get();
          size_t more = 0;
          if (!ReadAt(fd, buf + got, step, from + got, more) || more == 0) break;
          const size_t end = FindAnyLineEnd(buf, got, got + more, buf[got - 1]);
          if (end < got + more) {
            got = end + 1;
            break;
          }
          got += more;
        }
      }
    }
  }
  // What lies behind the text is read (and ignored) by the row scan: make it spaces.
  std::memset(buf + got, ' ', 160);
  c.m_textBegin = first;
  c.m_textSize = got - first;
}

// Reads and scans one piece: per row its line, field count, date and time, and the values of
// the wanted fields, in one pass over each field.
void LogRowBatch::Fill(int fd, std::uint64_t begin, std::uint64_t fileSize, const std::vector<int>& wanted) {
  LogRowBatch& c = *this;
  ReadPiece(fd, begin, fileSize);
  LocalTimeCache cache;
  RowDateCache dates;
  FieldValueCache valueCache(c.Text().size());
  std::array<std::string_view, kMaxRowFields> fields;
  std::array<int, kMaxRowFields> slotOf;
  slotOf.fill(-1);
  for (size_t k = 0; k < wanted.size(); ++k) {
    if (wanted[k] >= 0 && wanted[k] < kMaxRowFields && slotOf[wanted[k]] < 0) {
      slotOf[wanted[k]] = static_cast<int>(k);
    }
  }
  const size_t nf = wanted.size();
  std::array<float, kMaxRowFields> rowValues;
  const char* base = c.Text().data();
  const size_t size = c.Text().size();
  const char before = c.m_textBegin > 0 ? base[-1] : 0;  // the byte before the first row
  size_t pos = 0;
  c.m_rows.reserve(size / 40 + 1);
  c.m_fieldCount = nf;
  c.ValuesFor(size / 40 + 1);
  while (pos < size) {
    const size_t end = FindAnyLineEnd(base, pos, size, pos > 0 ? base[pos - 1] : before);
    LogRowBatch::Row r;
    if (end == pos) {
      c.m_endsRows = true;
      break;
    }
    std::string_view line(base + pos, end - pos);
    r.lineOffset = static_cast<std::uint32_t>(pos);
    int n = ScanRowFields(line, fields, slotOf, rowValues, &valueCache, true, true);
    if (n < 0) {
      // GBK text: converted first, then split.
      r.converted = 1;
      r.lineOffset = static_cast<std::uint32_t>(c.m_converted.size());
      c.m_converted += tarvex::text::GbkToUtf8(line);
      line = std::string_view(c.m_converted).substr(r.lineOffset);
      n = ScanRowFields(line, fields, slotOf, rowValues, &valueCache);
    }
    r.lineLength = static_cast<std::uint32_t>(line.size());
    r.fields = static_cast<std::uint8_t>(n);
    if (n >= 2) {
      float fraction = 0;
      r.timeOk = ScanRowTime(r.time, fields[0], fields[1], fraction, &cache, &dates);
      r.fraction = fraction;
    }
    float* out = c.ValuesFor(c.m_rows.size() + 1) + c.m_rows.size() * nf;
    for (size_t k = 0; k < nf; ++k) {
      const int f = wanted[k];
      out[k] = f < n ? rowValues[static_cast<size_t>(slotOf[f])] : 0.0f;
    }
    c.m_rows.push_back(r);
    pos = end + 1;
  }
  c.m_rowCount = c.m_rows.size();
  c.m_index.assign(c.m_rowCount, -1);
}


LogRowReader::LogRowReader(const std::filesystem::path& path, std::uint64_t offset,
                           std::vector<int> fields, unsigned threads,
                           std::uint64_t pieceBytes)
    : m_fields(std::move(fields)), m_pieceBytes(pieceBytes > 0 ? pieceBytes : kChunkBytes) {
  m_lastValues.assign(m_fields.size(), 0.0f);
  if (threads == 0) {
    // The machine's processors, asked once (the library reads a system file for it).
    static const unsigned machine = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = machine;
  }
  m_threads = threads;
  m_fd = tarvex::os::OpenUserFile(path);
  if (m_fd < 0) return;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) {
    ::close(m_fd);
    m_fd = -1;
    return;
  }
  m_fileSize = static_cast<std::uint64_t>(st.st_size);
  m_begin = std::min<std::uint64_t>(offset, m_fileSize);
  m_nextStart = m_begin;
  // Rows that make one piece are scanned and stored by the calling thread: workers would
  // have nothing to do at the same time.
  if (m_fileSize - m_begin <= m_pieceBytes) m_threads = 1;
}

LogRowReader::~LogRowReader() {
  for (auto& p : m_pending) {
    if (p.second.valid()) p.second.wait();
  }
  Finish();
  if (m_fd >= 0) ::close(m_fd);
}

// Keeps one piece more in work than there are threads.
void LogRowReader::Refill() {
  if (m_fd < 0) return;
  while (m_pending.size() < m_threads + 1 && m_nextStart < m_fileSize) {
    std::unique_ptr<LogRowBatch> batch;
    if (!m_spare.empty()) {
      batch = std::move(m_spare.back());
      m_spare.pop_back();
      batch->Clear();
    } else {
      batch = std::make_unique<LogRowBatch>();
    }
    batch->m_start = m_nextStart;
    batch->m_end = std::min(m_fileSize, m_nextStart + m_pieceBytes);
    m_nextStart = batch->m_end;
    LogRowBatch* c = batch.get();
    const std::vector<int>* wanted = &m_fields;
    const int fd = m_fd;
    const std::uint64_t begin = m_begin, size = m_fileSize;
    std::future<void> work;
    if (m_threads > 1) {
      if (!m_pool) m_pool = std::make_unique<tarvex::sync::SideBySidePool>(m_threads);
      work = m_pool->Submit([=] { c->Fill(fd, begin, size, *wanted); });
    } else {
      c->Fill(fd, begin, size, *wanted);
    }
    m_pending.emplace_back(std::move(batch), std::move(work));
  }
}

void LogRowBatch::Reserve(size_t bytes) {
  if (bytes <= m_capacity) return;
  const size_t capacity = std::max(bytes, m_capacity * 2);
  // Rows are scanned in 16-byte blocks and 8-byte fields that may reach up to 160 bytes past a
  // row's start, so that much more is allocated.
  std::unique_ptr<char[]> bigger(new char[capacity + 160]);
  if (m_buffer) std::memcpy(bigger.get(), m_buffer.get(), m_capacity);
  m_buffer = std::move(bigger);
  m_capacity = capacity;
}

float* LogRowBatch::ValuesFor(size_t rows) {
  const size_t need = rows * m_fieldCount;
  if (need > m_valueCapacity) {
    const size_t capacity = std::max(need, 2 * m_valueCapacity);
    std::unique_ptr<float[]> bigger(new float[capacity]);
    if (m_values) std::memcpy(bigger.get(), m_values.get(), m_valueCapacity * sizeof(float));
    m_values = std::move(bigger);
    m_valueCapacity = capacity;
  }
  return m_values.get();
}

void LogRowBatch::Clear() {
  m_textBegin = m_textSize = 0;
  m_converted.clear();
  m_rows.clear();
  m_index.clear();
  m_rowCount = 0;
  m_endsRows = false;
}

std::string_view LogRowBatch::Line(size_t i) const {
  const Row& r = m_rows[i];
  if (r.converted) return std::string_view(m_converted).substr(r.lineOffset, r.lineLength);
  return Text().substr(r.lineOffset, r.lineLength);
}

// Rows with fewer fields take the missing ones over from the row before them.
void LogRowReader::Resolve(LogRowBatch& b) {
  const size_t nf = m_fields.size();
  int complete = 2;
  for (int f : m_fields) complete = std::max(complete, f + 1);
  // The last row with a time field before the row at hand, found by one pass over the rows
  // (rows before `looked` are looked at), and its fields once split.
  std::ptrdiff_t lastTimeRow = -1;
  size_t looked = 0;
  std::ptrdiff_t splitRow = -1;
  std::array<std::string_view, kMaxRowFields> earlier;
  LocalTimeCache times;
  RowDateCache dates;
  for (size_t i = 0; i < b.m_rowCount; ++i) {
    LogRowBatch::Row& r = b.m_rows[i];
    if (r.fields >= complete && r.fields >= m_rowWidth) continue;
    const float* previous = i > 0 ? b.Values(i - 1) : m_lastValues.data();
    float* values = b.m_values.get() + i * nf;
    if (r.fields >= 2 && r.fields < m_rowWidth) {
      // Short by an empty column between tabs: each value from its own column, an empty one
      // as an empty (zero) sample.
      std::array<std::string_view, kMaxRowFields> tabbed;
      const int n = SplitTabFields(b.Line(i), tabbed);
      if (n > r.fields && !tabbed[0].empty() && !tabbed[1].empty()) {
        for (size_t k = 0; k < nf; ++k)
          if (m_fields[k] < n) values[k] = RowFieldValue(tabbed[static_cast<size_t>(m_fields[k])]);
        r.fields = n;
      }
    }
    if (r.fields >= complete) continue;
    for (size_t k = 0; k < nf; ++k) {
      if (m_fields[k] >= r.fields) values[k] = previous[k];
    }
    if (r.fields >= 2) continue;
    // The date and time: the row before this one's, or a new date with its time text.
    const LogRowBatch::Row* before = i > 0 ? &b.m_rows[i - 1] : nullptr;
    if (r.fields == 0) {
      r.timeOk = before ? before->timeOk : m_lastOk;
      r.time = before ? before->time : m_lastTime;
      r.fraction = before ? before->fraction : m_lastFraction;
      continue;
    }
    // The time text of the last row that had one.
    std::string_view timeText = m_lastTimeText;
    for (; looked < i; ++looked) {
      if (b.m_rows[looked].fields >= 2) lastTimeRow = static_cast<std::ptrdiff_t>(looked);
    }
    if (lastTimeRow >= 0) {
      if (splitRow != lastTimeRow) {
        SplitRowFields(b.Line(static_cast<size_t>(lastTimeRow)), earlier);
        splitRow = lastTimeRow;
      }
      timeText = earlier[1];
    }
    std::array<std::string_view, kMaxRowFields> fields;
    SplitRowFields(b.Line(i), fields);
    float fraction = 0;
    std::int64_t t = 0;
    r.timeOk = ScanRowTime(t, fields[0], timeText, fraction, &times, &dates);
    r.time = r.timeOk ? t : 0;
    r.fraction = fraction;
  }
  // What the next batch takes over.
  if (b.m_rowCount > 0) {
    const size_t last = b.m_rowCount - 1;
    m_lastValues.assign(b.Values(last), b.Values(last) + nf);
    m_lastOk = b.m_rows[last].timeOk != 0;
    m_lastTime = b.m_rows[last].time;
    m_lastFraction = b.m_rows[last].fraction;
    for (size_t j = b.m_rowCount; j-- > 0;) {
      if (b.m_rows[j].fields >= 2) {
        std::array<std::string_view, kMaxRowFields> fields;
        SplitRowFields(b.Line(j), fields);
        m_lastTimeText.assign(fields[1]);
        break;
      }
    }
  }
}

LogRowBatch* LogRowReader::NextBatch() {
  // A batch the caller did not store is used again for a later piece.
  if (m_current) m_spare.push_back(std::move(m_current));
  if (m_done || m_fd < 0) return nullptr;
  if (m_cancelled && m_cancelled()) throw ReadCancelled{};
  Refill();
  if (m_pending.empty()) {
    m_done = true;
    return nullptr;
  }
  if (m_pending.front().second.valid()) m_pending.front().second.get();
  m_current = std::move(m_pending.front().first);
  m_pending.pop_front();
  if (m_current->m_endsRows) m_done = true;
  Resolve(*m_current);
  Refill();
  return m_current.get();
}

namespace {

void StoreBatch(const LogRowBatch& b, const LogValueTargets& targets) {
  const size_t nf = targets.size();
  for (size_t i = 0; i < b.Size(); ++i) {
    const std::int32_t index = b.Index(i);
    if (index < 0) continue;
    const float* v = b.Values(i);
    for (size_t k = 0; k < nf; ++k) {
      if (targets[k] != nullptr) targets[k][index] = v[k];
    }
  }
}

}  // namespace

void LogRowReader::Store(const LogValueTargets& targets) {
  if (!m_current) return;
  LogRowBatch* b = m_current.get();
  std::future<void> work;
  if (m_threads > 1) {
    if (!m_pool) m_pool = std::make_unique<tarvex::sync::SideBySidePool>(m_threads);
    work = m_pool->Submit([b, targets] { StoreBatch(*b, targets); });
  } else {
    StoreBatch(*b, targets);
  }
  m_storing.emplace_back(std::move(m_current), std::move(work));
  // Let go of batches whose values are written.
  while (!m_storing.empty() && (!m_storing.front().second.valid() ||
                                m_storing.front().second.wait_for(std::chrono::seconds(0)) ==
                                    std::future_status::ready)) {
    m_spare.push_back(std::move(m_storing.front().first));
    m_storing.pop_front();
  }
}

void LogRowReader::Finish() {
  for (auto& p : m_storing) {
    if (p.second.valid()) p.second.wait();
  }
  m_storing.clear();
}

}  // namespace tarvex::import
