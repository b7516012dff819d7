/*
 * Plays the instrument's side of the USB protocol in memory. Write decodes a request, Memory
 * builds the reply bytes, and QueueReply cuts them into numbered reports and applies the requested
 * faults; Read then takes the reports off the queue one by one. SimBackend lists the instruments
 * by path and opens devices that forward to them. Instrument, back-end and open count each have a
 * mutex of their own, and hot-plug callbacks run after the back-end's is released, so they may
 * call back into it.
 */
#include "platform/hid/SimInstrument.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/hid/Hotplug.h"

namespace hid {
namespace {

constexpr int kBlockBytes = SimInstrument::kPageBytes * SimInstrument::kPagesPerBlock;

// Reads a little-endian word byte by byte, whatever the host's byte order: 00 10 00 00 gives
// 0x1000.
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

}  // namespace

SimInstrument::SimInstrument(std::string number)
    : m_number(std::move(number)), m_directory(kDirectoryBytes / 2, 0) {}

int SimInstrument::AddFile(const std::vector<std::uint8_t>& content) {
  std::lock_guard lock(m_mutex);
  // Rounds up to whole blocks of 2048 * 128 = 262144 bytes: 262145 bytes take two, and an empty
  // file still takes one.
  int blocks = std::max<int>(1, int((content.size() + kBlockBytes - 1) / kBlockBytes));
  std::vector<std::uint32_t> chain;
  int start = m_nextIndex;
  chain.push_back(std::uint32_t(start));
  if (blocks == 1) {
    m_directory[start] = 0x7FFF;
    m_nextIndex += 1;
  } else {
    // The start word (itself a block number), further block numbers, then the end marker,
    // which names the last block: at least three blocks (the last one may be blank).
    std::uint16_t first = std::uint16_t(0x4002 + m_fileCount);
    // Example: a first file of four blocks starts at index 1, writes 0x4002, 0x1000 and 0x3FFF
    // into words 1 to 3, and so has the chain 1, 0x4002, 0x1000, 0x3FFF.
    m_directory[std::size_t(start)] = first;
    chain.push_back(first);
    for (int b = 3; b < blocks; ++b) {
      std::uint16_t next = std::uint16_t(m_nextChainBlock++);
      m_directory[std::size_t(start) + chain.size() - 1] = next;
      chain.push_back(next);
    }
    m_directory[std::size_t(start) + chain.size() - 1] = 0x3FFF;
    chain.push_back(0x3FFF);
    m_nextIndex = start + int(chain.size());
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    // Filled with 0xFF first, so the tail of a file and a blank last block read the same as a
    // block that was never stored.
    std::vector<std::uint8_t> block(kBlockBytes, 0xFF);
    std::size_t from = i * kBlockBytes;
    if (from < content.size()) {
      std::size_t n = std::min<std::size_t>(kBlockBytes, content.size() - from);
      std::memcpy(block.data(), content.data() + from, n);
    }
    // Each chained file ends in block 0x3FFF, so a second one would overwrite the last block of
    // the first.
    m_blocks[chain[i]] = std::move(block);
  }
  return ++m_fileCount;
}

void SimInstrument::StopReplyAfter(int chunks) { std::lock_guard l(m_mutex); m_stopAfter = chunks; }
void SimInstrument::RepeatChunk(int chunk) { std::lock_guard l(m_mutex); m_repeat = chunk; }
void SimInstrument::SendStrayChunkFirst(std::int32_t position) {
  std::lock_guard l(m_mutex);
  m_stray = position;
  m_hasStray = true;
}
void SimInstrument::RepeatPreviousFirstChunk() { std::lock_guard l(m_mutex); m_repeatPrevious = true; }
void SimInstrument::SendLateRest() { std::lock_guard l(m_mutex); m_lateRest = true; }
void SimInstrument::NumberNextReplyFrom(std::int32_t position) {
  std::lock_guard l(m_mutex);
  m_firstPosition = position;
  m_hasFirstPosition = true;
}
void SimInstrument::Unplug() {
  std::lock_guard l(m_mutex);
  m_unplugged = true;
  // Dropping the queue and waking the readers makes a waiting Read return -1 at once instead of
  // sitting out its time-out.
  m_reports.clear();
  m_cv.notify_all();
}
void SimInstrument::Replug() { std::lock_guard l(m_mutex); m_unplugged = false; }

int SimInstrument::RequestCount() const { std::lock_guard l(m_mutex); return m_requests; }
std::vector<std::uint8_t> SimInstrument::LastRequest() const {
  std::lock_guard l(m_mutex);
  return m_lastRequest;
}

std::vector<std::uint8_t> SimInstrument::Report(std::int32_t position, const std::uint8_t* payload,
                                                int n) {
  // Byte 0 is the report id, bytes 1 to 4 the position in little-endian order, bytes 5 to 64 the
  // payload, so n must not exceed 60. A shorter payload leaves zeros behind it, and the report
  // keeps its full size.
  std::vector<std::uint8_t> r(kReportSize, 0);
  auto u = std::uint32_t(position);
  r[1] = std::uint8_t(u), r[2] = std::uint8_t(u >> 8), r[3] = std::uint8_t(u >> 16),
  r[4] = std::uint8_t(u >> 24);
  std::memcpy(r.data() + 5, payload, std::size_t(n));
  return r;
}

std::vector<std::uint8_t> SimInstrument::Memory(int command, std::uint32_t address, int length) {
  // Starts as zeros of the requested length; a request that matches no branch is answered with
  // just these.
  std::vector<std::uint8_t> data(std::size_t(std::max(length, 0)), 0);
  if (command == 0x41 && address == kIdAddress) {
    std::string text = "NX-SIM\r\nSerial: " + m_number + "\r\nFW 1.0\r\n";
    std::memcpy(data.data(), text.data(), std::min(text.size(), data.size()));
  } else if (command == 0x41 && address == kDirectoryAddress) {
    for (std::size_t i = 0; i < m_directory.size() && 2 * i + 1 < data.size(); ++i) {
      data[2 * i] = std::uint8_t(m_directory[i]);
      data[2 * i + 1] = std::uint8_t(m_directory[i] >> 8);
    }
  } else if (command == 0x3F) {
    // Tags of 4 characters in 8-byte steps; "norr" carries the page base.
    const char* tags[] = {"vers", "size", "norr", "cali"};
    // A tag is written only when its whole 8-byte step fits: a length of 20 yields "vers" and
    // "size" but not "norr".
    for (int i = 0; i < 4 && i * 8 + 8 <= length; ++i) {
      std::memcpy(data.data() + i * 8, tags[i], 4);
      if (std::strcmp(tags[i], "norr") == 0) {
        data[i * 8 + 4] = std::uint8_t(kPageBaseValue);
        data[i * 8 + 5] = std::uint8_t(kPageBaseValue >> 8);
      }
    }
  } else if (command == 0x46) {
    // Here the address is a page number, not a byte address: page 300 is page 44 of block 2.
    std::uint32_t block = address / kPagesPerBlock, page = address % kPagesPerBlock;
    auto it = m_blocks.find(block);
    if (it == m_blocks.end()) {
      std::fill(data.begin(), data.end(), 0xFF);
    } else {
      std::size_t from = std::size_t(page) * kPageBytes;
      std::memcpy(data.data(), it->second.data() + from,
                  std::min<std::size_t>(data.size(), kPageBytes));
    }
  }
  return data;
}

void SimInstrument::QueueReply(const std::vector<std::uint8_t>& data, std::int32_t firstPosition,
                               bool page) {
  std::vector<std::vector<std::uint8_t>> chunks;
  // A page of 2048 bytes makes 35 chunks, the last one with 8 bytes.
  for (std::size_t off = 0; off < data.size(); off += 60) {
    int n = int(std::min<std::size_t>(60, data.size() - off));
    // Positions count on as the instrument's 32-bit counter does, wrapping at the top.
    auto position = std::int32_t(std::uint32_t(firstPosition) + std::uint32_t(off));
    chunks.push_back(Report(position, data.data() + off, n));
  }
  if (m_hasStray) {
    std::uint8_t junk[60];
    std::memset(junk, 0x5A, sizeof junk);
    m_reports.push_back(Report(m_stray, junk, 60));
    m_hasStray = false;
  }
  // Must come before the assignment below, or the current page's first chunk would be sent in
  // place of the previous one's.
  if (page && m_repeatPrevious && !m_previousFirstChunk.empty()) m_reports.push_back(m_previousFirstChunk);
  m_repeatPrevious = false;
  if (page && !chunks.empty()) m_previousFirstChunk = chunks.front();
  // The rest of an earlier reply goes out ahead of the new chunks, and the list is emptied before
  // the loop may fill it again.
  for (auto& late : m_heldBack) m_reports.push_back(std::move(late));
  m_heldBack.clear();
  for (int i = 0; i < int(chunks.size()); ++i) {
    // A limit of 2 sends chunks 0 and 1; 0 sends none, and -1 means no limit.
    if (m_stopAfter >= 0 && i >= m_stopAfter) {
      if (m_lateRest) m_heldBack.push_back(chunks[std::size_t(i)]);
      continue;
    }
    m_reports.push_back(chunks[std::size_t(i)]);
    if (i == m_repeat) m_reports.push_back(chunks[std::size_t(i)]);
  }
  m_stopAfter = -1;
  m_repeat = -1;
  // The flag survives only while chunks are held back, so a reply that was not cut short clears
  // it.
  m_lateRest = m_lateRest && !m_heldBack.empty();
}

int SimInstrument::Write(const std::uint8_t* data, std::size_t length) {
  std::lock_guard lock(m_mutex);
  // A request needs its id, the command in byte 1, the address in bytes 2 to 5 and the length in
  // bytes 6 and 7. A refused one is neither counted nor recorded.
  if (m_unplugged || length < 8) return -1;
  ++m_requests;
  m_lastRequest.assign(data, data + length);
  int command = data[1];
  std::uint32_t address = U32(data + 2);
  int replyLength = data[6] | data[7] << 8;
  auto reply = Memory(command, address, replyLength);
  if (m_hasFirstPosition) {
    m_hasFirstPosition = false;
    QueueReply(reply, m_firstPosition, command == 0x46);
  } else if (command == 0x3F) {
    QueueReply(reply, std::int32_t(kInfoFirstPosition), false);
  } else if (command == 0x46) {
    // Page replies count from 0x40000100 whichever page was asked for, so a position does not tell
    // the pages apart.
    QueueReply(reply, std::int32_t(0x40000000u + kPageBaseValue), true);
  } else {
    QueueReply(reply, std::int32_t(address), false);
  }
  m_cv.notify_all();
  return int(length);
}

void SimInstrument::SetReportDelay(int microseconds) {
  std::lock_guard l(m_mutex);
  m_reportDelayUs = std::max(microseconds, 0);
}

int SimInstrument::Read(std::uint8_t* data, std::size_t length, int timeoutMs) {
  int delayUs;
  {
    std::lock_guard l(m_mutex);
    delayUs = m_reportDelayUs;
  }
  // Sleeps without the mutex, so that Write and Unplug can go on meanwhile. The delay comes on top
  // of the time-out, and a call that does not wait skips it.
  if (delayUs > 0 && timeoutMs > 0) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
  std::unique_lock lock(m_mutex);
  auto ready = [this] { return m_unplugged || !m_reports.empty(); };
  if (!m_cv.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), ready)) return 0;
  // Checked before the queue is touched, since an unplug leaves it empty and front() needs an
  // element.
  if (m_unplugged) return -1;
  auto report = std::move(m_reports.front());
  m_reports.pop_front();
  std::size_t n = std::min(length, report.size());
  std::memcpy(data, report.data(), n);
  return int(n);
}

