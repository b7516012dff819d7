/*
 * Hands a parser's findings to whichever callbacks are bound, and gives it line reading on a file
 * that is closed at the latest with the object.
 */
#include "import/DeviceBase.h"

DeviceBase::DeviceBase() : m_onFileSize([](long) {}), m_onProgress([](long) {}) {}

DeviceBase::~DeviceBase() { CloseFile(); }

void DeviceBase::Parse(std::string) {}

void DeviceBase::ReportSize(long bytes) {
  if (m_onFileSize) m_onFileSize(bytes);
}

void DeviceBase::ReportProgress(long bytes) {
  if (m_onProgress) m_onProgress(bytes);
}

void DeviceBase::ReportRecord(const std::vector<std::string>& fields) {
  if (m_onRecord) m_onRecord(*this, fields);
}

void DeviceBase::ReportMessage(const std::string& text) {
  if (m_onMessage) m_onMessage(text);
}

// A longer line comes back in pieces over several calls; a last line without a line feed is still
// returned.
bool DeviceBase::ReadLine(std::string& line) {
  line.clear();
  if (!m_file) return false;
  constexpr std::size_t kMaxLine = 1023;
  while (line.size() < kMaxLine) {
    int c = std::getc(m_file);
    if (c == EOF) break;
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !line.empty();
}

void DeviceBase::CloseFile() {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
}
