#pragma once
// The table of USB instruments the program has seen, one Device_4700 per instrument with its
// own link. Entries are never removed: an unplugged instrument keeps its entry (and index)
// with the present flag clear, so indexes held by the pane, the file lists and the downloads
// stay valid. Entries are held by pointer, so the table grows while reader threads run.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "import/HidOperate.h"

struct Device_4700 {
  std::unique_ptr<CHidOperate> m_link = std::make_unique<CHidOperate>();
  std::string m_path;        // the HID device node
  std::string m_name;        // display name (GetDeviceName of the path)
  std::string m_drive;       // mount folder of the instrument's disk; empty while not mounted
  unsigned char m_present = 0;
};

class CInstrumentTable {
 public:
  // owner: receives the number replies (the main frame).
  void SetOwner(std::shared_ptr<IHidReplyOwner> owner) { m_owner = std::move(owner); }
  // Read time-out of every link, present and future (for tests).
  void SetReadTimeout(int ms);

  // Lists the present instruments, marks known ones present again, appends new ones, opens
  // the link of every present entry that does not hold its instrument yet (new or re-plugged)
  // and asks it for its number, and closes the link of every absent one. A link that holds its
  // present instrument is left alone, so a download on it runs on undisturbed.
  void EnumerateInstruments();
  // The display name of a device path: its last path element.
  static std::string GetDeviceName(const std::string& path);
  int GetPresentCount() const;
  int GetCount() const;
  // The entry's link when index is inside the table and the entry is present, else null.
  CHidOperate* GetConnectedDevice(int index) const;
  // 0 when no instrument is present; else what the send returned (1 sent, -1 failed or absent).
  int SendToInstrument(const std::vector<std::uint8_t>& request, int replyLength,
                       std::int32_t startAddress, std::shared_ptr<IHidReplyOwner> owner, int index);
  bool IsInstrumentBusy(int index) const;
  void ReleaseInstrumentReply(int index);
  // Asks one instrument for its number. False when it was refused (busy or absent).
  bool ReadInstrumentInfo(int index);
  int FindDevice(const std::string& path) const;

  // Copies of an entry's texts (empty outside the table). The number of a present entry is its
  // device's answer (empty until it has answered); an absent entry keeps its last number.
  std::string GetNumber(int index) const;
  std::string GetDrive(int index) const;
  std::string GetPath(int index) const;
  bool IsPresent(int index) const;
  // Sets every entry's disk from the back-end's mount lookup; an entry whose disk has gone (or
  // whose instrument is absent) gets an empty disk, so a stick mounted later at the same
  // place is never taken for the instrument's.
  void ScanInstrumentDrives();

 private:
  Device_4700* Entry(int index) const;

  mutable std::mutex m_mutex;  // the vector (entries themselves live until the table goes)
  std::vector<std::unique_ptr<Device_4700>> m_entries;
  std::shared_ptr<IHidReplyOwner> m_owner;
  int m_timeoutMs = CHidOperate::kDefaultReadTimeoutMs;
};
