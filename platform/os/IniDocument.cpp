#include "platform/os/IniDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/os/FileReplace.h"
#include "platform/os/UserFile.h"
#include "platform/text/TextCodec.h"

namespace fs = std::filesystem;
using tarvex::text::EqualsNoCase;

namespace tarvex::os {
namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  std::size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

bool IsAscii(std::string_view s) {
  std::size_t i = 0;
  for (; s.size() - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

}  // namespace

bool IniDocument::Load(const fs::path& file, Encoding encoding) {
  std::string raw;
  const bool ok = ReadBytes(file, raw);
  Parse(ok ? std::string_view(raw) : std::string_view(), encoding);
  return ok;
}

bool IniDocument::ReadBytes(const fs::path& file, std::string& bytes) {
  bytes.clear();
  // A missing file reads as empty; a file that cannot be read (a folder, a pipe, no
  // permission, a read error) too, but the read fails: the caller's defaults apply. The file
  // is opened once and read a piece at a time (a settings file is mostly one piece); a read
  // that fills less than a piece has reached the end of the file.
  const int fd = OpenUserFile(file);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  char piece[8192];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(piece, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof piece) break;
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

void IniDocument::Parse(std::string_view raw, Encoding encoding) {
  encoding_ = encoding;
  bom_ = false;
  eol_ = "\r\n";
  lines_.clear();
  if (raw.substr(0, kBom.size()) == kBom) {
    bom_ = true;
    encoding_ = Encoding::Utf8;
    raw.remove_prefix(kBom.size());
  }
  if (raw.empty()) return;
  // Lines end with "\r\n", "\n" or a lone "\r"; the first line end found is the file's own,
  // used again when it is written. The bytes are split before conversion: '\n' and '\r' never
  // occur inside a GBK character.
  std::size_t brk = raw.find_first_of("\r\n");
  if (brk != std::string_view::npos) {
    if (raw[brk] == '\n')
      eol_ = "\n";
    else
      eol_ = brk + 1 < raw.size() && raw[brk + 1] == '\n' ? "\r\n" : "\r";
  }
  // Room for every line at once: one for each line end ("\r\n" counts once), and the last.
  std::size_t ends = 1;
  for (const char end : {'\r', '\n'})
    for (const char* at = raw.data(); (at = static_cast<const char*>(
                                            std::memchr(at, end, raw.data() + raw.size() - at)));
         ++at)
      if (end == '\r' || at == raw.data() || at[-1] != '\r') ++ends;
  lines_.reserve(ends);
  std::size_t pos = 0;
  while (pos < raw.size()) {
    brk = raw.find_first_of("\r\n", pos);
    const std::string_view bytes =
        raw.substr(pos, brk == std::string_view::npos ? std::string_view::npos : brk - pos);
    if (brk == std::string_view::npos)
      pos = raw.size();
    else if (raw[brk] == '\r' && brk + 1 < raw.size() && raw[brk + 1] == '\n')
      pos = brk + 2;
    else
      pos = brk + 1;
    // ASCII is the same in GBK and UTF-8: only a line with a high byte is converted.
    Line line = encoding_ == Encoding::Gbk && !IsAscii(bytes) ? ParseLine(text::GbkToUtf8(bytes))
                                                               : ParseLine(bytes);
    line.raw = std::string(bytes);
    line.hasRaw = true;
    lines_.push_back(std::move(line));
  }
}

bool IniDocument::IsStorableName(std::string_view name) {
  if (name.find_first_of("=[]\r\n") != std::string_view::npos) return false;
  if (!name.empty() && name.front() == ';') return false;
  return Trim(name).size() == name.size();
}

IniDocument::Line IniDocument::ParseLine(std::string_view raw) {
  Line line;
  std::string_view t = Trim(raw);
  if (!t.empty() && t.front() == '[') {
    std::size_t close = t.find(']');
    line.kind = Line::Section;
    line.text = std::string(Trim(t.substr(1, close == t.npos ? t.npos : close - 1)));
  } else if (t.empty() || t.front() == ';') {
    line.text = std::string(raw);
  } else {
    std::size_t eq = t.find('=');
    line.kind = Line::Key;
    if (eq == t.npos) {
      line.text = std::string(t);
      line.bare = true;
    } else {
      line.text = std::string(Trim(t.substr(0, eq)));
      line.value = std::string(Trim(t.substr(eq + 1)));
    }
  }
  return line;
}

std::string IniDocument::LineText(const Line& l) {
  switch (l.kind) {
    case Line::Section: return "[" + l.text + "]";
    case Line::Key: return l.bare ? l.text : l.text + "=" + l.value;
    case Line::Other: break;
  }
  return l.text;
}

bool IniDocument::Save(const fs::path& file, unsigned newFileMode) const {
  std::string bytes = bom_ ? std::string(kBom) : std::string();
  std::size_t size = bytes.size();
  for (const Line& l : lines_)
    size += (l.hasRaw ? l.raw.size() : l.text.size() + l.value.size() + 2) + eol_.size();
  bytes.reserve(size);  // a changed line takes no more bytes in GBK than in UTF-8
  for (const Line& l : lines_) {
    if (l.hasRaw)
      bytes += l.raw;
    else
      bytes += encoding_ == Encoding::Gbk ? text::Utf8ToGbk(LineText(l)) : LineText(l);
    bytes += eol_;
  }
  // Write beside the real file and rename over it, so that a failed write leaves the old
  // content; a link of the user's own to the file stays a link, another user's is refused.
  std::error_code ec;
  const fs::path target = ReplaceTargetOf(file.string());
  if (struct stat link {}; ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    errno = EACCES;
    return false;
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat old {};
  bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && target.has_parent_path()) {
    fs::create_directories(folder, ec);
    exists = ::stat(target.c_str(), &old) == 0;
  }

  static std::atomic<unsigned> counter{0};
  fs::path tmp = target;
  tmp += ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
  ::unlink(tmp.c_str());
  // An existing file's copy starts private and gets the file's mode once written; a new file
  // is made with the requested mode under the umask.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        exists ? 0600 : static_cast<mode_t>(newFileMode & 07777));
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      ok = false;
  }
  if (ok && exists) {
    // The owner is kept where allowed (as root, or a group of the user's); the mode always.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) {
    fs::rename(tmp, target, ec);
    ok = !ec;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

IniDocument::Line IniDocument::MakeLine(Line::Kind kind, std::string_view name,
                                        std::string_view value) {
  Line line;
  line.kind = kind;
  line.text = std::string(name);
  line.value = std::string(value);
  return line;
}

std::size_t IniDocument::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Section && EqualsNoCase(lines_[i].text, section)) return i;
  return npos;
}

std::size_t IniDocument::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
  return i;
}

std::size_t IniDocument::FindKey(std::size_t header, std::string_view key) const {
  const std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i)
    if (lines_[i].kind == Line::Key && EqualsNoCase(lines_[i].text, key)) return i;
  return npos;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  if (const std::string* v = Find(section, key)) return *v;
  return std::nullopt;
}