namespace {

// Shares ownership of instrument and count, so an open device keeps talking to the instrument it
// was opened on even after PlugInto has given the path to another.
class SimDevice : public Device {
 public:
  SimDevice(std::shared_ptr<SimInstrument> instrument, std::shared_ptr<SimBackend::OpenCount> open)
      : m_instrument(std::move(instrument)), m_open(std::move(open)) {
    Count(+1);
  }
  ~SimDevice() override { Count(-1); }
  int Write(const std::uint8_t* data, std::size_t length) override {
    return m_instrument->Write(data, length);
  }
  int Read(std::uint8_t* data, std::size_t length, int timeoutMs) override {
    return m_instrument->Read(data, length, timeoutMs);
  }

 private:
  void Count(int change) {
    std::lock_guard lock(m_open->mutex);
    m_open->open += change;
    m_open->changed.notify_all();
  }

  std::shared_ptr<SimInstrument> m_instrument;
  std::shared_ptr<SimBackend::OpenCount> m_open;
};

}  // namespace

std::string SimBackend::Plug(std::shared_ptr<SimInstrument> instrument, std::string mountFolder) {
  std::string path;
  {
    std::lock_guard lock(m_mutex);
    // Entries are never removed, so the list's size is an unused number and a path stays valid
    // across unplugging.
    path = "/sim/hidraw" + std::to_string(m_entries.size());
    m_entries.push_back({path, std::move(instrument), std::move(mountFolder), true});
  }
  NotifyDeviceChange("hidraw", "add");
  return path;
}

