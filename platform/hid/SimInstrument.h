#pragma once
// A simulated sound level meter that speaks the instrument's USB protocol in process: the
// identification text, the flash directory, the information block and flash pages, with
// faults on request (a reply that stops, repeated or stray chunks, a pulled plug). The tests
// use it in place of hardware through SimBackend.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid/HidDevice.h"

namespace hid {

class SimInstrument {
 public:
  static constexpr unsigned short kVendorId = 0xC253;
  static constexpr unsigned short kProductId = 0x1302;
  static constexpr std::uint32_t kIdAddress = 512000;
  static constexpr std::uint32_t kDirectoryAddress = 0x7FE00000;
  static constexpr int kDirectoryBytes = 16384;
  static constexpr int kInfoBytes = 168;
  static constexpr int kPageBytes = 2048;
  static constexpr int kPagesPerBlock = 128;
  static constexpr std::uint16_t kPageBaseValue = 0x0100;  // page base 0x40000100
  static constexpr std::uint32_t kInfoFirstPosition = 0x1000;  // chunk positions of the info block

  explicit SimInstrument(std::string number);

  const std::string& Number() const { return m_number; }
  // Stores a file in flash; returns its file number (1, 2, ...). A file of more than one
  // block is chained through the directory words; only one such file fits the layout.
  int AddFile(const std::vector<std::uint8_t>& content);

  // Faults of the next replies.
  void StopReplyAfter(int chunks);          // the next reply ends after that many chunks
  void RepeatChunk(int chunk);              // the next reply sends that chunk twice
  void SendStrayChunkFirst(std::int32_t position);  // a chunk at that position before the reply
  void RepeatPreviousFirstChunk();          // the next page reply starts with the previous page's first chunk
  void SendLateRest();                      // a reply that stopped sends its rest with the next request's reply
  void NumberNextReplyFrom(std::int32_t position);  // the next reply's chunks count from there
  void SetReportDelay(int microseconds);    // a slow instrument: each report takes that long
  void Unplug();                            // reads and writes fail from now on
  void Replug();

  // The device side: one request in, reply reports out.
  int Write(const std::uint8_t* data, std::size_t length);
  int Read(std::uint8_t* data, std::size_t length, int timeoutMs);

  int RequestCount() const;
  std::vector<std::uint8_t> LastRequest() const;

 private:
  std::vector<std::uint8_t> Memory(int command, std::uint32_t address, int length);
  void QueueReply(const std::vector<std::uint8_t>& data, std::int32_t firstPosition, bool page);
  static std::vector<std::uint8_t> Report(std::int32_t position, const std::uint8_t* payload, int n);

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::string m_number;
  std::vector<std::uint16_t> m_directory;
  std::map<std::uint32_t, std::vector<std::uint8_t>> m_blocks;  // block number -> 256 KiB
  int m_fileCount = 0;
  int m_nextIndex = 1;
  int m_nextChainBlock = 0x1000;
  std::deque<std::vector<std::uint8_t>> m_reports;
  std::vector<std::vector<std::uint8_t>> m_heldBack;
  std::vector<std::uint8_t> m_previousFirstChunk;
  int m_stopAfter = -1;
  int m_repeat = -1;
  std::int32_t m_stray = 0;
  bool m_hasStray = false;
  bool m_repeatPrevious = false;
  bool m_lateRest = false;
  std::int32_t m_firstPosition = 0;
  bool m_hasFirstPosition = false;
  int m_reportDelayUs = 0;
  bool m_unplugged = false;
  int m_requests = 0;
  std::vector<std::uint8_t> m_lastRequest;
};

// A back-end of simulated instruments: paths "/sim/hidrawN", each with a mount folder of its
// own (may be empty). Plugging and unplugging notify the started hot-plug monitors.
class SimBackend : public Backend {
 public:
  std::string Plug(std::shared_ptr<SimInstrument> instrument, std::string mountFolder = {});
  void Unplug(const std::string& path);
  void Replug(const std::string& path);
  // The node of path, freed by an unplug, is given to another instrument (as the kernel gives
  // a freed hidraw number to the next device): path is present again with that instrument.
  void PlugInto(const std::string& path, std::shared_ptr<SimInstrument> instrument,
                std::string mountFolder = {});

  std::vector<DeviceInfo> Enumerate(unsigned short vendorId, unsigned short productId) override;
  std::unique_ptr<Device> Open(const std::string& path) override;
  std::string FindMountPoint(const std::string& path) override;

  // Devices of path opened and not yet closed.
  int OpenDevices(const std::string& path);
  // Waits until path has n devices open; false when it has not within the time given.
  bool WaitForOpenDevices(const std::string& path, int n, std::chrono::milliseconds within);

  // The devices of one path that are open, told to those who wait for a count.
  struct OpenCount {
    std::mutex mutex;
    std::condition_variable changed;
    int open = 0;
  };

 private:
  struct Entry {
    std::string path;
    std::shared_ptr<SimInstrument> instrument;
    std::string mount;
    bool present = true;
    std::shared_ptr<OpenCount> open = std::make_shared<OpenCount>();
  };
  // The open count of path's entry, or null.
  std::shared_ptr<OpenCount> CountOf(const std::string& path);
  std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

}  // namespace hid
