#include "import/HidOperate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "document/DocServices.h"
#include "foundation/StringTable.h"
#include "platform/hid/HidDevice.h"
#include "foundation/AppMessages.h"

namespace {

constexpr int kChunk = 60;
constexpr int kSliceMs = 50;  // a reader looks at its request between reads this often

std::int32_t I32(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                      std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

}  // namespace

struct CHidOperate::State {
  mutable std::mutex mutex;  // everything below but the device's reads
  std::mutex readMutex;      // one reader on the device at a time
  std::shared_ptr<hid::Device> device;
  std::string path;
  // Positions are reckoned in 64 bits: a chunk position near the top of the signed 32-bit
  // range plus an offset must not overflow.
  std::int64_t startAddress = 0, expected = 0, basePosition = 0;
  std::int32_t remaining = 0, received = 0;
  int kind = 0;
  int replyLength = 0;
  std::shared_ptr<HidReply> reply;
  std::string replyText;
  std::string lastNumber;  // the last number any device of the link gave; kept when it goes
  std::shared_ptr<IHidReplyOwner> owner;
  std::uint8_t firstChunk[kChunk + 1] = {};
  bool firstChunkKept = false;      // firstChunk holds the previous page's first chunk
  bool candidatePending = false;    // a first chunk equal to the previous page's, held back
  std::uint8_t candidate[kChunk] = {};
  std::uint64_t generation = 0;
  std::condition_variable readerMoved;  // a reader has begun telling its owner, or has ended
  int timeoutMs = CHidOperate::kDefaultReadTimeoutMs;
  int pauseMs = 100;

  // The link lets go of its device (called with mutex held): the instrument's number goes with
  // it, since the node may be given to another instrument before this one answers again.
  void DropDevice() {
    device.reset();
    replyText.clear();
  }

  void Copy(std::int64_t offset, const std::uint8_t* payload, int n) {
    if (offset < 0 || n <= 0 || offset + n > replyLength) return;
    std::memcpy(reply->data.data() + offset, payload, std::size_t(n));
    reply->received += n;
  }

  // Places one report's payload (called with mutex held). pause: the instrument wants a
  // breather after this chunk.
  void PlaceChunk(const std::uint8_t* report, bool& pause) {
    const std::int64_t position = I32(report + 1);
    const std::uint8_t* payload = report + 5;
    if (startAddress != 0) {
      PlaceAddressed(position, payload);
      return;
    }
    if (position < 0) return;
    int n = std::min(remaining, kChunk);
    if (received != 0 && position == basePosition + received) {
      Copy(received, payload, n);
      received += n;
      remaining = remaining > kChunk ? remaining - kChunk : 0;
      pause = true;
    } else if (received != 0 && position >= basePosition) {
      // a repeat of a chunk already placed
    } else {
      // The first chunk, or one before the base: the reply starts over with it.
      remaining += received;
      std::fill(reply->data.begin(), reply->data.end(), 0);
      reply->received = 0;
      n = std::min(remaining, kChunk);
      Copy(0, payload, n);
      basePosition = position;
      received = n;
      remaining = remaining > kChunk ? remaining - kChunk : 0;
      pause = true;
    }
  }

  void Advance() {
    if (remaining > kChunk) {
      expected += kChunk;
      remaining -= kChunk;
    } else {
      remaining = 0;
      expected = 0;
    }
  }

