#pragma once
// An INI file held in memory: sections, keys and the lines between them (comments, blank lines)
// kept as they were, so that a rewrite changes only what was set. Section and key names are
// compared without ASCII case; the first of duplicate sections or keys is the one used.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::os {

class IniDocument {
 public:
  enum class Encoding {
    Gbk,   // file text is GBK (a UTF-8 byte-order mark switches the file to UTF-8)
    Utf8,  // file text is UTF-8
  };

  // Reads the file. A missing file gives an empty document and true; false when the file
  // exists but cannot be read.
  bool Load(const std::filesystem::path& file, Encoding encoding);

  // The two halves of Load. ReadBytes replaces bytes with the file's bytes (none for a missing
  // file) and returns what Load would; Parse makes the document of bytes read that way.
  static bool ReadBytes(const std::filesystem::path& file, std::string& bytes);
  void Parse(std::string_view bytes, Encoding encoding);

  // Writes the document through a FileReplacement (links of the user's own followed, the file
  // keeps its mode and owner where allowed); a new file, and its folder, are made, the file with
  // newFileMode less the umask. False on failure, leaving the old file as it was.
  bool Save(const std::filesystem::path& file, unsigned newFileMode = 0666) const;

  // Whether a section or key name reads back as itself: no '=', '[' or ']', no ';' first, no
  // blanks at either end, no line break.
  static bool IsStorableName(std::string_view name);

  // Raw value (blanks around it removed) of key in section, or nothing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // The same without a copy: the value held, or null.
  const std::string* Find(std::string_view section, std::string_view key) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Sets key=value, adding the section and the key when missing.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes a key; true when it was there.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes a section and all its lines; true when it was there.
  bool DeleteSection(std::string_view section);

 private:
  struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string text;   // the original line (for Other) or the name (Section/Key)
    std::string value;  // Key only
    bool bare = false;  // a key line without '=' (written back as it was)
    // The line's bytes as read from the file; unchanged lines are written back byte for byte,
    // so bytes that do not convert cleanly are never lost.
    std::string raw;
    bool hasRaw = false;
  };
  // Index of the section header, or npos.
  std::size_t FindSection(std::string_view section) const;
  // One past the last line that belongs to the section starting at header.
  std::size_t SectionEnd(std::size_t header) const;
  std::size_t FindKey(std::size_t header, std::string_view key) const;
  static Line ParseLine(std::string_view utf8);
  static Line MakeLine(Line::Kind kind, std::string_view name, std::string_view value);
  static std::string LineText(const Line& line);

  std::vector<Line> lines_;
  Encoding encoding_ = Encoding::Gbk;
  bool bom_ = false;
  std::string eol_ = "\r\n";  // the file's own line end: "\r\n", "\n" or "\r"
};

}  // namespace tarvex::os