const std::string* IniDocument::Find(std::string_view section, std::string_view key) const {
  std::size_t h = FindSection(section);
  if (h == npos) return nullptr;
  std::size_t k = FindKey(h, key);
  if (k == npos) return nullptr;
  return &lines_[k].value;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& l : lines_)
    if (l.kind == Line::Section) names.push_back(l.text);
  return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  std::size_t h = FindSection(section);
  if (h == npos) return names;
  const std::size_t end = SectionEnd(h);
  for (std::size_t i = h + 1; i < end; ++i)
    if (lines_[i].kind == Line::Key) names.push_back(lines_[i].text);
  return names;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::size_t h = FindSection(section);
  if (h == npos) {
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
    lines_.push_back(MakeLine(Line::Section, section, {}));
    lines_.push_back(MakeLine(Line::Key, key, value));
    return;
  }
  std::size_t k = FindKey(h, key);
  if (k != npos) {
    lines_[k].value = std::string(value);
    lines_[k].bare = false;
    lines_[k].hasRaw = false;
    return;
  }
  // After the section's last non-blank line.
  std::size_t at = SectionEnd(h);
  while (at > h + 1 && lines_[at - 1].kind == Line::Other && Trim(lines_[at - 1].text).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                MakeLine(Line::Key, key, value));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  std::size_t h = FindSection(section);
  if (h == npos) return false;
  std::size_t k = FindKey(h, key);
  if (k == npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k));
  return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
  std::size_t h = FindSection(section);
  if (h == npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(h),
               lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(h)));
  return true;
}

}  // namespace tarvex::os
