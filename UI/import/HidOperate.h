#pragma once
// The link to one sound level meter over USB HID: one request report out, a reply collected
// from 65-byte reports (a position and 60 payload bytes each) by a reader thread of the
// request's own, then handed to the window that asked as one of the program's messages.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hid { class Device; }

// Reply kinds: what the caller asked for; they choose the message of the reply.
enum HidReplyKind : int {
  HID_REPLY_TEXT = 0,
  HID_REPLY_INFO = 3,
  HID_REPLY_DIRECTORY = 5,
  HID_REPLY_FIRST_PAGE = 6,
  HID_REPLY_PAGE = 7,
};

// Commands and the addresses and lengths the program uses them with.
namespace hidcmd {
constexpr std::uint8_t ReadMemory = 0x41;
constexpr std::uint8_t InfoBlock = 0x3F;
constexpr std::uint8_t FlashPage = 0x46;
constexpr std::uint32_t IdAddress = 512000;
constexpr int IdLength = 256;
constexpr std::uint32_t DirectoryAddress = 0x7FE00000;
constexpr int DirectoryLength = 16384;
constexpr int InfoLength = 168;
constexpr int PageLength = 2048;
constexpr int PagesPerBlock = 128;
constexpr unsigned short VendorId = 0xC253;
constexpr unsigned short ProductId = 0x1302;
}  // namespace hidcmd

// One reply as its receiver sees it. The bytes that did not arrive are zero.
struct HidReply {
  int kind = 0;
  std::vector<std::uint8_t> data;  // the requested length
  int received = 0;                // payload bytes placed
  bool complete = false;           // false: the instrument stopped answering or went away
};

// Receives the replies of the requests it owns. Deliver runs on the reader thread; wait true
// asks the receiver to return only when the reply has been handled.
class IHidReplyOwner {
 public:
  virtual ~IHidReplyOwner() = default;
  virtual void DeliverReply(unsigned message, std::shared_ptr<const HidReply> reply, bool wait) = 0;
};

class CHidOperate {
 public:
  static constexpr int kDefaultReadTimeoutMs = 6000;

  CHidOperate();
  ~CHidOperate();
  CHidOperate(const CHidOperate&) = delete;
  CHidOperate& operator=(const CHidOperate&) = delete;

  // Opens the device with the two ids and, when path is not empty, that exact path; later
  // requests go to it. A running request is not disturbed: it ends on the device it was sent
  // on, with its reply or its failure. False (the link keeps its old device) when there is no
  // such device.
  bool Open(unsigned short vendorId, unsigned short productId, const std::string& path);
  bool OpenByVidPid(unsigned short vendorId, unsigned short productId, const std::string& path);
  // Lets go of the device: nothing more can be sent until the link is opened again. A reader
  // still running keeps the device until its request ends as it would have ended (a device
  // that went away fails the read, and the owner hears of it); then the device closes.
  void Close();
  // Keeps the link on a present device with the two ids: a device that is no longer present
  // is let go of, and a link without a device opens the first present one. True when the
  // link has a device afterwards.
  bool FollowPlug(unsigned short vendorId, unsigned short productId);

  // Writes the request (its first bytes) and starts the reader. The caller has set the reply
  // kind before. False when there is no device or the write failed (nothing else changes
  // then). A device that fails a write or a read is let go of, as by Close.
  bool SendRequest(const std::uint8_t* request, int bytes, int replyLength,
                   std::int32_t startAddress, std::shared_ptr<IHidReplyOwner> owner);
  bool IsBusy() const;
  // Ends the request (its reader discards what it reads from then on) and lets go of the reply.
  void ReleaseReply();

  void SetReplyKind(int kind);
  int GetReplyKind() const;
  // The instrument number of the last text reply of the device the link holds; empty once the
  // link has let go of that device (closed, failed or opened on another) until the device it
  // holds then answers.
  std::string GetReplyText() const;
  // The number that a device of this link gave last, kept after the link has let go of it
  // (what an instrument that is no longer plugged in was).
  std::string GetLastNumber() const;
  std::string GetDevicePath() const;
  bool IsOpen() const;
  // The longest wait for one report (6000 ms unless changed).
  void SetReadTimeout(int ms);
  // The pause after each chunk of a reply that asks for one (100 ms, as the instrument wants;
  // a replayed device in a fuzz run needs none).
  void SetChunkPause(int ms);

  // A 65-byte request: id 0, command, address (LE), low 16 bits of the reply length (LE).
  static std::vector<std::uint8_t> BuildRequest(std::uint8_t command, std::uint32_t address,
                                                int length);
  // The instrument number: from 10 characters behind the first carriage return to the next
  // one or the end; empty without a carriage return.
  static std::string ExtractInstrumentNumber(const std::uint8_t* data, int length);
  // The page base behind the last "norr" tag; false (base unchanged) when there is none.
  static bool ParsePageBase(const std::uint8_t* data, int length, std::uint32_t& base);

  struct State;
  // Where a request's reader is: reading the reply, telling its owner, or ended.
  enum ReaderPhase : int { kReaderReading, kReaderTelling, kReaderEnded };

 private:
  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<int>> phase;
  };
  void JoinEndedReaders();

  std::shared_ptr<State> m_state;
  std::mutex m_readersMutex;
  std::vector<Reader> m_readers;  // the readers of this link's requests, oldest first
};