  void PlaceAddressed(std::int64_t position, const std::uint8_t* payload) {
    bool pageStart = remaining == hidcmd::PageLength && kind >= HID_REPLY_FIRST_PAGE;
    if (pageStart && candidatePending && position == expected + kChunk) {
      // The held-back chunk was this page's own first chunk (two pages that begin alike).
      int n = std::min(remaining, kChunk);
      Copy(expected - startAddress, candidate, n);
      std::memcpy(firstChunk, candidate, std::size_t(n));
      candidatePending = false;
      Advance();
      pageStart = false;
    }
    if (position != expected) return;
    int n = std::min(remaining, kChunk);
    if (pageStart) {
      if (firstChunkKept && std::memcmp(payload, firstChunk, 50) == 0) {
        // Either the previous page's first chunk again or a page that begins like it: hold
        // it until the next chunk tells which.
        std::memcpy(candidate, payload, kChunk);
        candidatePending = true;
        return;
      }
      candidatePending = false;
      std::memset(firstChunk, 0, sizeof firstChunk);
      std::memcpy(firstChunk, payload, std::size_t(n));
      firstChunkKept = true;
    }
    Copy(position - startAddress, payload, n);
    Advance();
  }
};

namespace {

// Marks the reader ended when it returns, whichever way.
struct ReaderEnd {
  CHidOperate::State& s;
  std::atomic<int>& phase;
  ~ReaderEnd() {
    {
      std::lock_guard lock(s.mutex);
      phase = CHidOperate::kReaderEnded;
    }
    s.readerMoved.notify_all();
  }
};

void ReadThreadProc(std::shared_ptr<CHidOperate::State> s, std::uint64_t generation,
                    std::shared_ptr<hid::Device> device, std::shared_ptr<std::atomic<int>> phase) {
  const ReaderEnd end{*s, *phase};
  using Clock = std::chrono::steady_clock;
  bool failed = false, gone = false;
  {
    std::unique_lock reading(s->readMutex);
    for (;;) {
      int timeoutMs;
      {
        std::lock_guard lock(s->mutex);
        if (s->generation != generation) return;  // the request has ended
        if (s->remaining <= 0) break;
        timeoutMs = s->timeoutMs;
      }
      std::uint8_t report[hid::kReportSize] = {};
      int n = 0;
      auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
      for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        n = device->Read(report, sizeof report, int(std::clamp<long long>(left.count(), 0, kSliceMs)));
        if (n != 0) break;
        {
          std::lock_guard lock(s->mutex);
          if (s->generation != generation) return;
        }
        if (Clock::now() >= deadline) break;
      }
      if (n <= 0) {
        failed = true;
        gone = n < 0;
        break;
      }
      if (n < 5) continue;
      bool pause = false;
      int pauseMs = 0;
      {
        std::lock_guard lock(s->mutex);
        if (s->generation != generation) return;
        s->PlaceChunk(report, pause);
        pauseMs = s->pauseMs;
      }
      if (pause && pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
  }

  std::shared_ptr<HidReply> reply;
  std::shared_ptr<IHidReplyOwner> owner;
  int kind;
  {
    std::lock_guard lock(s->mutex);
    if (s->generation != generation) return;
    // From here the reader may wait for the user interface (a message box, a reply handed over
    // and waited for): the link's end does not wait for it then.
    *phase = CHidOperate::kReaderTelling;
    s->readerMoved.notify_all();
    // The request ends here, answered or not: a time-out never leaves the link busy.
    s->remaining = 0;
    // A device that failed (went away) is let go of: the link counts as closed, and the next
    // enumeration opens the instrument afresh when it is back.
    if (gone && s->device == device) s->DropDevice();
    reply = s->reply;
    reply->complete = !failed;
    owner = s->owner;
    kind = s->kind;
    // Only the instrument the link still holds gives the link its number.
    if (kind == HID_REPLY_TEXT && s->device == device) {
      s->replyText = CHidOperate::ExtractInstrumentNumber(reply->data.data(), int(reply->data.size()));
      if (!s->replyText.empty()) s->lastNumber = s->replyText;
    }
  }
  if (failed) DocMessageBox(LoadStr(4001), mb::ICONWARNING);
  if (!owner) return;
  switch (kind) {
    case HID_REPLY_TEXT: owner->DeliverReply(WM_HID_TEXT_REPLY, reply, false); break;
    case HID_REPLY_INFO: owner->DeliverReply(WM_HID_INFO_REPLY, reply, true); break;
    case HID_REPLY_DIRECTORY: owner->DeliverReply(WM_HID_DIRECTORY_REPLY, reply, false); break;
    default:
      if (kind >= HID_REPLY_FIRST_PAGE) owner->DeliverReply(WM_HID_PAGE_REPLY, reply, false);
      break;
  }
}

}  // namespace

CHidOperate::CHidOperate() : m_state(std::make_shared<State>()) {}

CHidOperate::~CHidOperate() {
  // A reader still reading sees its request ended, lets go of the device and is joined (it
  // looks at its request every kSliceMs). One already telling its owner may be waiting for the
  // thread that ends the link (a message box, a reply handed over and waited for): it cannot
  // be waited for there, and it ends by itself, holding the link's state until then.
  std::vector<Reader> readers;
  {
    std::lock_guard lock(m_readersMutex);
    readers.swap(m_readers);
  }
  std::unique_lock lock(m_state->mutex);
  ++m_state->generation;
  m_state->owner.reset();
  m_state->DropDevice();
  for (Reader& r : readers) {
    m_state->readerMoved.wait(lock, [&] { return *r.phase != kReaderReading; });
    if (*r.phase == kReaderEnded) {
      lock.unlock();
      r.thread.join();
      lock.lock();
    } else {
      r.thread.detach();
    }
  }
}

void CHidOperate::JoinEndedReaders() {
  std::lock_guard lock(m_readersMutex);
  std::erase_if(m_readers, [](Reader& r) {
    if (*r.phase != kReaderEnded) return false;
    r.thread.join();
    return true;
  });
}

bool CHidOperate::Open(unsigned short vendorId, unsigned short productId, const std::string& path) {
  return OpenByVidPid(vendorId, productId, path);
}

bool CHidOperate::OpenByVidPid(unsigned short vendorId, unsigned short productId,
                               const std::string& path) {
  auto backend = hid::GetBackend();
  for (const auto& info : backend->Enumerate(vendorId, productId)) {
    if (info.vendorId != vendorId || info.productId != productId) continue;
    if (!path.empty() && info.path != path) continue;
    std::shared_ptr<hid::Device> device = backend->Open(info.path);
    if (!device) continue;
    std::lock_guard lock(m_state->mutex);
    // A request that is running goes on with the device it was sent on and ends as it would
    // have: answered, or failed when that device has gone. Either way its owner hears of it.
    m_state->DropDevice();  // a number is the old device's until the new one answers
    m_state->device = std::move(device);
    m_state->path = info.path;
    return true;
  }
  return false;
}

void CHidOperate::Close() {
  std::lock_guard lock(m_state->mutex);
  m_state->DropDevice();
}

bool CHidOperate::FollowPlug(unsigned short vendorId, unsigned short productId) {
  if (IsOpen()) {
    const std::string path = GetDevicePath();
    bool present = false;
    for (const auto& info : hid::GetBackend()->Enumerate(vendorId, productId))
      present = present || (info.path == path && info.vendorId == vendorId &&
                            info.productId == productId);
    if (present) return true;
    Close();
  }
  return OpenByVidPid(vendorId, productId, std::string());
}

bool CHidOperate::SendRequest(const std::uint8_t* request, int bytes, int replyLength,
                              std::int32_t startAddress, std::shared_ptr<IHidReplyOwner> owner) {
  std::shared_ptr<hid::Device> device;
  std::uint64_t generation;
  {
    std::lock_guard lock(m_state->mutex);
    device = m_state->device;
    if (!device || bytes <= 0 || replyLength < 0) return false;
    generation = ++m_state->generation;  // the previous request, if any, has ended
  }
  {
    // Wait for an ended reader to leave the device, drop reports that arrived for nobody,
    // then write the request.
    std::lock_guard reading(m_state->readMutex);
    std::uint8_t stale[hid::kReportSize];
    for (int i = 0; i < 4096 && device->Read(stale, sizeof stale, 0) > 0; ++i) {}
    std::vector<std::uint8_t> report(request, request + bytes);
    if (device->Write(report.data(), report.size()) < 0) {
      std::lock_guard lock(m_state->mutex);
      if (m_state->device == device) m_state->DropDevice();  // as a failed read does
      return false;
    }
  }
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->generation != generation) return false;
    auto& s = *m_state;
    s.remaining = replyLength;
    s.received = 0;
    s.basePosition = 0;
    s.startAddress = s.expected = startAddress;
    s.replyLength = replyLength;
    s.reply = std::make_shared<HidReply>();
    s.reply->kind = s.kind;
    s.reply->data.assign(std::size_t(replyLength), 0);
    s.owner = std::move(owner);
    s.candidatePending = false;
    if (s.kind == HID_REPLY_FIRST_PAGE) {
      std::memset(s.firstChunk, 0, sizeof s.firstChunk);
      s.firstChunkKept = false;
    }
  }
  // One thread per request, kept by the link: those of requests that have ended are joined
  // here, the rest when the link ends.
  JoinEndedReaders();
  auto phase = std::make_shared<std::atomic<int>>(kReaderReading);
  std::lock_guard lock(m_readersMutex);
  m_readers.push_back(
      Reader{std::thread(ReadThreadProc, m_state, generation, std::move(device), phase), phase});
  return true;
}