void SimBackend::Unplug(const std::string& path) {
  {
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries) {
      if (e.path == path) {
        e.present = false;
        e.instrument->Unplug();
      }
    }
  }
  NotifyDeviceChange("hidraw", "remove");
}

void SimBackend::Replug(const std::string& path) {
  {
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries) {
      if (e.path == path) {
        e.present = true;
        e.instrument->Replug();
      }
    }
  }
  NotifyDeviceChange("hidraw", "add");
}

void SimBackend::PlugInto(const std::string& path, std::shared_ptr<SimInstrument> instrument,
                          std::string mountFolder) {
  {
    std::lock_guard lock(m_mutex);
    for (auto& e : m_entries) {
      if (e.path != path) continue;
      // The entry keeps its open count, so devices still open on the earlier instrument go on
      // counting for this path.
      e.instrument = std::move(instrument);
      e.mount = std::move(mountFolder);
      e.present = true;
      break;
    }
  }
  NotifyDeviceChange("hidraw", "add");
}

std::vector<DeviceInfo> SimBackend::Enumerate(unsigned short vendorId, unsigned short productId) {
  std::lock_guard lock(m_mutex);
  std::vector<DeviceInfo> result;
  for (const auto& e : m_entries) {
    if (!e.present) continue;
    // An id of 0 matches any device, as in hidapi's own enumeration.
    if ((vendorId && vendorId != SimInstrument::kVendorId) ||
        (productId && productId != SimInstrument::kProductId))
      continue;
    result.push_back({e.path, SimInstrument::kVendorId, SimInstrument::kProductId});
  }
  return result;
}

