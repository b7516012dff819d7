#include "import/TextLineReader.h"

#include <algorithm>

#include "platform/text/TextCodec.h"
#include "platform/os/UserFile.h"

namespace tarvex::readers {

namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
}  // namespace

TextLineReader::~TextLineReader() { Close(); }

bool TextLineReader::Open(const std::string& path, Ends ends) {
  Close();
  m_file = tarvex::os::OpenUserFileStream(path);
  if (!m_file) return false;
  m_ends = ends;
  if (std::fseek(m_file, 0, SEEK_END) == 0) {
    long size = std::ftell(m_file);
    m_fileSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  }
  std::fseek(m_file, 0, SEEK_SET);
  // No larger than the file (a file that grows meanwhile is read in more fills).
  m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes, m_fileSize + 1)));
  m_pos = m_size = 0;
  m_bufferStart = 0;
  m_textEnd = false;
  return true;
}

void TextLineReader::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_pos = m_size = 0;
  m_bufferStart = 0;
  m_fileSize = 0;
}

bool TextLineReader::Seek(std::uint64_t offset) {
  if (!m_file) return false;
  if (std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  m_bufferStart = offset;
  m_pos = m_size = 0;
  m_textEnd = false;
  return true;
}

bool TextLineReader::Fill() {
  m_bufferStart += m_size;
  m_pos = 0;
  m_size = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
  return m_size > 0;
}

int TextLineReader::Peek() {
  if (m_textEnd || !m_file) return -1;
  if (m_pos >= m_size && !Fill()) return -1;
  return static_cast<unsigned char>(m_buffer[m_pos]);
}

bool TextLineReader::ReadLine(TextLine& line, std::size_t maxChars) {
  line.gbk.clear();
  line.utf8.clear();
  bool any = false;
  while (line.gbk.size() < maxChars) {
    if (Peek() < 0) break;
    // A run of ordinary characters is taken at once.
    const std::size_t limit = std::min(m_size, m_pos + (maxChars - line.gbk.size()));
    std::size_t p = m_pos;
    while (p < limit) {
      const char c = m_buffer[p];
      if (c == '\r' || c == '\n' || c == kCtrlZ) break;
      ++p;
    }
    if (p > m_pos) {
      line.gbk.append(m_buffer.data() + m_pos, p - m_pos);
      m_pos = p;
      any = true;
      continue;
    }
    const char c = m_buffer[m_pos];
    if (c == kCtrlZ) {  // text mode: the text ends here
      m_textEnd = true;
      break;
    }
    ++m_pos;
    any = true;
    if (c == '\n') {
      line.gbk.push_back('\n');
      if (m_ends == Ends::Newline) break;
      continue;
    }
    // A carriage return: with a line feed after it, one line end.
    const bool pairedFeed = Peek() == '\n';
    if (pairedFeed) ++m_pos;
    if (m_ends == Ends::CarriageReturn) break;
    if (pairedFeed) {
      line.gbk.push_back('\n');
      break;
    }
    line.gbk.push_back('\r');
  }
  if (!any) return false;
  line.utf8 = tarvex::text::GbkToUtf8(line.gbk);
  return true;
}

}  // namespace tarvex::readers
