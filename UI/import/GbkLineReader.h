#pragma once
// Reads an instrument text file line by line. The instruments end their lines with a carriage
// return only; a line feed after one is not a line end and becomes the first character of the
// next line. Text is GBK; ReadLine gives each whole line converted to UTF-8 (a line is always
// converted as a whole, since GBK trail bytes can look like ASCII punctuation).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::import {

class GbkLineReader {
 public:
  GbkLineReader() = default;
  ~GbkLineReader();
  GbkLineReader(const GbkLineReader&) = delete;
  GbkLineReader& operator=(const GbkLineReader&) = delete;

  // Opens the file for reading; false when it cannot be opened.
  bool Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // The next line without its carriage return, as the file's GBK bytes; the view stays valid
  // until the next read. False at the end of the file (no bytes left) or on a read error.
  bool ReadRawLine(std::string_view& line);

  // The next line converted to UTF-8 (pure ASCII lines are taken as they are), as a view that
  // stays valid until the next read.
  bool ReadLine(std::string_view& line);

  // Bytes of the file consumed so far, and the file's size when it was opened.
  std::uint64_t Position() const { return m_consumed; }
  std::uint64_t FileSize() const { return m_fileSize; }

 private:
  bool Fill();

  int m_fd = -1;
  std::vector<char> m_buffer;
  size_t m_begin = 0;  // first unread byte in m_buffer
  size_t m_end = 0;    // end of the bytes in m_buffer
  bool m_eof = false;
  std::uint64_t m_consumed = 0;
  std::uint64_t m_fileSize = 0;
  std::string m_converted;
};

// True when every byte is below 0x80 (the text reads the same in GBK and UTF-8).
bool IsAsciiText(std::string_view bytes);

}  // namespace tarvex::import