std::unique_ptr<Device> SimBackend::Open(const std::string& path) {
  std::lock_guard lock(m_mutex);
  for (const auto& e : m_entries) {
    if (e.path == path && e.present) return std::make_unique<SimDevice>(e.instrument, e.open);
  }
  return nullptr;
}

std::shared_ptr<SimBackend::OpenCount> SimBackend::CountOf(const std::string& path) {
  std::lock_guard lock(m_mutex);
  for (const auto& e : m_entries) {
    if (e.path == path) return e.open;
  }
  return nullptr;
}

int SimBackend::OpenDevices(const std::string& path) {
  const std::shared_ptr<OpenCount> count = CountOf(path);
  if (!count) return 0;
  std::lock_guard lock(count->mutex);
  return count->open;
}

bool SimBackend::WaitForOpenDevices(const std::string& path, int n, std::chrono::milliseconds within) {
  // CountOf has released the back-end's mutex by the time the wait starts, so Open can still run
  // and bring the count to n.
  const std::shared_ptr<OpenCount> count = CountOf(path);
  // An unknown path counts as having no open devices.
  if (!count) return n == 0;
  std::unique_lock lock(count->mutex);
  return count->changed.wait_for(lock, within, [&] { return count->open == n; });
}

std::string SimBackend::FindMountPoint(const std::string& path) {
  std::lock_guard lock(m_mutex);
  for (const auto& e : m_entries) {
    if (e.path == path && e.present) return e.mount;
  }
  return {};
}

}  // namespace hid
