#pragma once
// Line reading of the instrument text files as the readers have always seen them: the file is
// read in text mode (a CR LF pair is one "\n", a lone CR stays a character, a Ctrl-Z byte ends
// the text), a read takes at most a fixed number of characters and keeps its line end, so a
// longer line continues as the next read. Files whose lines end in a carriage return alone are
// read with Ends::CarriageReturn. Positions (Tell, Seek) are raw byte offsets of the file.
//
// Lines are GBK; each line is also given converted to UTF-8 as a whole (GBK trail bytes can look
// like ASCII punctuation, so a line is never split before it is converted). Character positions
// within a line are positions in its GBK bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarvex::readers {

struct TextLine {
  std::string gbk;   // the characters as read, line end ("\n") kept when one was read
  std::string utf8;  // the same converted to UTF-8
  // Length of the line as read, in characters (GBK bytes), line end included.
  int Length() const { return static_cast<int>(gbk.size()); }
};

class TextLineReader {
 public:
  enum class Ends {
    Newline,         // a line ends after "\n" (CR LF read as "\n"); the "\n" is kept
    CarriageReturn,  // a line ends at a carriage return (a CR LF pair is one end); not kept
  };
  static constexpr std::size_t kLineChars = 1023;  // a read of a 1024-byte line buffer

  TextLineReader() = default;
  ~TextLineReader();
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  // Opens the file for reading; false when it cannot be opened.
  bool Open(const std::string& path, Ends ends = Ends::Newline);
  void Close();
  // The read's cancel check (document/ReadCancel.h): once cancelled() says so, the next read of a
  // line throws ReadCancelled, whatever the reader does with its lines.
  void SetCancel(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
  bool IsOpen() const { return m_fd >= 0; }

  // Reads the next line, at most maxChars characters (the line end counted in Newline mode).
  // False at the end of the text (nothing read).
  bool ReadLine(TextLine& line, std::size_t maxChars = kLineChars);
  // The same read giving only the GBK characters (TextLine::gbk), for a reader that needs no
  // converted text.
  bool ReadGbkLine(std::string& gbk, std::size_t maxChars = kLineChars);

  // Raw byte offset of the next byte to read.
  std::uint64_t Tell() const { return m_bufferStart + m_pos; }
  // Goes to a raw byte offset; false when the file cannot seek there.
  bool Seek(std::uint64_t offset);
  // Length of the file in bytes when it was opened.
  std::uint64_t FileSize() const { return m_fileSize; }

 private:
  // The next byte without consuming it; -1 at the end of the file.
  int Peek();
  bool Fill();

  int m_fd = -1;
  std::function<bool()> m_cancelled;
  Ends m_ends = Ends::Newline;
  std::unique_ptr<char[]> m_buffer;  // m_capacity bytes, kept while the reader lives
  std::size_t m_capacity = 0;
  std::size_t m_pos = 0;            // next byte in m_buffer
  std::size_t m_size = 0;           // bytes in m_buffer
  std::uint64_t m_bufferStart = 0;  // file offset of m_buffer[0]
  std::uint64_t m_fileSize = 0;
  bool m_textEnd = false;  // a Ctrl-Z byte was met
};

}  // namespace tarvex::readers
