#include "import/GbkLineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "platform/text/TextCodec.h"
#include "platform/os/UserFile.h"
#include "document/ReadCancel.h"

namespace tarvex::import {

namespace {
// The bytes read at a time; the buffer grows only when one line needs more.
constexpr size_t kChunk = 64 << 10;
}  // namespace

bool IsAsciiText(std::string_view bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  std::uint64_t acc = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    acc |= w;
  }
  for (; i < n; ++i) acc |= p[i];
  return (acc & 0x8080808080808080ULL) == 0;
}

GbkLineReader::~GbkLineReader() { Close(); }

bool GbkLineReader::Open(const std::filesystem::path& path, Ends ends) {
  Close();
  int fd = tarvex::os::OpenUserFile(path);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  m_fd = fd;
  m_fileSize = static_cast<std::uint64_t>(st.st_size);
  // The buffer grows when a line needs it: a small file gets a small one.
  m_capacity = std::min<std::size_t>(kChunk, std::max<std::size_t>(4096, m_fileSize + 1));
  m_buffer.reset(new char[m_capacity]);
  m_begin = m_end = 0;
  m_eof = false;
  m_consumed = 0;
  m_ends = ends;
  m_lastByte = 0;
  return true;
}

void GbkLineReader::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_buffer.reset();
  m_capacity = 0;
  m_begin = m_end = 0;
  m_eof = true;
}

// Moves the unread bytes to the front and reads more behind them; grows the buffer when a
// single line fills it. False when nothing more could be read.
bool GbkLineReader::Fill() {
  if (m_eof || m_fd < 0) return false;
  if (m_begin > 0) {
    std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
    m_end -= m_begin;
    m_begin = 0;
  }
  if (m_end == m_capacity) {
    std::unique_ptr<char[]> grown(new char[m_capacity * 2]);
    std::memcpy(grown.get(), m_buffer.get(), m_end);
    m_buffer = std::move(grown);
    m_capacity *= 2;
  }
  for (;;) {
    ssize_t got = ::read(m_fd, m_buffer.get() + m_end, m_capacity - m_end);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      m_eof = true;
      return false;
    }
    m_end += static_cast<size_t>(got);
    return true;
  }
}

bool GbkLineReader::ReadRawLine(std::string_view& line) {
  if (m_fd < 0) return false;
  if (m_cancelled && m_cancelled()) throw ReadCancelled{};
  if (m_ends == Ends::AnyEndOrPair && m_lastByte == '\r' && (m_begin < m_end || Fill()) &&
      m_buffer[m_begin] == '\n') {
    // The line feed of a CR LF pair belongs to the line end before it.
    ++m_begin;
    ++m_consumed;
    m_lastByte = '\n';
  }
  size_t scanFrom = m_begin;
  for (;;) {
    const char* base = m_buffer.get();
    size_t at = m_end;
    if (m_ends != Ends::CarriageReturn) {
      at = FindAnyLineEnd(base, scanFrom, m_end, scanFrom > m_begin ? base[scanFrom - 1] : m_lastByte);
    } else if (const void* cr = std::memchr(base + scanFrom, '\r', m_end - scanFrom)) {
      at = static_cast<size_t>(static_cast<const char*>(cr) - base);
    }
    if (at < m_end) {
      line = std::string_view(base + m_begin, at - m_begin);
      m_lastByte = base[at];
      m_consumed += at + 1 - m_begin;
      m_begin = at + 1;
      return true;
    }
    size_t scanned = m_end - m_begin;
    if (!Fill()) {
      if (m_end == m_begin) return false;
      // The last line of a file that does not end with a carriage return.
      line = std::string_view(m_buffer.get() + m_begin, m_end - m_begin);
      m_lastByte = m_buffer[m_end - 1];
      m_consumed += m_end - m_begin;
      m_begin = m_end;
      return true;
    }
    scanFrom = m_begin + scanned;
  }
}

bool GbkLineReader::ReadLine(std::string_view& line) {
  std::string_view raw;
  if (!ReadRawLine(raw)) return false;
  if (IsAsciiText(raw)) {
    line = raw;
  } else {
    tarvex::text::GbkToUtf8(raw, m_converted);
    line = m_converted;
  }
  return true;
}

}  // namespace tarvex::import
