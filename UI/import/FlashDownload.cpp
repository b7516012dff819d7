#include "import/FlashDownload.h"
#include "platform/os/ErrorText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "document/DocServices.h"
#include "foundation/StringTable.h"

namespace fs = std::filesystem;

namespace {

std::uint16_t Word(const std::uint8_t* table, int i) {
  return std::uint16_t(table[2 * i] | table[2 * i + 1] << 8);
}

bool IsStartWord(std::uint16_t w) { return w >= 0x4002 && w <= 0x7FFF; }

}  // namespace

CFlashDownload::CFlashDownload(CInstrumentTable& table, std::shared_ptr<IHidReplyOwner> owner,
                               IFlashDownloadClient& client, fs::path folder)
    : m_table(table), m_owner(std::move(owner)), m_client(client), m_folder(std::move(folder)) {}

int CFlashDownload::FileNumberFromPath(const std::string& path) {
  std::string tail = path.size() > 8 ? path.substr(path.size() - 8) : path;
  return std::atoi(tail.c_str());
}

std::string CFlashDownload::SafeFileName(const std::string& path) {
  auto cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string safe;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == ':') continue;
    safe += char(c);
  }
  if (safe.empty() || safe == "." || safe == "..") return {};
  while (!safe.empty() && safe.front() == '.') safe.erase(safe.begin());
  return safe;
}

int CFlashDownload::FindFirstBlock(const std::uint8_t* table, int length, int fileNumber) {
  int count = 0;
  for (int i = 0; 2 * i + 1 < length; ++i) {
    if (IsStartWord(Word(table, i)) && ++count == fileNumber) return i;
  }
  return -1;
}

std::vector<std::uint32_t> CFlashDownload::FindFileBlocks(const std::uint8_t* table, int length,
                                                          int fileNumber) {
  std::vector<std::uint32_t> blocks;
  int words = length / 2;
  int j = FindFirstBlock(table, length, fileNumber);
  if (j < 0) return blocks;
  blocks.push_back(std::uint32_t(j));
  if (Word(table, j) == 0x7FFF) return blocks;
  for (int i = j; i < words; ++i) {
    std::uint16_t w = Word(table, i);
    blocks.push_back(w);
    if (w == 0x3FFF || w == 0x7FFF) break;
  }
  return blocks;
}

bool CFlashDownload::IsBlankPage(const std::uint8_t* page, int length) {
  if (length < 10) return false;
  return std::all_of(page, page + 10, [](std::uint8_t b) { return b == 0xFF; });
}

bool CFlashDownload::Request(std::uint8_t command, std::uint32_t address, int length,
                             std::int32_t start, int kind) {
  if (m_table.IsInstrumentBusy(m_index) || !m_table.GetConnectedDevice(m_index)) {
    DocMessageBox(LoadStr(4166), mb::ICONWARNING);
    return false;
  }
  m_table.ReleaseInstrumentReply(m_index);
  m_table.GetConnectedDevice(m_index)->SetReplyKind(kind);
  auto request = CHidOperate::BuildRequest(command, address, length);
  m_waitKind = kind;
  return m_table.SendToInstrument(request, length, start, m_owner, m_index) == 1;
}

bool CFlashDownload::IsAwaited(const HidReply& reply) const {
  // A reply of a request that was ended (a download broken off just before) may still be on
  // its way; only the reply to the request in flight moves the download on.
  return m_running && reply.kind == m_waitKind;
}

std::string CFlashDownload::CopyName(const std::string& number, const std::string& name) {
  return "copy_" + SafeFileName(number) + "_" + name;
}

std::string CFlashDownload::TextCopyName(const std::string& name) {
  // The instrument names its file as it likes; the copy shown ends in ".txt" whatever that
  // name says, so that the desktop opens it as text, never with a program the name chooses.
  const std::string tail = ".txt";
  const bool hasTail = name.size() > tail.size() &&
                       std::equal(tail.begin(), tail.end(), name.end() - tail.size(), [](char t, char c) {
                         return std::tolower(static_cast<unsigned char>(c)) == t;
                       });
  return hasTail ? name : name + tail;
}