bool CHidOperate::IsBusy() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->remaining > 0;
}

void CHidOperate::ReleaseReply() {
  std::lock_guard lock(m_state->mutex);
  ++m_state->generation;
  m_state->remaining = 0;
  m_state->reply.reset();
  m_state->owner.reset();
}

void CHidOperate::SetReplyKind(int kind) {
  std::lock_guard lock(m_state->mutex);
  m_state->kind = kind;
}

int CHidOperate::GetReplyKind() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->kind;
}

std::string CHidOperate::GetReplyText() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->replyText;
}

std::string CHidOperate::GetLastNumber() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->lastNumber;
}

std::string CHidOperate::GetDevicePath() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->path;
}

bool CHidOperate::IsOpen() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->device != nullptr;
}

void CHidOperate::SetChunkPause(int ms) {
  std::lock_guard lock(m_state->mutex);
  m_state->pauseMs = std::max(ms, 0);
}

void CHidOperate::SetReadTimeout(int ms) {
  std::lock_guard lock(m_state->mutex);
  m_state->timeoutMs = std::max(ms, 1);
}

std::vector<std::uint8_t> CHidOperate::BuildRequest(std::uint8_t command, std::uint32_t address,
                                                    int length) {
  std::vector<std::uint8_t> r(hid::kReportSize, 0);
  r[1] = command;
  for (int i = 0; i < 4; ++i) r[std::size_t(2 + i)] = std::uint8_t(address >> (8 * i));
  r[6] = std::uint8_t(length);
  r[7] = std::uint8_t(length >> 8);
  return r;
}

std::string CHidOperate::ExtractInstrumentNumber(const std::uint8_t* data, int length) {
  const auto* end = data + std::max(length, 0);
  const auto* cr = std::find(data, end, std::uint8_t('\r'));
  if (cr == end || end - cr <= 10) return {};
  const auto* from = cr + 10;
  const auto* to = std::find(from, end, std::uint8_t('\r'));
  // A reply shorter than asked for ends at its first zero byte.
  to = std::find(from, to, std::uint8_t(0));
  return std::string(from, to);
}

bool CHidOperate::ParsePageBase(const std::uint8_t* data, int length, std::uint32_t& base) {
  bool found = false;
  for (int off = 0; off + 6 <= length; off += 8) {
    char tag[5] = {};
    std::memcpy(tag, data + off, 4);
    if (std::strcmp(tag, "norr") == 0) {
      base = 0x40000000u + (std::uint32_t(data[off + 4]) | std::uint32_t(data[off + 5]) << 8);
      found = true;
    }
  }
  return found;
}
