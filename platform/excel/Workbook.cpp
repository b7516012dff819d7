// Opening workbooks of both formats: the file, its budget, the package's index and the shared
// strings of an XML workbook.
#include "platform/excel/Workbook.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool Workbook::LoadSharedStrings() {
  struct Parser {
    Workbook* book = nullptr;
    ReadMeter* meter = nullptr;
    XML_Parser xml = nullptr;
    bool inItem = false, inText = false, inPhonetic = false, bad = false;
    void Stop() {
      bad = true;
      XML_StopParser(xml, XML_FALSE);
    }
  } parser;
  parser.book = this;
  parser.meter = m_meter.get();
  return ParseWithExpat(
      *m_meter, &parser, &parser.xml,
      [](void* data, const XML_Char* el, const XML_Char**) {
        Parser& p = *static_cast<Parser*>(data);
        const std::string_view name = XmlLocal(el);
        if (name == "si") {
          // An item left open before is dropped.
          p.inItem = true;
          p.book->m_sharedStrings.DropOpen();
        } else if (p.inItem && name == "rPh") {
          p.inPhonetic = true;
        } else if (p.inItem && !p.inPhonetic && name == "t") {
          p.inText = true;
        }
      },
      [](void* data, const XML_Char* el) {
        Parser& p = *static_cast<Parser*>(data);
        const std::string_view name = XmlLocal(el);
        if (name == "t") {
          p.inText = false;
        } else if (name == "rPh") {
          p.inPhonetic = false;
        } else if (name == "si" && p.inItem) {
          p.inItem = false;
          // The item's text was held as it grew; the list's room is held here.
          if (!p.meter->Room(p.book->m_sharedStrings.ends)) return p.Stop();
          p.book->m_sharedStrings.EndOpen();
        }
      },
      [](void* data, const XML_Char* s, int len) {
        Parser& p = *static_cast<Parser*>(data);
        if (!p.inText) return;
        // The item's text grows at the end of the list's bytes.
        std::string& bytes = p.book->m_sharedStrings.bytes;
        if (!p.meter->Room(bytes, std::size_t(len))) return p.Stop();
        bytes.append(s, static_cast<std::size_t>(len));
      },
      parser.bad,
      [&](auto& sink) { return m_package->Stream(m_package->sharedStringsPart, sink); });
}

}  // namespace tarvex::excel