void CFlashDownload::Cancel() {
  if (!m_running) return;
  // The request in flight ends here; what it still brings is never handled.
  if (m_waitKind >= 0) m_table.ReleaseInstrumentReply(m_index);
  Finish(false);
}

bool CFlashDownload::Start(const std::string& instrumentPath, int index, Kind kind) {
  Cancel();  // a download still running fails, and its request in flight ends
  m_kind = kind;
  m_index = index;
  m_fileNumber = FileNumberFromPath(instrumentPath);
  m_name = SafeFileName(instrumentPath);
  if (m_name.empty() && kind != Kind::Log) return false;
  // Instruments number their files alike: a whole file's copy carries the instrument's number
  // too, and is taken as it is only for the same instrument's file.
  const std::string number = m_table.GetNumber(index);
  m_target = m_folder / (kind == Kind::WholeFile    ? CopyName(number, m_name)
                         : kind == Kind::FirstPages ? TextCopyName(m_name)
                                                    : m_name);
  m_partial = m_target;
  m_partial += ".part";
  std::error_code ec;
  if (kind == Kind::WholeFile && !SafeFileName(number).empty() && fs::is_regular_file(m_target, ec)) {
    m_client.OnDownloadComplete(m_target.string(), true);
    return true;
  }
  m_blocks.clear();
  m_blockIndex = 0;
  m_pageCounter = 0;
  m_pagesRequested = 0;
  m_lastPercent = 0;
  m_waitKind = -1;
  m_running = true;
  if (!Request(hidcmd::ReadMemory, hidcmd::DirectoryAddress, hidcmd::DirectoryLength,
               std::int32_t(hidcmd::DirectoryAddress), HID_REPLY_DIRECTORY)) {
    m_running = false;
    return false;
  }
  return true;
}

void CFlashDownload::Finish(bool ok) {
  m_running = false;
  m_waitKind = -1;
  if (m_kind == Kind::Log) {
    if (ok)
      m_client.OnLogComplete();
    else
      m_client.OnDownloadFailed();
    return;
  }
  if (m_out.is_open()) m_out.close();
  std::error_code ec;
  if (ok) {
    fs::rename(m_partial, m_target, ec);
    if (!ec) {
      m_client.OnDownloadComplete(m_target.string(), m_kind == Kind::WholeFile);
      return;
    }
    DocMessageBox(m_target.string() + ": " + tarvex::os::ErrorText(ec), mb::ICONERROR);
  }
  fs::remove(m_partial, ec);
  m_client.OnDownloadFailed();
}

int CFlashDownload::OnInstrumentDirectory(const HidReply& reply) {
  if (!IsAwaited(reply)) return 1;
  if (!reply.complete) {
    Finish(false);
    return 1;
  }
  const auto* table = reply.data.data();
  int length = int(reply.data.size());
  if (m_kind == Kind::FirstPages) {
    int first = FindFirstBlock(table, length, m_fileNumber);
    if (first >= 0) m_blocks.assign(1, std::uint32_t(first));
  } else {
    m_blocks = FindFileBlocks(table, length, m_fileNumber);
  }
  if (m_blocks.empty()) {
    DocMessageBox(LoadStr(4014), mb::ICONWARNING);
    Finish(false);
    return 1;
  }
  if (m_kind == Kind::Log) {
    if (!Request(hidcmd::InfoBlock, 0, hidcmd::InfoLength, 0, HID_REPLY_INFO)) Finish(false);
    return 1;
  }
  // A fresh copy: never appended to what an earlier download left.
  std::error_code ec;
  fs::create_directories(m_folder, ec);
  m_out.open(m_partial, std::ios::binary | std::ios::trunc);
  if (!m_out) {
    DocMessageBox(m_partial.string() + ": " + tarvex::os::ErrorText(errno), mb::ICONERROR);
    Finish(false);
    return 1;
  }
  if (!Request(hidcmd::InfoBlock, 0, hidcmd::InfoLength, 0, HID_REPLY_INFO)) Finish(false);
  return 1;
}

