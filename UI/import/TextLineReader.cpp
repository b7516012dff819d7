#include "import/TextLineReader.h"

#include <emmintrin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "platform/text/TextCodec.h"
#include "platform/os/UserFile.h"
#include "document/ReadCancel.h"

namespace tarvex::readers {

namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr char kCtrlZ = 0x1A;


// The first byte of [p, end) that is a carriage return, a line feed or the text end (Ctrl-Z);
// end when there is none. Sixteen bytes are tested at a time.
const char* FindLineByte(const char* p, const char* end) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i z = _mm_set1_epi8(kCtrlZ);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, z)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
    p += 16;
  }
  for (; p < end; ++p) {
    if (*p == '\r' || *p == '\n' || *p == kCtrlZ) return p;
  }
  return end;
}
}  // namespace

TextLineReader::~TextLineReader() { Close(); }

bool TextLineReader::Open(const std::string& path, Ends ends) {
  Close();
  m_fd = tarvex::os::OpenUserFile(path);
  if (m_fd < 0) return false;
  m_ends = ends;
  struct stat st {};
  m_fileSize = ::fstat(m_fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // No larger than the file (a file that grows meanwhile is read in more fills). Every byte
  // used is read first, so the buffer is not cleared.
  const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes, m_fileSize + 1));
  if (!m_buffer || m_capacity < bytes) {
    m_buffer.reset(new char[bytes]);
    m_capacity = bytes;
  }
  m_pos = m_size = 0;
  m_bufferStart = 0;
  m_textEnd = false;
  return true;
}

void TextLineReader::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_pos = m_size = 0;
  m_bufferStart = 0;
  m_fileSize = 0;
}

bool TextLineReader::Seek(std::uint64_t offset) {
  if (m_fd < 0) return false;
  if (::lseek(m_fd, static_cast<off_t>(static_cast<long>(offset)), SEEK_SET) < 0) return false;
  m_bufferStart = offset;
  m_pos = m_size = 0;
  m_textEnd = false;
  return true;
}

bool TextLineReader::Fill() {
  m_bufferStart += m_size;
  m_pos = 0;
  m_size = 0;
  // As a buffered read does: the whole buffer, short only at the end of the file or an error.
  while (m_size < m_capacity) {
    const ssize_t got = ::read(m_fd, m_buffer.get() + m_size, m_capacity - m_size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    m_size += static_cast<std::size_t>(got);
  }
  return m_size > 0;
}

int TextLineReader::Peek() {
  if (m_textEnd || m_fd < 0) return -1;
  if (m_pos >= m_size && !Fill()) return -1;
  return static_cast<unsigned char>(m_buffer[m_pos]);
}

bool TextLineReader::ReadLine(TextLine& line, std::size_t maxChars) {
  if (!ReadGbkLine(line.gbk, maxChars)) {
    line.utf8.clear();
    return false;
  }
  tarvex::text::GbkToUtf8(line.gbk, line.utf8);
  return true;
}

bool TextLineReader::ReadGbkLine(std::string& gbk, std::size_t maxChars) {
  if (m_cancelled && m_cancelled()) throw tarvex::import::ReadCancelled{};
  gbk.clear();
  bool any = false;
  while (gbk.size() < maxChars) {
    if (Peek() < 0) break;
    // A run of ordinary characters is taken at once.
    const char* buffer = m_buffer.get();
    const std::size_t limit = std::min(m_size, m_pos + (maxChars - gbk.size()));
    const std::size_t p = static_cast<std::size_t>(FindLineByte(buffer + m_pos, buffer + limit) - buffer);
    if (p > m_pos) {
      gbk.append(buffer + m_pos, p - m_pos);
      m_pos = p;
      any = true;
      continue;
    }
    const char c = buffer[m_pos];
    if (c == kCtrlZ) {  // text mode: the text ends here
      m_textEnd = true;
      break;
    }
    ++m_pos;
    any = true;
    if (c == '\n') {
      gbk.push_back('\n');
      if (m_ends == Ends::Newline) break;
      continue;
    }
    // A carriage return: with a line feed after it, one line end.
    const bool pairedFeed = Peek() == '\n';
    if (pairedFeed) ++m_pos;
    if (m_ends == Ends::CarriageReturn) break;
    if (pairedFeed) {
      gbk.push_back('\n');
      break;
    }
    gbk.push_back('\r');
  }
  return any;
}

}  // namespace tarvex::readers
