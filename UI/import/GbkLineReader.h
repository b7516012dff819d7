#pragma once
// Reads an instrument text file line by line. The instruments end their lines with a carriage
// return only; a line feed after one is not a line end and becomes the first character of the
// next line. In the AnyEnd mode a line feed that does not follow a carriage return ends a line
// too, so files written with line feeds alone read as lines while every file of carriage
// returns (with or without line feeds behind them) reads as before; the AnyEndOrPair mode
// also takes a carriage return and the line feed right behind it as one line end. Text is GBK; ReadLine gives each whole line converted to UTF-8 (a line is always
// converted as a whole, since GBK trail bytes can look like ASCII punctuation).
#include <cstdint>
#include <functional>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tarvex::import {

// The first line end in text[from, end) by the AnyEnd rule: a carriage return, or a line feed
// whose byte before it (before, for the one at from; 0 when there is none) is not a carriage
// return. end when there is none.
inline size_t FindAnyLineEnd(const char* text, size_t from, size_t end, char before) {
  const void* cr = std::memchr(text + from, '\r', end - from);
  const size_t limit = cr != nullptr ? static_cast<size_t>(static_cast<const char*>(cr) - text) : end;
  size_t at = from;
  while (at < limit) {
    const void* lf = std::memchr(text + at, '\n', limit - at);
    if (lf == nullptr) break;
    const size_t i = static_cast<size_t>(static_cast<const char*>(lf) - text);
    if ((i > from ? text[i - 1] : before) != '\r') return i;
    at = i + 1;
  }
  return limit;
}

class GbkLineReader {
 public:
  enum class Ends {
    CarriageReturn,  // a carriage return ends a line
    AnyEnd,          // also a line feed that does not follow a carriage return
    AnyEndOrPair,    // as AnyEnd, and a line feed right after a carriage return is skipped
  };

  GbkLineReader() = default;
  ~GbkLineReader();
  GbkLineReader(const GbkLineReader&) = delete;
  GbkLineReader& operator=(const GbkLineReader&) = delete;

  // Opens the file for reading; false when it cannot be opened.
  bool Open(const std::filesystem::path& path, Ends ends = Ends::CarriageReturn);
  void Close();
  // The read's cancel check (document/ReadCancel.h): once cancelled() says so, the next read of a
  // line throws ReadCancelled, whatever the reader does with its lines.
  void SetCancel(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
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
  std::function<bool()> m_cancelled;
  std::unique_ptr<char[]> m_buffer;  // m_capacity bytes; only the bytes read are used
  size_t m_capacity = 0;
  size_t m_begin = 0;  // first unread byte in m_buffer
  size_t m_end = 0;    // end of the bytes in m_buffer
  bool m_eof = false;
  Ends m_ends = Ends::CarriageReturn;
  char m_lastByte = 0;  // the byte before m_begin (0 at the start of the file)
  std::uint64_t m_consumed = 0;
  std::uint64_t m_fileSize = 0;
  std::string m_converted;
};

// True when every byte is below 0x80 (the text reads the same in GBK and UTF-8).
bool IsAsciiText(std::string_view bytes);

}  // namespace tarvex::import
