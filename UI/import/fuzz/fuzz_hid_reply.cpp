// Fuzz target: replies of the instrument over the HID link. A device that answers with the
// input's reports (65 bytes each, then it goes away) serves one request; the reply is then
// read by the parsers of instrument numbers, page bases, the flash directory and pages. The
// input's first byte chooses the reply kind (bits 0-6, of those the program asks for) and the
// request's mode (bit 7: addressed, as pages are read), the next two give the reply length
// (LE, at most 4096), the rest are the reports.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "import/FlashDownload.h"
#include "import/HidOperate.h"
#include "import/fuzz/FuzzSupport.h"
#include "platform/hid/HidDevice.h"

namespace {

constexpr unsigned short kVendor = 0xC253, kProduct = 0x1302;

class ReplayDevice : public hid::Device {
 public:
  explicit ReplayDevice(std::string_view reports) : m_reports(reports) {}
  // The reports come once the request is written (the link drops what came before).
  int Write(const std::uint8_t*, std::size_t length) override {
    std::lock_guard lock(m_mutex);
    m_written = true;
    return int(length);
  }
  int Read(std::uint8_t* data, std::size_t length, int) override {
    std::lock_guard lock(m_mutex);
    if (!m_written) return 0;  // nothing before the request
    if (m_at >= m_reports.size()) return -1;
    const std::size_t n = std::min({length, hid::kReportSize, m_reports.size() - m_at});
    std::memcpy(data, m_reports.data() + m_at, n);
    m_at += n;
    return int(n);
  }
 private:
  std::mutex m_mutex;
  std::string m_reports;
  std::size_t m_at = 0;
  bool m_written = false;
};

// Counts the handles of the link that are open: the input is done once the link and its
// reader have closed theirs.
class OpenHandles {
 public:
  void Opened() {
    std::lock_guard lock(m_mutex);
    ++m_open;
  }
  void Closed() {
    std::lock_guard lock(m_mutex);
    if (--m_open == 0) m_none.notify_all();
  }
  // False when a handle is still open at the deadline.
  bool WaitForNone(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    return m_none.wait_until(lock, deadline, [&] { return m_open == 0; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_none;
  int m_open = 0;
};

class ReplayBackend : public hid::Backend {
 public:
  std::shared_ptr<ReplayDevice> device;
  OpenHandles handles;
  std::vector<hid::DeviceInfo> Enumerate(unsigned short, unsigned short) override {
    return {{"/dev/hidraw-fuzz", kVendor, kProduct}};
  }
  std::unique_ptr<hid::Device> Open(const std::string&) override {
    // The link holds its own handle; it forwards to the device of this input and says when
    // it is closed.
    struct Forward : hid::Device {
      std::shared_ptr<ReplayDevice> d;
      OpenHandles* handles = nullptr;
      ~Forward() override { handles->Closed(); }
      int Write(const std::uint8_t* p, std::size_t n) override { return d->Write(p, n); }
      int Read(std::uint8_t* p, std::size_t n, int t) override { return d->Read(p, n, t); }
    };
    auto f = std::make_unique<Forward>();
    f->d = device;
    f->handles = &handles;
    handles.Opened();
    return f;
  }
  std::string FindMountPoint(const std::string&) override { return std::string(); }
};

class Owner : public IHidReplyOwner {
 public:
  void DeliverReply(unsigned, std::shared_ptr<const HidReply> reply, bool) override {
    std::lock_guard lock(m_mutex);
    m_reply = std::move(reply);
    m_ready.notify_all();
  }
  std::shared_ptr<const HidReply> Wait() {
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [&] { return m_reply != nullptr; });
    return m_reply;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::shared_ptr<const HidReply> m_reply;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  fuzzsupport::Init();
  if (size < 3) return 0;
  // The kinds of reply the program asks for (only these are delivered).
  constexpr int kKinds[] = {HID_REPLY_TEXT, HID_REPLY_INFO, HID_REPLY_DIRECTORY, HID_REPLY_FIRST_PAGE,
                            HID_REPLY_PAGE};
  const int kind = kKinds[(data[0] & 0x7F) % 5];
  const bool addressed = (data[0] & 0x80) != 0;
  const int length = std::min(int(data[1] | (data[2] << 8)), 4096);
  const std::string_view reports(reinterpret_cast<const char*>(data) + 3, size - 3);

  auto backend = std::make_shared<ReplayBackend>();
  backend->device = std::make_shared<ReplayDevice>(reports);
  hid::SetBackend(backend);
  {
    CHidOperate link;
    link.SetReadTimeout(50);
    link.SetChunkPause(0);
    if (link.Open(kVendor, kProduct, std::string())) {
      auto owner = std::make_shared<Owner>();
      link.SetReplyKind(kind);
      const auto request = CHidOperate::BuildRequest(1, addressed ? 0x1000 : 0, length);
      if (link.SendRequest(request.data(), int(request.size()), length, addressed ? 0x1000 : 0, owner)) {
        const std::shared_ptr<const HidReply> reply = owner->Wait();
        const std::uint8_t* bytes = reply->data.data();
        const int n = int(reply->data.size());
        CHidOperate::ExtractInstrumentNumber(bytes, n);
        std::uint32_t base = 0;
        CHidOperate::ParsePageBase(bytes, n, base);
        CFlashDownload::FindFirstBlock(bytes, n, 3);
        CFlashDownload::FindFileBlocks(bytes, n, 3);
        CFlashDownload::IsBlankPage(bytes, n);
        link.GetReplyText();
      }
    }
  }
  // The link's reader runs on a thread of its own that may still be ending: the input is done
  // once it has let go of the device (else the next input, and the leak check, would see this
  // one's reader). A reader that never does is a finding. (Woken by the last handle's close,
  // not by polling: on a busy machine each poll's sleep cost a time slice.)
  if (!backend->handles.WaitForNone(std::chrono::steady_clock::now() + std::chrono::seconds(20)))
    std::abort();
  // The handle is closed while the reader's thread ends: its last references go with it.
  while (backend->device.use_count() > 1) std::this_thread::yield();
  hid::SetBackend(nullptr);
  return 0;
}