bool CFlashDownload::RequestPage(int kind) {
  std::uint32_t address = m_blocks[m_blockIndex] * hidcmd::PagesPerBlock + std::uint32_t(m_pageCounter);
  if (!Request(hidcmd::FlashPage, address, hidcmd::PageLength, std::int32_t(m_pageBase), kind))
    return false;
  ++m_pagesRequested;
  if (++m_pageCounter == hidcmd::PagesPerBlock) {
    m_pageCounter = 0;
    ++m_blockIndex;
  }
  return true;
}

int CFlashDownload::OnInstrumentInfo(const HidReply& reply) {
  if (!IsAwaited(reply)) return 1;
  if (!reply.complete) {
    Finish(false);
    return 1;
  }
  CHidOperate::ParsePageBase(reply.data.data(), int(reply.data.size()), m_pageBase);
  if (!RequestPage(HID_REPLY_FIRST_PAGE)) Finish(false);
  return 1;
}

int CFlashDownload::OnInstrumentPage(const HidReply& reply) {
  if (!IsAwaited(reply)) return 1;
  if (!reply.complete) {
    Finish(false);
    return 1;
  }
  const auto* page = reply.data.data();
  int length = int(reply.data.size());
  if (m_kind == Kind::Log) return OnLogPage(page, length);
  bool blank = IsBlankPage(page, length);
  m_out.write(reinterpret_cast<const char*>(page), length);
  if (!m_out) {
    DocMessageBox(m_partial.string() + ": " + tarvex::os::ErrorText(errno), mb::ICONERROR);
    Finish(false);
    return 0;
  }
  if (m_kind == Kind::FirstPages) {
    if (m_pagesRequested >= kFirstPagesLimit || blank) {
      Finish(true);
    } else if (!RequestPage(HID_REPLY_PAGE)) {
      Finish(false);
    }
    return 1;
  }
  std::size_t totalPages = m_blocks.size() * std::size_t(hidcmd::PagesPerBlock);
  auto done = [&] { return m_blockIndex * hidcmd::PagesPerBlock + std::size_t(m_pageCounter); };
  if (blank) {
    // The rest of the file is blank flash: filled here without asking the instrument.
    while (m_blockIndex < m_blocks.size() && !m_client.IsDownloadCancelled()) {
      m_out.write(reinterpret_cast<const char*>(page), length);
      if (++m_pageCounter == hidcmd::PagesPerBlock) {
        m_pageCounter = 0;
        ++m_blockIndex;
      }
    }
  }
  int percent = int(done() * 100 / std::max<std::size_t>(totalPages, 1));
  if (percent > m_lastPercent) {
    m_lastPercent = percent;
    m_client.OnDownloadProgress(percent);
  }
  bool cancelled = m_client.IsDownloadCancelled();
  if (!blank && m_blockIndex < m_blocks.size() && !cancelled) {
    if (!RequestPage(HID_REPLY_PAGE)) Finish(false);
    return 1;
  }
  // A download broken off by the user is not the recording: no copy is kept.
  Finish(!cancelled);
  return 1;
}

int CFlashDownload::OnLogPage(const std::uint8_t* page, int length) {
  // The page just received: the record header when the first request of the first block
  // has been answered, the first page of rows when page 16 of it has.
  const bool header = m_blockIndex == 0 && m_pageCounter == 1;
  const bool laterPage = !(m_blockIndex == 0 && m_pageCounter == kLogFirstPage + 1);
  const bool more = m_client.OnLogPage(page, length, header, laterPage);
  if (header) {
    if (!more) {
      Finish(false);
      return 1;
    }
    m_pageCounter = kLogFirstPage;  // pages 1 to 15 hold nothing of the log
  } else if (!more) {
    Finish(true);
    return 1;
  }
  if (m_client.IsDownloadCancelled()) {
    Finish(false);
    return 1;
  }
  if (m_blockIndex >= m_blocks.size()) {
    Finish(true);  // every block read
    return 1;
  }
  if (!RequestPage(HID_REPLY_PAGE)) Finish(false);
  return 1;
}
