// Opening workbooks of both formats: the file, its budget, the package's index and the shared
// strings of an XML workbook.
#include "platform/excel/Workbook.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>

#include "platform/excel/Package.h"
#include "platform/excel/ReadMeter.h"
#include "platform/excel/WorkbookInternal.h"
#include "platform/os/UserFile.h"
#include "platform/text/TextCodec.h"

namespace fs = std::filesystem;

namespace tarvex::excel {

namespace {

using tarvex::text::EndsWithNoCase;

}  // namespace

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

namespace {

// The user's file at path for reading, or -1 with the message of a file that cannot be read.
int OpenWorkbookFile(const fs::path& path, std::string* error, std::uint64_t& size) {
  const int fd = tarvex::os::OpenUserFile(path);
  if (fd < 0) {
    SetError(error, errno == ENOENT ? "工作簿文件 " + path.string() + " 不存在"
                                    : "文件 " + path.string() + " 不是可读的 Excel 工作簿（不是可以读取的文件）");
    return -1;
  }
  struct stat st {};
  size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return fd;
}

// What an open workbook file holds by its first bytes: a compound file is the binary format, a
// zip package the XML format, whatever the name says; a file of neither goes by its name
// (".xlsx" any case: the XML format), whose reader then tells what is wrong with it.
Workbook::Format FormatOfFile(int fd, const fs::path& path) {
  static constexpr unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  unsigned char head[8] = {};
  ssize_t got = -1;
  do {
    got = ::pread(fd, head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  if (got == ssize_t(sizeof head) && std::memcmp(head, kCompound, sizeof head) == 0) return Workbook::Format::Xls;
  // A zip's first record: a file's local header, or the end record of an empty package.
  if (got >= 4 && head[0] == 'P' && head[1] == 'K' &&
      ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6)))
    return Workbook::Format::Xlsx;
  return EndsWithNoCase(path.string(), ".xlsx") ? Workbook::Format::Xlsx : Workbook::Format::Xls;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string Workbook::StopText(const fs::path& path, const std::string& fallback) const {
  if (m_meter && m_meter->Cancelled()) return "工作簿 " + path.string() + " 的读取已取消";
  if (m_meter && m_meter->OverBudget()) return OverBudgetText(path);
  return fallback;
}

std::unique_ptr<Workbook> Workbook::Open(const fs::path& path, std::string* error,
                                         const CancelCheck& cancelled, RowReader* rows,
                                         const ReadBudget* budget, OpenFailure* failure,
                                         const ReadOptions& options) {
  if (failure) *failure = OpenFailure::Other;
  std::unique_ptr<Workbook> book(new Workbook());
  std::uint64_t size = 0;
  const int fd = OpenWorkbookFile(path, error, size);
  if (fd < 0) return nullptr;
  FdCloser closer{fd};
  book->m_meter = std::make_unique<ReadMeter>(budget ? *budget : WorkbookBudget(size), &cancelled);
  book->m_blockPlan = options.blocks;
  bool ok = FormatOfFile(fd, path) == Format::Xlsx ? book->LoadXlsx(path, fd, error, rows)
                                                  : book->LoadXls(path, error);
  if (!ok && failure)
    *failure = book->m_meter->Cancelled()    ? OpenFailure::Cancelled
               : book->m_meter->OverBudget() ? OpenFailure::OverBudget
                                             : OpenFailure::Other;
  // The read is over: what the workbook holds from now on is the user's to change.
  if (book->m_package) book->m_package->meter = nullptr;
  book->m_meter.reset();
  if (!ok) return nullptr;
  if (book->m_sheets.empty()) {
    SetError(error, "工作簿 " + path.string() + " 没有工作表");
    return nullptr;
  }
  if (failure) *failure = OpenFailure::None;
  return book;
}

Workbook::Format Workbook::FormatOf(const fs::path& path) {
  std::uint64_t size = 0;
  const int fd = OpenWorkbookFile(path, nullptr, size);
  if (fd < 0) return EndsWithNoCase(path.string(), ".xlsx") ? Format::Xlsx : Format::Xls;
  FdCloser closer{fd};
  return FormatOfFile(fd, path);
}

Sheet* Workbook::GetSheet(int index) {
  if (index < 0 || index >= SheetCount()) return nullptr;
  return m_sheets[index].get();
}

Sheet* Workbook::FindSheet(std::string_view name) {
  for (auto& s : m_sheets)
    if (s->Name() == name) return s.get();
  return nullptr;
}

bool Workbook::SheetNames(const fs::path& path, std::vector<std::string>& names,
                          std::string* error, const CancelCheck& cancelled) {
  names.clear();
  std::uint64_t size = 0;
  const int fd = OpenWorkbookFile(path, error, size);
  if (fd < 0) return false;
  FdCloser closer{fd};
  if (FormatOfFile(fd, path) == Format::Xls) {
    std::unique_ptr<Workbook> book = Open(path, error, cancelled);
    if (!book) return false;
    for (auto& sheet : book->m_sheets) names.push_back(sheet->Name());
    return true;
  }
  // Only the index parts are read: the package relationships, then the workbook part and its
  // relationships, within the budget of the file's size.
  ReadMeter meter(WorkbookBudget(size), &cancelled);
  Package package;
  package.meter = &meter;
  Package::Index index;
  std::set<std::string> first{"_rels/.rels"};
  bool ok = package.Load(fd, &first, meter);
  if (ok) {
    package.workbookPart = package.FindWorkbookPart();
    std::set<std::string> second{package.workbookPart, RelsPart(package.workbookPart)};
    ok = !package.workbookPart.empty() && package.Load(fd, &second, meter) && package.ReadIndex(index);
  }
  if (!ok) {
    SetError(error, meter.Cancelled()    ? "工作簿 " + path.string() + " 的读取已取消"
                    : meter.OverBudget() ? OverBudgetText(path)
                                         : "文件 " + path.string() + " 不是可读的 Excel 工作簿（已损坏或不完整）");
    return false;
  }
  if (index.sheets.empty()) {
    SetError(error, "工作簿 " + path.string() + " 没有工作表");
    return false;
  }
  for (auto& [name, part] : index.sheets) names.push_back(name);
  return true;
}

bool Workbook::LoadXlsx(const fs::path& path, int fd, std::string* error, RowReader* rows) {
  m_format = Format::Xlsx;
  const std::string damaged =
      "文件 " + path.string() + " 不是可读的 Excel 工作簿（已损坏或不完整）";
  ReadMeter& meter = *m_meter;
  auto package = std::make_unique<Package>();
  package->readLimit = meter.Budget().bytes;
  package->meter = &meter;
  Package::Index index;
  if (!package->Load(fd, nullptr, meter) ||
      (package->workbookPart = package->FindWorkbookPart()).empty() ||
      !package->ReadIndex(index)) {
    SetError(error, StopText(path, damaged));
    return false;
  }
  m_1904 = index.date1904;
  m_package = std::move(package);
  Package& pkg = *m_package;

  // Shared strings, read as a stream: each item's text (its t element, or the t elements of
  // its runs, phonetic runs left out), held as they grow.
  if (!pkg.sharedStringsPart.empty()) {
    if (!LoadSharedStrings()) {
      m_package.reset();
      SetError(error, StopText(path, damaged));
      return false;
    }
    pkg.originalStrings = m_sharedStrings.size();
  }

  // Styles: which cell formats show dates (none when the part cannot be read).
  for (const auto& [id, target] : index.targets) {
    if (!target.first.ends_with("/styles")) continue;
    if (!pkg.ReadDateStyles(target.second, m_dateStyles)) {
      if (meter.Stopped()) {
        m_package.reset();
        SetError(error, StopText(path, damaged));
        return false;
      }
      m_dateStyles.clear();
    }
    break;
  }

  int handed = -1;
  if (rows) {
    std::vector<std::string> names;
    for (auto& [name, part] : index.sheets) names.push_back(name);
    handed = rows->ChooseSheet(names);
  }
  for (std::size_t i = 0; i < index.sheets.size(); ++i) {
    const auto& [name, part] = index.sheets[i];
    if (!meter.Room(m_sheets) ||
        !meter.Hold(sizeof(Sheet) + ReadMeter::StringBytes(name.size()) + ReadMeter::StringBytes(part.size()))) {
      m_package.reset();
      SetError(error, StopText(path, damaged));
      return false;
    }
    std::unique_ptr<Sheet> sheet(new Sheet(this, name));
    sheet->m_part = part;
    if (!LoadXlsxSheet(*sheet, part, int(i) == handed ? rows : nullptr)) {
      m_package.reset();
      SetError(error, StopText(path, damaged));
      return false;
    }
    m_sheets.push_back(std::move(sheet));
  }
  return true;
}

namespace {

// Where the content of a part's root element starts, when the part holds nothing before the
// root but spaces and processing instructions (the XML declaration): 1 with bodyStart just
// after the root's start tag and its name as written, 0 while that has not come whole (more
// may follow unless all is set), -1 for a part of any other form (or a root without content).
int FindRootContent(std::string_view xml, bool all, std::size_t& bodyStart, std::string& name) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const int more = all ? -1 : 0;
  std::size_t at = xml.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (;;) {
    while (at < xml.size() && space(xml[at])) ++at;
    if (at + 1 >= xml.size()) return more;
    if (xml[at] != '<') return -1;
    if (xml[at + 1] != '?') break;
    const std::size_t end = xml.find("?>", at + 2);
    if (end == std::string_view::npos) return more;
    at = end + 2;
  }
  if (xml[at + 1] == '!' || xml[at + 1] == '/') return -1;
  const std::size_t open = at;
  at = StartTagEnd(xml, open);
  if (at == std::string_view::npos) return more;
  if (xml[at - 1] == '/') return -1;
  bodyStart = at + 1;
  const std::string_view tag = xml.substr(open + 1, at - open - 1);
  name.assign(tag.substr(0, tag.find_first_of(" \t\r\n")));
  return name.empty() ? -1 : 1;
}

}  // namespace

bool Workbook::LoadSharedStrings() {
  ReadMeter& meter = *m_meter;
  Package& pkg = *m_package;
  const std::string& part = pkg.sharedStringsPart;
  // The items as their elements come, from expat or from the scanner alike: each item's text
  // (its t element, or the t elements of its runs, phonetic runs left out), held as it grows.
  struct Items {
    Sheet::Texts& strings;
    ReadMeter& meter;
    XML_Parser xml = nullptr;
    bool inItem = false, inText = false, inPhonetic = false, bad = false;
    void Stop() {
      bad = true;
      if (xml) XML_StopParser(xml, XML_FALSE);
    }
    void Start(std::string_view name) {
      if (name == "si") {
        // An item left open before is dropped.
        inItem = true;
        strings.DropOpen();
      } else if (inItem && name == "rPh") {
        inPhonetic = true;
      } else if (inItem && !inPhonetic && name == "t") {
        inText = true;
      }
    }
    void End(std::string_view name) {
      if (name == "t") {
        inText = false;
      } else if (name == "rPh") {
        inPhonetic = false;
      } else if (name == "si" && inItem) {
        inItem = false;
        // The item's text was held as it grew; the list's room is held here.
        if (!meter.Room(strings.ends)) return Stop();
        strings.EndOpen();
      }
    }
    void Text(std::string_view text) {
      if (!inText) return;
      // The item's text grows at the end of the list's bytes.
      if (!meter.Room(strings.bytes, text.size())) return Stop();
      strings.bytes.append(text);
    }
  };
  auto runExpat = [&](Items& items, auto&& source) {
    return ParseWithExpat(
        meter, &items, &items.xml,
        [](void* data, const XML_Char* el, const XML_Char**) { static_cast<Items*>(data)->Start(XmlLocal(el)); },
        [](void* data, const XML_Char* el) { static_cast<Items*>(data)->End(XmlLocal(el)); },
        [](void* data, const XML_Char* s, int len) {
          static_cast<Items*>(data)->Text(std::string_view(s, static_cast<std::size_t>(len)));
        },
        items.bad, source);
  };

  // A large part's texts take no more bytes than the part: room for them is made at once
  // rather than by growing (each growth a copy into memory not yet touched).
  const std::uint64_t heldBefore = meter.Held();
  const Package::Part* found = pkg.Find(part);
  if (found && found->size >= Package::InflateAhead::kFromBytes && Package::SizePossible(*found) &&
      found->size <= meter.Budget().bytes / 8) {
    const std::size_t size = static_cast<std::size_t>(found->size);
    if (!meter.Room(m_sharedStrings.bytes, size)) return false;
    m_sharedStrings.bytes.reserve(size);
  }

  // The items are read by the scanner of cells (the part's prolog, root and end by expat, as
  // the part is unpacked); anything it does not read (comments, CDATA, unknown entities, a
  // part that expat then finds damaged) reads the whole part again by expat.
  Items items{m_sharedStrings, meter};
  bool refused = false;
  ScanState open;
  std::string buffer, name;
  enum class Phase { Head, Body, Tail } phase = Phase::Head;
  // The common item, <si><t>text</t></si> with a plain text, read whole at xml[i]: the same
  // starts, text and ends as the scan would give, through the meter as there.
  auto commonItem = [&](std::string_view xml, std::size_t i) -> std::size_t {
    constexpr std::size_t kNone = std::string_view::npos;
    if (xml.compare(i, 7, "<si><t>") != 0) return kNone;
    const std::size_t lt = FindShort(xml, '<', i + 7);
    if (lt == kNone || xml.compare(lt, 9, "</t></si>") != 0) return kNone;
    const std::string_view text = xml.substr(i + 7, lt - i - 7);
    if (text.find_first_of("&\r") != kNone) return kNone;
    const std::size_t after = lt + 9;
    if (!meter.Enter()) {
      items.Stop();
      return after;
    }
    items.Start("si");
    if (!meter.Enter()) {
      items.Stop();
      return after;
    }
    items.Start("t");
    if (!text.empty()) items.Text(text);
    if (items.bad) return after;
    meter.Leave();
    items.End("t");
    meter.Leave();
    items.End("si");
    return after;
  };
  // How a piece of the body ends: cut anywhere (more follows), just before a '<' (more
  // follows), or at the part's end.
  enum class Ends { Cut, BeforeTag, Part };
  // Reads the body in xml up to its last '<' (the whole of it unless cut); rest is where what
  // was not read begins. False stops the read.
  auto scanBody = [&](std::string_view xml, Ends ends, std::size_t& rest) {
    const bool last = ends == Ends::Part;
    rest = 0;
    const std::size_t lt = ends != Ends::Cut ? xml.size() : xml.rfind('<');
    if (lt == std::string_view::npos || lt == 0) {
      refused = last;
      return !last;
    }
    std::size_t endAt = std::string_view::npos;
    const bool read = ScanElements(
        xml.substr(0, lt), meter, open, name, &endAt,
        [&](const char* el, const char**) {
          if (!meter.Enter()) return items.Stop();
          items.Start(XmlLocal(el));
        },
        [&](const char* el) {
          meter.Leave();
          items.End(XmlLocal(el));
        },
        [&](std::string_view text) { items.Text(text); }, [&] { return items.bad; }, commonItem);
    if (items.bad || meter.Stopped()) return false;
    if (!read || (last && endAt == std::string_view::npos)) {
      refused = true;
      return false;
    }
    rest = endAt == std::string_view::npos ? lt : endAt;
    if (endAt != std::string_view::npos) phase = Phase::Tail;
    return true;
  };
  // Room for as many items as the root says it holds (uniqueCount; an item takes some bytes
  // of the part at least), made at once rather than by growing.
  auto reserveEnds = [&](std::string_view head) {
    const std::size_t key = head.rfind(" uniqueCount=");
    if (key == std::string_view::npos || key + 14 >= head.size()) return true;
    std::size_t count = 0;
    const char* first = head.data() + key + 14;
    const auto [end, ec] = std::from_chars(first, head.data() + head.size(), count);
    if (ec != std::errc() || end == first) return true;
    count = std::min<std::size_t>(count, static_cast<std::size_t>(found->size / 5));
    if (count <= m_sharedStrings.ends.capacity()) return true;
    if (!meter.Room(m_sharedStrings.ends, count)) return false;
    m_sharedStrings.ends.reserve(count);
    return true;
  };
  bool ok = runExpat(items, [&](auto& sink) {
    // Reads what buffer holds so far (ends: how it ends).
    auto advance = [&](Ends ends) {
      if (phase == Phase::Head) {
        std::size_t bodyStart = 0;
        const int got = FindRootContent(buffer, ends == Ends::Part, bodyStart, name);
        if (got < 0) refused = true;
        if (got <= 0) return !refused;
        if (found && found->size >= Package::InflateAhead::kFromBytes && !reserveEnds(buffer.substr(0, bodyStart)))
          return false;
        if (!sink(buffer.data(), bodyStart)) return false;
        buffer.erase(0, bodyStart);
        phase = Phase::Body;
      }
      return ReadBufferedBody(
          buffer, [&] { return phase == Phase::Body; },
          [&](std::string_view xml, std::size_t& rest) { return scanBody(xml, ends, rest); }, sink);
    };
    auto piece = [&](const char* data, std::size_t size) {
      if (phase == Phase::Tail) return sink(data, size);
      if (phase == Phase::Head) {
        if (!meter.Room(buffer, size)) return false;
        buffer.append(data, size);
        return advance(Ends::Cut);
      }
      return ReadBodyPiece(
          buffer, std::string_view(data, size), [&] { return phase == Phase::Body; },
          [&](std::size_t n) { return meter.Room(buffer, n); }, [&] { return advance(Ends::BeforeTag); },
          [&](std::string_view xml, std::size_t& rest) { return scanBody(xml, Ends::Cut, rest); }, sink);
    };
    return pkg.Stream(part, piece) && advance(Ends::Part);
  });
  // The scratch of the scan is freed here.
  meter.Free(buffer.capacity() + open.names.capacity() + open.decoded.capacity() + open.storage.capacity() +
             sizeof(std::size_t) * (open.starts.capacity() + open.offsets.capacity()) +
             sizeof(const char*) * open.atts.capacity());
  if (ok) return true;
  if (meter.Stopped()) return false;
  // Refused, or found damaged: read again by expat from the start, whose read decides. What
  // the scan held is given back.
  std::string().swap(m_sharedStrings.bytes);
  std::vector<std::size_t>().swap(m_sharedStrings.ends);
  meter.Free(meter.Held() - std::min(meter.Held(), heldBefore));
  Items again{m_sharedStrings, meter};
  return runExpat(again, [&](auto& sink) { return pkg.Stream(part, sink); });
}

}  // namespace tarvex::excel
