#include "import/InstrumentTable.h"

#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "platform/hid/HidDevice.h"

Device_4700* CInstrumentTable::Entry(int index) const {
  std::lock_guard lock(m_mutex);
  if (index < 0 || index >= int(m_entries.size())) return nullptr;
  return m_entries[std::size_t(index)].get();
}

void CInstrumentTable::SetReadTimeout(int ms) {
  std::lock_guard lock(m_mutex);
  m_timeoutMs = ms;
  for (auto& e : m_entries) e->m_link->SetReadTimeout(ms);
}

std::string CInstrumentTable::GetDeviceName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CInstrumentTable::EnumerateInstruments() {
  auto found = hid::GetBackend()->Enumerate(hidcmd::VendorId, hidcmd::ProductId);
  {
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries) e->m_present = 0;
  }
  for (const auto& info : found) {
    if (info.vendorId != hidcmd::VendorId || info.productId != hidcmd::ProductId) continue;
    int index = FindDevice(info.path);
    std::lock_guard lock(m_mutex);
    if (index < 0) {
      auto entry = std::make_unique<Device_4700>();
      entry->m_path = info.path;
      entry->m_name = GetDeviceName(info.path);
      entry->m_link->SetReadTimeout(m_timeoutMs);
      entry->m_present = 1;
      m_entries.push_back(std::move(entry));
    } else {
      m_entries[std::size_t(index)]->m_present = 1;
    }
  }
  int count = GetCount();
  std::vector<bool> ask(std::size_t(count), false);
  for (int i = 0; i < count; ++i) {
    Device_4700* e = Entry(i);
    if (!e->m_present) {
      // The link of one that is gone lets go of its device node: while the node is held open
      // the kernel gives the instrument another node when it comes back, and it would no
      // longer be found under its path.
      e->m_link->Close();
      continue;
    }
    // A link that holds its present instrument already is left alone: any other device may
    // come or go while it runs a download, and that download must go on undisturbed. A new or
    // re-plugged instrument gets its device and is asked for its number.
    if (e->m_link->IsOpen() && e->m_link->GetDevicePath() == e->m_path) {
      // Asked again only while its number is missing (the question went unanswered) and the
      // link has been asked nothing else since: a download between two of its steps is idle
      // too, and must find the link free for its next request.
      CHidOperate& link = *e->m_link;
      ask[std::size_t(i)] = link.GetReplyText().empty() && !link.IsBusy() && link.GetReplyKind() == HID_REPLY_TEXT;
      continue;
    }
    ask[std::size_t(i)] = e->m_link->Open(hidcmd::VendorId, hidcmd::ProductId, e->m_path);
  }
  for (int i = 0; i < count; ++i) {
    if (ask[std::size_t(i)]) ReadInstrumentInfo(i);
  }
}

int CInstrumentTable::GetPresentCount() const {
  std::lock_guard lock(m_mutex);
  int n = 0;
  for (auto& e : m_entries) n += e->m_present ? 1 : 0;
  return n;
}

int CInstrumentTable::GetCount() const {
  std::lock_guard lock(m_mutex);
  return int(m_entries.size());
}

CHidOperate* CInstrumentTable::GetConnectedDevice(int index) const {
  Device_4700* e = Entry(index);
  return e && e->m_present ? e->m_link.get() : nullptr;
}

int CInstrumentTable::SendToInstrument(const std::vector<std::uint8_t>& request, int replyLength,
                                       std::int32_t startAddress,
                                       std::shared_ptr<IHidReplyOwner> owner, int index) {
  if (GetPresentCount() == 0) return 0;
  CHidOperate* link = GetConnectedDevice(index);
  if (!link) return -1;
  return link->SendRequest(request.data(), int(request.size()), replyLength, startAddress,
                           std::move(owner))
             ? 1
             : -1;
}

bool CInstrumentTable::IsInstrumentBusy(int index) const {
  if (GetPresentCount() == 0) return false;
  CHidOperate* link = GetConnectedDevice(index);
  return !link || link->IsBusy();
}

void CInstrumentTable::ReleaseInstrumentReply(int index) {
  if (CHidOperate* link = GetConnectedDevice(index)) link->ReleaseReply();
}

bool CInstrumentTable::ReadInstrumentInfo(int index) {
  if (GetPresentCount() == 0) return false;
  if (IsInstrumentBusy(index)) {
    DocMessageBox(LoadStr(4166), mb::ICONWARNING);
    return false;
  }
  ReleaseInstrumentReply(index);
  CHidOperate* link = GetConnectedDevice(index);
  link->SetReplyKind(HID_REPLY_TEXT);
  auto request = CHidOperate::BuildRequest(hidcmd::ReadMemory, hidcmd::IdAddress, hidcmd::IdLength);
  return SendToInstrument(request, hidcmd::IdLength, std::int32_t(hidcmd::IdAddress), m_owner,
                          index) == 1;
}

int CInstrumentTable::FindDevice(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i]->m_path == path) return int(i);
  }
  return -1;
}

std::string CInstrumentTable::GetNumber(int index) const {
  Device_4700* e = Entry(index);
  if (!e) return std::string();
  // A present instrument shows only what its own device answered (nothing until then: the
  // node may have been another instrument's); one that is gone shows what it was.
  return IsPresent(index) ? e->m_link->GetReplyText() : e->m_link->GetLastNumber();
}

std::string CInstrumentTable::GetDrive(int index) const {
  std::lock_guard lock(m_mutex);
  if (index < 0 || index >= int(m_entries.size())) return {};
  return m_entries[std::size_t(index)]->m_drive;
}

std::string CInstrumentTable::GetPath(int index) const {
  Device_4700* e = Entry(index);
  return e ? e->m_path : std::string();
}

bool CInstrumentTable::IsPresent(int index) const {
  std::lock_guard lock(m_mutex);
  return index >= 0 && index < int(m_entries.size()) && m_entries[std::size_t(index)]->m_present;
}

void CInstrumentTable::ScanInstrumentDrives() {
  auto backend = hid::GetBackend();
  int count = GetCount();
  for (int i = 0; i < count; ++i) {
    Device_4700* e = Entry(i);
    std::string drive = IsPresent(i) ? backend->FindMountPoint(e->m_path) : std::string();
    std::lock_guard lock(m_mutex);
    e->m_drive = drive;
  }
}
