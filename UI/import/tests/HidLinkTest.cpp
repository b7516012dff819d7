#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include "document/DocServices.h"
#include "LoaderTestFiles.h"
#include "document/NoiseData.h"
#include "import/FlashDownload.h"
#include "import/FlashLog.h"
#include "import/HidOperate.h"
#include "import/InstrumentTable.h"
#include "platform/hid/HidDevice.h"
#include "platform/hid/SimInstrument.h"
#include "foundation/AppMessages.h"
#include "platform/testing/StateWait.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutMs = 300;  // the links' report time-out in these tests

struct Delivery {
  unsigned message;
  std::shared_ptr<const HidReply> reply;
  bool wait;
};

// Stands for the window that asked: keeps what arrives for the test thread.
class RecordingOwner : public IHidReplyOwner {
 public:
  void DeliverReply(unsigned message, std::shared_ptr<const HidReply> reply, bool wait) override {
    std::lock_guard lock(m_mutex);
    m_queue.push_back({message, std::move(reply), wait});
    m_cv.notify_all();
  }
  // The next delivery; fails the test when none comes within a generous limit.
  Delivery Next() {
    std::unique_lock lock(m_mutex);
    bool ok = m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return !m_queue.empty(); });
    EXPECT_TRUE(ok) << "no reply delivered";
    if (!ok) return {0, std::make_shared<HidReply>(), false};
    Delivery d = m_queue.front();
    m_queue.pop_front();
    return d;
  }
  bool Empty() {
    std::lock_guard lock(m_mutex);
    return m_queue.empty();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Delivery> m_queue;
};

class MessageRecorder : public IMessageBoxService {
 public:
  int MessageBox(const std::string& text, int) override {
    std::lock_guard lock(m_mutex);
    m_texts.push_back(text);
    return mb::IDOK;
  }
  std::vector<std::string> Texts() {
    std::lock_guard lock(m_mutex);
    return m_texts;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_texts;
};

std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t((i * 7 + seed + i / 251) & 0xFF);
  return v;
}

// Waits (within a generous limit) until path has n open devices: a reader that has handed its
// reply over lets go of its device a moment later.
bool WaitForOpenDevices(hid::SimBackend& backend, const std::string& path, int n) {
  return backend.WaitForOpenDevices(path, n, std::chrono::seconds(20));
}

class HidLink : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<hid::SimBackend>();
    hid::SetBackend(backend);
    SetMessageBoxService(&boxes);
    instrument = std::make_shared<hid::SimInstrument>("A1234567");
    path = backend->Plug(instrument, "/media/nx");
    owner = std::make_shared<RecordingOwner>();
    ASSERT_TRUE(link.Open(hidcmd::VendorId, hidcmd::ProductId, path));
    link.SetReadTimeout(kTimeoutMs);
  }
  void TearDown() override {
    SetMessageBoxService(nullptr);
    hid::SetBackend(nullptr);
  }

  Delivery Ask(std::uint8_t command, std::uint32_t address, int length, std::int32_t start, int kind) {
    link.ReleaseReply();
    link.SetReplyKind(kind);
    auto request = CHidOperate::BuildRequest(command, address, length);
    EXPECT_TRUE(link.SendRequest(request.data(), int(request.size()), length, start, owner));
    return owner->Next();
  }
  Delivery AskPage(std::uint32_t address, int kind) {
    return Ask(hidcmd::FlashPage, address, hidcmd::PageLength,
               std::int32_t(0x40000000u + hid::SimInstrument::kPageBaseValue), kind);
  }

  std::shared_ptr<hid::SimBackend> backend;
  std::shared_ptr<hid::SimInstrument> instrument;
  std::string path;
  std::shared_ptr<RecordingOwner> owner;
  MessageRecorder boxes;
  CHidOperate link;
};

TEST(HidRequest, ReportLayoutAndNumberText) {
  auto r = CHidOperate::BuildRequest(0x46, 0x12345678, 0x12800);
  ASSERT_EQ(r.size(), 65u);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0x46);
  EXPECT_EQ(r[2], 0x78);
  EXPECT_EQ(r[5], 0x12);
  EXPECT_EQ(r[6], 0x00);  // low 16 bits of the length only
  EXPECT_EQ(r[7], 0x28);
  EXPECT_TRUE(std::all_of(r.begin() + 8, r.end(), [](auto b) { return b == 0; }));

  struct Case { std::string text; std::string number; } cases[] = {
      {"NX\r\nSerial: 123\r\nmore", "123"},
      {"NX\r\nSerial: 123", "123"},           // to the end of the reply
      {"no carriage return at all", ""},
      {"NX\r\nSerial:", ""},                  // the carriage return within the last 10 bytes
      {std::string("NX\r\nSerial: 77\0\0\0", 19), "77"},
  };
  for (const auto& c : cases) {
    auto* p = reinterpret_cast<const std::uint8_t*>(c.text.data());
    EXPECT_EQ(CHidOperate::ExtractInstrumentNumber(p, int(c.text.size())), c.number) << c.text;
  }
}

TEST(HidRequest, PageBaseFromTheLastNorrTag) {
  std::uint8_t info[168] = {};
  std::uint32_t base = 7;
  EXPECT_FALSE(CHidOperate::ParsePageBase(info, 168, base));
  EXPECT_EQ(base, 7u);
  std::memcpy(info + 16, "norr", 4);
  info[20] = 0x34, info[21] = 0x12;
  std::memcpy(info + 40, "norr", 4);
  info[44] = 0x01;
  std::memcpy(info + 48, "Norr", 4);  // case counts
  info[52] = 0x99;
  EXPECT_TRUE(CHidOperate::ParsePageBase(info, 168, base));
  EXPECT_EQ(base, 0x40000001u);
}

TEST_F(HidLink, IdentificationDirectoryAndInfoBlock) {
  auto text = Ask(hidcmd::ReadMemory, hidcmd::IdAddress, hidcmd::IdLength,
                  std::int32_t(hidcmd::IdAddress), HID_REPLY_TEXT);
  EXPECT_EQ(text.message, WM_HID_TEXT_REPLY);
  EXPECT_FALSE(text.wait);
  EXPECT_TRUE(text.reply->complete);
  EXPECT_EQ(text.reply->data.size(), 256u);
  EXPECT_EQ(link.GetReplyText(), "A1234567");
  EXPECT_FALSE(link.IsBusy());
  auto request = instrument->LastRequest();
  EXPECT_EQ(request, CHidOperate::BuildRequest(0x41, 512000, 256));

  instrument->AddFile(Pattern(5000, 1));
  instrument->AddFile(Pattern(300000, 2));  // more than one block
  instrument->AddFile(Pattern(10, 3));
  auto dir = Ask(hidcmd::ReadMemory, hidcmd::DirectoryAddress, hidcmd::DirectoryLength,
                 std::int32_t(hidcmd::DirectoryAddress), HID_REPLY_DIRECTORY);
  EXPECT_EQ(dir.message, WM_HID_DIRECTORY_REPLY);
  ASSERT_EQ(dir.reply->data.size(), 16384u);
  const auto* table = dir.reply->data.data();
  EXPECT_EQ(CFlashDownload::FindFirstBlock(table, 16384, 1), 1);
  EXPECT_EQ(CFlashDownload::FindFileBlocks(table, 16384, 1), std::vector<std::uint32_t>{1});
  auto second = CFlashDownload::FindFileBlocks(table, 16384, 2);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], 2u);
  EXPECT_EQ(second[1], 0x4003u);
  EXPECT_EQ(second[2], 0x3FFFu);
  EXPECT_GT(CFlashDownload::FindFirstBlock(table, 16384, 3), 2);
  EXPECT_EQ(CFlashDownload::FindFirstBlock(table, 16384, 4), -1);

  auto info = Ask(hidcmd::InfoBlock, 0, hidcmd::InfoLength, 0, HID_REPLY_INFO);
  EXPECT_EQ(info.message, WM_HID_INFO_REPLY);
  EXPECT_TRUE(info.wait);  // the reader waits for this one to be handled
  std::uint32_t base = 0;
  EXPECT_TRUE(CHidOperate::ParsePageBase(info.reply->data.data(), 168, base));
  EXPECT_EQ(base, 0x40000100u);
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(HidLink, PagesArePlacedByPositionDespiteRepeatedAndStrayChunks) {
  auto content = Pattern(4 * 2048, 9);
  instrument->AddFile(content);
  auto expect = [&](const Delivery& d, int page) {
    EXPECT_EQ(d.message, WM_HID_PAGE_REPLY);
    ASSERT_TRUE(d.reply->complete);
    EXPECT_TRUE(std::equal(d.reply->data.begin(), d.reply->data.end(), content.begin() + page * 2048))
        << "page " << page;
  };
  instrument->RepeatChunk(5);
  instrument->SendStrayChunkFirst(0x40000100 + 600);  // a chunk from elsewhere, ahead of the reply
  expect(AskPage(1 * 128 + 0, HID_REPLY_FIRST_PAGE), 0);
  // The next page's reply starts with the previous page's first chunk again.
  instrument->RepeatPreviousFirstChunk();
  expect(AskPage(1 * 128 + 1, HID_REPLY_PAGE), 1);
  instrument->RepeatChunk(34);  // the last, short chunk twice
  expect(AskPage(1 * 128 + 2, HID_REPLY_PAGE), 2);
}

TEST_F(HidLink, PagesThatBeginAlikeAreBothRead) {
  // Silence: every page the same. The first chunk of the second page equals the first page's,
  // and must still be taken.
  std::vector<std::uint8_t> silence(3 * 2048, 0);
  instrument->AddFile(silence);
  for (int page = 0; page < 3; ++page) {
    auto d = AskPage(1 * 128 + std::uint32_t(page), page ? HID_REPLY_PAGE : HID_REPLY_FIRST_PAGE);
    EXPECT_TRUE(d.reply->complete) << page;
    EXPECT_EQ(d.reply->received, 2048) << page;
  }
  // A real repeat in front of a page that begins alike: the repeat is not counted twice.
  instrument->RepeatPreviousFirstChunk();
  auto d = AskPage(1 * 128 + 3, HID_REPLY_PAGE);
  EXPECT_TRUE(d.reply->complete);
  EXPECT_EQ(d.reply->received, 2048);
}

TEST_F(HidLink, InfoBlockRestartsOnAChunkBelowItsBase) {
  // A stray chunk above 0 becomes the base first; the real reply starts below it and the
  // reply starts over, remaining restored.
  instrument->SendStrayChunkFirst(0x2000);
  auto info = Ask(hidcmd::InfoBlock, 0, hidcmd::InfoLength, 0, HID_REPLY_INFO);
  ASSERT_TRUE(info.reply->complete);
  EXPECT_EQ(info.reply->received, 168);
  EXPECT_EQ(std::memcmp(info.reply->data.data(), "vers", 4), 0);
  std::uint32_t base = 0;
  EXPECT_TRUE(CHidOperate::ParsePageBase(info.reply->data.data(), 168, base));
}

TEST_F(HidLink, ChunkPositionsNearTheTopOfTheirRangeAreReckonedWithoutOverflow) {
  // Positions are signed 32-bit on the wire; the next chunk's position past the top of that
  // range cannot be told, so such a reply ends with the chunks that could be placed.
  constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    std::uint8_t command;
    std::uint32_t address;
    int length;
    int kind;
    std::int32_t firstPosition;  // 0: the instrument's own numbering
    std::int32_t stray;          // a chunk at that position ahead of the reply; 0 none
    int received;
  } cases[] = {
      {"info block whose last chunk ends at the top", hidcmd::InfoBlock, 0, 168, HID_REPLY_INFO, kTop - 179, 0, 168},
      {"info block whose second chunk lies past the top", hidcmd::InfoBlock, 0, 168, HID_REPLY_INFO, kTop - 59, 0, 60},
      {"stray chunk at the top as the base, the reply below it", hidcmd::InfoBlock, 0, 168, HID_REPLY_INFO, 0, kTop - 10, 168},
      {"addressed reply that ends at the top", hidcmd::ReadMemory, std::uint32_t(kTop) - 119, 120, HID_REPLY_TEXT, 0, 0, 120},
      {"addressed reply whose third chunk lies past the top", hidcmd::ReadMemory, std::uint32_t(kTop) - 119, 180, HID_REPLY_TEXT, 0, 0, 120},
  };
  for (const auto& c : cases) {
    if (c.firstPosition) instrument->NumberNextReplyFrom(c.firstPosition);
    if (c.stray) instrument->SendStrayChunkFirst(c.stray);
    const std::int32_t start = c.command == hidcmd::InfoBlock ? 0 : std::int32_t(c.address);
    auto d = Ask(c.command, c.address, c.length, start, c.kind);
    EXPECT_EQ(d.reply->received, c.received) << c.what;
    EXPECT_EQ(d.reply->complete, c.received == c.length) << c.what;
    EXPECT_FALSE(link.IsBusy()) << c.what;
  }
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>(2, "连接仪器超时，请重新插拔仪器"));
}

TEST_F(HidLink, TimeOutEndsTheRequestAndTheNextOneIsClean) {
  instrument->AddFile(Pattern(2048 * 2, 4));
  instrument->StopReplyAfter(10);
  instrument->SendLateRest();  // the rest of the stopped reply turns up later
  auto d = AskPage(1 * 128, HID_REPLY_FIRST_PAGE);
  EXPECT_EQ(d.message, WM_HID_PAGE_REPLY);  // what arrived is still handed over
  EXPECT_FALSE(d.reply->complete);
  EXPECT_EQ(d.reply->received, 600);
  EXPECT_TRUE(std::all_of(d.reply->data.begin() + 600, d.reply->data.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"连接仪器超时，请重新插拔仪器"});
  EXPECT_FALSE(link.IsBusy());  // never busy for ever

  auto text = Ask(hidcmd::ReadMemory, hidcmd::IdAddress, hidcmd::IdLength,
                  std::int32_t(hidcmd::IdAddress), HID_REPLY_TEXT);
  EXPECT_TRUE(text.reply->complete);
  EXPECT_EQ(link.GetReplyText(), "A1234567");
}

TEST_F(HidLink, ReleasedRequestDeliversNothingAndUnplugEndsTheRead) {
  const int held = backend->OpenDevices(path);  // the link's own, no reader running
  instrument->StopReplyAfter(0);
  link.SetReplyKind(HID_REPLY_TEXT);
  auto request = CHidOperate::BuildRequest(0x41, 512000, 256);
  ASSERT_TRUE(link.SendRequest(request.data(), 65, 256, 512000, owner));
  EXPECT_TRUE(link.IsBusy());
  link.ReleaseReply();
  EXPECT_FALSE(link.IsBusy());
  // A new request answers at once; the released one never reaches the owner.
  auto info = Ask(hidcmd::InfoBlock, 0, hidcmd::InfoLength, 0, HID_REPLY_INFO);
  EXPECT_EQ(info.message, WM_HID_INFO_REPLY);
  // Once every reader has let go of its device (the released one at its time-out), nothing
  // more can come.
  ASSERT_TRUE(WaitForOpenDevices(*backend, path, held));
  EXPECT_TRUE(owner->Empty());
  EXPECT_TRUE(boxes.Texts().empty());

  instrument->StopReplyAfter(1);
  link.ReleaseReply();
  link.SetReplyKind(HID_REPLY_DIRECTORY);
  request = CHidOperate::BuildRequest(0x41, 0x7FE00000, 16384);
  ASSERT_TRUE(link.SendRequest(request.data(), 65, 16384, std::int32_t(0x7FE00000), owner));
  backend->Unplug(path);
  auto d = owner->Next();
  EXPECT_FALSE(d.reply->complete);
  EXPECT_FALSE(link.IsBusy());
  EXPECT_FALSE(link.SendRequest(request.data(), 65, 16384, 0, owner));  // write fails
  // Re-plugged, the link opens again and works.
  backend->Replug(path);
  ASSERT_TRUE(link.Open(hidcmd::VendorId, hidcmd::ProductId, path));
  auto text = Ask(hidcmd::ReadMemory, hidcmd::IdAddress, hidcmd::IdLength,
                  std::int32_t(hidcmd::IdAddress), HID_REPLY_TEXT);
  EXPECT_TRUE(text.reply->complete);
}

TEST_F(HidLink, ClosedLinkSendsNothingAndItsDeviceClosesWhenItsReaderEnds) {
  instrument->StopReplyAfter(1);
  link.SetReplyKind(HID_REPLY_DIRECTORY);
  auto request = CHidOperate::BuildRequest(hidcmd::ReadMemory, hidcmd::DirectoryAddress,
                                           hidcmd::DirectoryLength);
  ASSERT_TRUE(link.SendRequest(request.data(), 65, hidcmd::DirectoryLength,
                               std::int32_t(hidcmd::DirectoryAddress), owner));
  link.Close();
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.SendRequest(request.data(), 65, hidcmd::DirectoryLength, 0, owner));
  // The running request still ends as it would have, with what arrived.
  backend->Unplug(path);
  auto d = owner->Next();
  EXPECT_EQ(d.message, WM_HID_DIRECTORY_REPLY);
  EXPECT_FALSE(d.reply->complete);
  EXPECT_FALSE(link.IsBusy());
  EXPECT_TRUE(WaitForOpenDevices(*backend, path, 0));
  // Opened again, it works.
  backend->Replug(path);
  ASSERT_TRUE(link.Open(hidcmd::VendorId, hidcmd::ProductId, path));
  EXPECT_EQ(backend->OpenDevices(path), 1);
  auto text = Ask(hidcmd::ReadMemory, hidcmd::IdAddress, hidcmd::IdLength,
                  std::int32_t(hidcmd::IdAddress), HID_REPLY_TEXT);
  EXPECT_TRUE(text.reply->complete);
}

// A link's readers are its own: when the link ends, a reader still waiting for a reply has
// ended too and let go of its device (nothing is left running behind it), and its owner hears
// nothing more.
TEST_F(HidLink, AnEndedLinkHasJoinedItsReaders) {
  instrument->StopReplyAfter(0);
  {
    CHidOperate other;
    ASSERT_TRUE(other.Open(hidcmd::VendorId, hidcmd::ProductId, path));
    other.SetReadTimeout(60000);
    other.SetReplyKind(HID_REPLY_TEXT);
    auto request = CHidOperate::BuildRequest(hidcmd::ReadMemory, hidcmd::IdAddress, hidcmd::IdLength);
    ASSERT_TRUE(other.SendRequest(request.data(), 65, hidcmd::IdLength,
                                  std::int32_t(hidcmd::IdAddress), owner));
    EXPECT_TRUE(other.IsBusy());
  }
  EXPECT_EQ(backend->OpenDevices(path), 1) << "only the fixture's link holds the device";
  EXPECT_TRUE(owner->Empty());
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(HidLink, LinkThatFollowsThePlugHoldsOnlyAPresentInstrument) {
  auto second = std::make_shared<hid::SimInstrument>("B7");
  std::string path2 = backend->Plug(second, "");
  // Its own instrument still there: it stays, and opens nothing else.
  EXPECT_TRUE(link.FollowPlug(hidcmd::VendorId, hidcmd::ProductId));
  EXPECT_EQ(link.GetDevicePath(), path);
  EXPECT_EQ(backend->OpenDevices(path2), 0);
  // Its instrument gone: it lets go of it and takes the first one present.
  backend->Unplug(path);
  EXPECT_TRUE(link.FollowPlug(hidcmd::VendorId, hidcmd::ProductId));
  EXPECT_EQ(link.GetDevicePath(), path2);
  EXPECT_TRUE(WaitForOpenDevices(*backend, path, 0));
  EXPECT_EQ(backend->OpenDevices(path2), 1);
  // None present: it holds nothing.
  backend->Unplug(path2);
  EXPECT_FALSE(link.FollowPlug(hidcmd::VendorId, hidcmd::ProductId));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_TRUE(WaitForOpenDevices(*backend, path2, 0));
  // One comes back: it is taken.
  backend->Replug(path);
  EXPECT_TRUE(link.FollowPlug(hidcmd::VendorId, hidcmd::ProductId));
  EXPECT_EQ(link.GetDevicePath(), path);
  EXPECT_EQ(backend->OpenDevices(path), 1);
}

// A node freed by one instrument and given to another: the first one's number goes when its
// link lets go of the node (the entry, absent, still says what it was), so the entry never
// shows it for the second one, which is asked afresh and shows its own once it has answered.
TEST_F(HidLink, ANodeGivenToAnotherInstrumentNeverShowsTheFirstOnesNumber) {
  Ask(hidcmd::ReadMemory, hidcmd::IdAddress, hidcmd::IdLength, std::int32_t(hidcmd::IdAddress),
      HID_REPLY_TEXT);
  ASSERT_EQ(link.GetReplyText(), "A1234567");
  link.Close();
  EXPECT_EQ(link.GetReplyText(), "");

  CInstrumentTable table;
  table.SetOwner(owner);
  table.SetReadTimeout(kTimeoutMs);
  table.EnumerateInstruments();
  EXPECT_EQ(owner->Next().message, WM_HID_TEXT_REPLY);
  ASSERT_EQ(table.GetNumber(0), "A1234567");
  backend->Unplug(path);
  table.EnumerateInstruments();
  EXPECT_FALSE(table.IsPresent(0));
  EXPECT_EQ(table.GetNumber(0), "A1234567");

  auto second = std::make_shared<hid::SimInstrument>("B7");
  second->SetReportDelay(100000);  // its answer comes well after its link has opened
  backend->PlugInto(path, second);
  table.EnumerateInstruments();
  ASSERT_EQ(table.GetCount(), 1);
  EXPECT_TRUE(table.IsPresent(0));
  EXPECT_EQ(table.GetNumber(0), "");
  EXPECT_EQ(owner->Next().message, WM_HID_TEXT_REPLY);
  EXPECT_EQ(table.GetNumber(0), "B7");
  EXPECT_EQ(second->RequestCount(), 1);
}

TEST_F(HidLink, TableKeepsEntriesAndAsksEachPresentInstrumentForItsNumber) {
  link.Close();  // only the table's links hold devices here
  CInstrumentTable table;
  table.SetOwner(owner);
  table.SetReadTimeout(kTimeoutMs);
  EXPECT_EQ(table.ReadInstrumentInfo(0), false);  // empty table: nothing asked, nothing shown
  table.EnumerateInstruments();
  ASSERT_EQ(table.GetCount(), 1);
  EXPECT_EQ(owner->Next().message, WM_HID_TEXT_REPLY);
  EXPECT_EQ(table.GetNumber(0), "A1234567");
  EXPECT_EQ(table.GetDrive(0), "");
  table.ScanInstrumentDrives();
  EXPECT_EQ(table.GetDrive(0), "/media/nx");

  auto second = std::make_shared<hid::SimInstrument>("B7");
  std::string path2 = backend->Plug(second, "");
  const int asked = instrument->RequestCount();
  table.EnumerateInstruments();
  owner->Next();  // only the new one is asked: the first one's link is left alone
  ASSERT_EQ(table.GetCount(), 2);
  EXPECT_EQ(table.GetNumber(1), "B7");
  EXPECT_EQ(instrument->RequestCount(), asked);

  backend->Unplug(path);
  table.EnumerateInstruments();
  EXPECT_EQ(second->RequestCount(), 1);
  EXPECT_EQ(table.GetCount(), 2);
  EXPECT_FALSE(table.IsPresent(0));
  EXPECT_EQ(table.GetConnectedDevice(0), nullptr);
  EXPECT_EQ(table.GetConnectedDevice(7), nullptr);
  EXPECT_TRUE(table.IsInstrumentBusy(0));  // absent while another is present
  table.ScanInstrumentDrives();
  EXPECT_EQ(table.GetDrive(0), "");        // the disk went with the instrument
  EXPECT_TRUE(boxes.Texts().empty());      // absent entries do not pop the busy box
  // The link of the absent instrument has let go of its device; the present one keeps its own.
  EXPECT_TRUE(WaitForOpenDevices(*backend, path, 0));
  EXPECT_EQ(backend->OpenDevices(path2), 1);

  backend->Replug(path);
  table.EnumerateInstruments();
  owner->Next();  // the re-plugged one is opened again and asked again
  EXPECT_EQ(instrument->RequestCount(), asked + 1);
  EXPECT_EQ(table.GetCount(), 2);
  EXPECT_TRUE(table.IsPresent(0));
  EXPECT_EQ(table.FindDevice(path), 0);
  EXPECT_EQ(backend->OpenDevices(path), 1);
  EXPECT_EQ(CInstrumentTable::GetDeviceName("/dev/hidraw3"), "hidraw3");
}

// Runs a download the way the window would: each reply handed to its handler.
class Client : public IFlashDownloadClient {
 public:
  void OnDownloadComplete(const std::string& path, bool whole) override {
    completed = path;
    wholeFile = whole;
  }
  void OnDownloadProgress(int percent) override { percents.push_back(percent); }
  bool IsDownloadCancelled() override { return cancelAt > 0 && !percents.empty() && percents.back() >= cancelAt; }
  void OnDownloadFailed() override { ++failed; }
  std::string completed;
  bool wholeFile = false;
  std::vector<int> percents;
  int cancelAt = 0;
  int failed = 0;
};

class Download : public HidLink {
 protected:
  void SetUp() override {
    HidLink::SetUp();
    folder = fs::temp_directory_path() / ("tarvex-dl-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    table.SetOwner(owner);
    table.SetReadTimeout(kTimeoutMs);
    table.EnumerateInstruments();
    owner->Next();
  }
  void TearDown() override {
    fs::remove_all(folder);
    HidLink::TearDown();
  }
  // Hands replies to the download until it stops.
  void Run(CFlashDownload& dl) {
    while (dl.IsRunning()) {
      auto d = owner->Next();
      if (d.message == 0) return;
      if (d.message == WM_HID_DIRECTORY_REPLY) dl.OnInstrumentDirectory(*d.reply);
      if (d.message == WM_HID_INFO_REPLY) dl.OnInstrumentInfo(*d.reply);
      if (d.message == WM_HID_PAGE_REPLY) dl.OnInstrumentPage(*d.reply);
    }
  }
  static std::vector<std::uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path folder;
  CInstrumentTable table;
  Client client;
};

TEST_F(Download, FirstPagesStopAtSixteenOrAtABlankPageIntoAFreshFile) {
  auto big = Pattern(20 * 2048, 5);
  auto small = Pattern(3 * 2048, 6);
  instrument->AddFile(big);
  instrument->AddFile(small);
  CFlashDownload dl(table, owner, client, folder);
  fs::create_directories(folder);
  std::ofstream(folder / "00000001.NX.txt") << "left over from an earlier run";
  ASSERT_TRUE(dl.Start("/media/nx/00000001.NX", 0, CFlashDownload::Kind::FirstPages));
  Run(dl);
  EXPECT_EQ(client.completed, (folder / "00000001.NX.txt").string());
  auto got = Read(folder / "00000001.NX.txt");
  ASSERT_EQ(got.size(), 16u * 2048);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), big.begin()));

  ASSERT_TRUE(dl.Start("/media/nx/00000002.NX", 0, CFlashDownload::Kind::FirstPages));
  Run(dl);
  got = Read(folder / "00000002.NX.txt");
  ASSERT_EQ(got.size(), 4u * 2048);  // the blank page that ends it is written too
  EXPECT_TRUE(std::equal(small.begin(), small.end(), got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + 3 * 2048, got.end(), [](auto b) { return b == 0xFF; }));

  ASSERT_TRUE(dl.Start("/media/nx/00000009.NX", 0, CFlashDownload::Kind::FirstPages));
  Run(dl);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"找不到指定文件"});
  EXPECT_FALSE(fs::exists(folder / "00000009.NX.txt"));
}

TEST_F(Download, WholeRecordingOverSeveralBlocksWithProgress) {
  instrument->AddFile(Pattern(100, 1));
  auto wav = Pattern(2 * 128 * 2048 + 5000, 8);  // three blocks through the directory chain
  instrument->AddFile(wav);
  CFlashDownload dl(table, owner, client, folder);
  ASSERT_TRUE(dl.Start("/media/nx/00000002.WAV", 0, CFlashDownload::Kind::WholeFile));
  Run(dl);
  ASSERT_EQ(client.completed, (folder / "copy_A1234567_00000002.WAV").string());
  EXPECT_TRUE(client.wholeFile);
  EXPECT_EQ(dl.GetBlocks().size(), 3u);
  auto got = Read(client.completed);
  ASSERT_EQ(got.size(), 3u * 128 * 2048);  // blank flash after the data is filled locally
  EXPECT_TRUE(std::equal(wav.begin(), wav.end(), got.begin()));
  ASSERT_FALSE(client.percents.empty());
  EXPECT_EQ(client.percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(client.percents.begin(), client.percents.end()));
  // Far fewer requests than pages: the blank rest was not asked for.
  EXPECT_LT(instrument->RequestCount(), 2 * 128 + 10);

  // The copy exists now: opening it again needs no USB exchange.
  int before = instrument->RequestCount();
  client.completed.clear();
  ASSERT_TRUE(dl.Start("/media/nx/00000002.WAV", 0, CFlashDownload::Kind::WholeFile));
  EXPECT_EQ(client.completed, (folder / "copy_A1234567_00000002.WAV").string());
  EXPECT_EQ(instrument->RequestCount(), before);
}

TEST_F(Download, OtherDevicesComingAndGoingLeaveARunningDownloadAlone) {
  auto wav = Pattern(40 * 2048, 11);
  instrument->AddFile(wav);
  auto other = std::make_shared<hid::SimInstrument>("B7");
  std::string otherPath;
  // No reply is meant to time out here: on a busy machine the other instrument's number may
  // come later than the short time-out the other tests use.
  table.SetReadTimeout(20000);
  CFlashDownload dl(table, owner, client, folder);
  const int before = instrument->RequestCount();
  ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", 0, CFlashDownload::Kind::WholeFile));
  // The program enumerates on every device news: another instrument plugged in, a device of
  // another kind (nothing new listed), the other instrument pulled, another device gone; at
  // times while a reply waits for its handler, at times while a request is in flight.
  // The other instrument is pulled once it has told its number: its reader may not have run
  // yet on a busy machine, and an instrument pulled while it is asked ends that read with the
  // time-out's box (as an unplug during a read does), which is not this case.
  auto news = [&](int reply) {
    if (reply == 3) otherPath = backend->Plug(other, "");
    if (reply == 18) {
      ASSERT_TRUE(WaitFor([&] { return table.GetNumber(1) == "B7"; })) << "B7 never told its number";
      backend->Unplug(otherPath);
    }
    table.EnumerateInstruments();
  };
  for (int reply = 0; dl.IsRunning();) {
    auto d = owner->Next();
    if (d.message == 0) break;
    if (d.message == WM_HID_TEXT_REPLY) continue;  // the other instrument's number
    ++reply;
    if (reply == 3 || reply == 13) news(reply);
    if (d.message == WM_HID_DIRECTORY_REPLY) dl.OnInstrumentDirectory(*d.reply);
    if (d.message == WM_HID_INFO_REPLY) dl.OnInstrumentInfo(*d.reply);
    if (d.message == WM_HID_PAGE_REPLY) dl.OnInstrumentPage(*d.reply);
    if (reply == 8 || reply == 18) news(reply);
  }
  ASSERT_EQ(client.completed, (folder / "copy_A1234567_00000001.WAV").string());
  EXPECT_EQ(client.failed, 0);
  auto got = Read(client.completed);
  ASSERT_EQ(got.size(), 128u * 2048);
  EXPECT_TRUE(std::equal(wav.begin(), wav.end(), got.begin()));
  // The instrument heard the download's requests only: directory, information block, the 40
  // pages and the blank one after them.
  EXPECT_EQ(instrument->RequestCount() - before, 2 + 41);
  EXPECT_EQ(table.GetNumber(1), "B7");
  EXPECT_FALSE(table.IsPresent(1));
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Download, FilesOfOneNameFromTwoInstrumentsGetCopiesOfTheirOwn) {
  auto first = Pattern(3 * 2048, 21), second = Pattern(3 * 2048, 22);
  instrument->AddFile(first);
  auto other = std::make_shared<hid::SimInstrument>("B7");
  other->AddFile(second);
  backend->Plug(other, "");
  table.EnumerateInstruments();
  owner->Next();  // B7's number
  CFlashDownload dl(table, owner, client, folder);
  struct Case { int index; const char* copy; const std::vector<std::uint8_t>& data; } cases[] = {
      {0, "copy_A1234567_00000001.WAV", first},
      {1, "copy_B7_00000001.WAV", second},
  };
  for (const auto& c : cases) {
    client.completed.clear();
    ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", c.index, CFlashDownload::Kind::WholeFile));
    Run(dl);
    ASSERT_EQ(client.completed, (folder / c.copy).string()) << c.index;
    auto got = Read(client.completed);
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), got.begin())) << c.index;
  }
  // Asked again, each opens its own copy at once, without a USB exchange.
  const int requests = instrument->RequestCount() + other->RequestCount();
  for (const auto& c : cases) {
    ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", c.index, CFlashDownload::Kind::WholeFile));
    EXPECT_EQ(client.completed, (folder / c.copy).string());
  }
  EXPECT_EQ(instrument->RequestCount() + other->RequestCount(), requests);

  // An instrument whose number never came: its copy is fetched afresh every time.
  auto unknown = std::make_shared<hid::SimInstrument>("C9");
  unknown->AddFile(Pattern(2048, 23));
  unknown->StopReplyAfter(0);  // no answer to the number question
  backend->Plug(unknown, "");
  table.EnumerateInstruments();
  EXPECT_FALSE(owner->Next().reply->complete);
  ASSERT_EQ(table.GetNumber(2), "");
  for (int round = 0; round < 2; ++round) {
    const int before = unknown->RequestCount();
    ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", 2, CFlashDownload::Kind::WholeFile));
    Run(dl);
    EXPECT_EQ(client.completed, (folder / "copy__00000001.WAV").string());
    EXPECT_GT(unknown->RequestCount(), before) << round;
  }
}

TEST_F(Download, CancelEndsAStalledDownloadAtOnceAndALateReplyMovesNothing) {
  auto wav = Pattern(5 * 2048, 12);
  instrument->AddFile(wav);
  CFlashDownload dl(table, owner, client, folder);
  const int held = backend->OpenDevices(path);  // no reader running yet
  ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", 0, CFlashDownload::Kind::WholeFile));
  dl.OnInstrumentDirectory(*owner->Next().reply);
  instrument->StopReplyAfter(1);  // the first page stops after one report
  dl.OnInstrumentInfo(*owner->Next().reply);
  ASSERT_TRUE(table.IsInstrumentBusy(0));
  dl.Cancel();
  EXPECT_FALSE(dl.IsRunning());
  EXPECT_EQ(client.failed, 1);
  EXPECT_FALSE(table.IsInstrumentBusy(0));
  EXPECT_TRUE(fs::is_empty(folder));
  // The stalled request is over: no time-out box and no reply, ever (its reader has let go of
  // its device, at its time-out at the latest).
  ASSERT_TRUE(WaitForOpenDevices(*backend, path, held));
  EXPECT_TRUE(owner->Empty());
  EXPECT_TRUE(boxes.Texts().empty());

  // Broken off with a page reply still waiting for its handler: handed to the next download,
  // that reply is not taken for one of its own.
  ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", 0, CFlashDownload::Kind::WholeFile));
  dl.OnInstrumentDirectory(*owner->Next().reply);
  dl.OnInstrumentInfo(*owner->Next().reply);
  auto late = owner->Next();
  ASSERT_EQ(late.message, WM_HID_PAGE_REPLY);
  dl.Cancel();
  EXPECT_EQ(client.failed, 2);
  ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", 0, CFlashDownload::Kind::WholeFile));
  dl.OnInstrumentPage(*late.reply);
  Run(dl);
  ASSERT_EQ(client.completed, (folder / "copy_A1234567_00000001.WAV").string());
  auto got = Read(client.completed);
  EXPECT_TRUE(std::equal(wav.begin(), wav.end(), got.begin()));
  EXPECT_EQ(client.failed, 2);
}

TEST_F(Download, UnplugOrTimeOutOrCancelLeavesNoCopy) {
  instrument->AddFile(Pattern(10 * 2048, 3));
  CFlashDownload dl(table, owner, client, folder);
  ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", 0, CFlashDownload::Kind::WholeFile));
  // Directory and info block, then pull the plug in the middle of the pages.
  for (int i = 0; i < 4; ++i) {
    auto d = owner->Next();
    if (d.message == WM_HID_DIRECTORY_REPLY) dl.OnInstrumentDirectory(*d.reply);
    if (d.message == WM_HID_INFO_REPLY) dl.OnInstrumentInfo(*d.reply);
    if (d.message == WM_HID_PAGE_REPLY) dl.OnInstrumentPage(*d.reply);
  }
  backend->Unplug(path);
  Run(dl);
  EXPECT_EQ(client.failed, 1);
  EXPECT_TRUE(client.completed.empty());
  EXPECT_TRUE(fs::is_empty(folder));  // neither the copy nor its partial file

  backend->Replug(path);
  table.EnumerateInstruments();
  owner->Next();
  instrument->StopReplyAfter(3);
  ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", 0, CFlashDownload::Kind::WholeFile));
  Run(dl);
  EXPECT_EQ(client.failed, 2);
  EXPECT_TRUE(fs::is_empty(folder));

  client.cancelAt = 1;
  ASSERT_TRUE(dl.Start("/media/nx/00000001.WAV", 0, CFlashDownload::Kind::WholeFile));
  Run(dl);
  EXPECT_EQ(client.failed, 3);
  EXPECT_TRUE(client.completed.empty());
  EXPECT_TRUE(fs::is_empty(folder));
}

// A log read page by page into channel slots, as the curve view does.
class LogClient : public Client {
 public:
  LogClient() : reader(slots.data()) {}
  bool OnLogPage(const std::uint8_t* page, int length, bool header, bool laterPage) override {
    pages.push_back(header ? -1 : laterPage ? 1 : 0);
    if (header) return reader.ParseFlashRecordHeader(page, length);
    bool more = reader.ParseFlashLogPage(page, length, laterPage);
    percents.push_back(reader.Percent());
    return more;
  }
  void OnLogComplete() override { ++logs; }
  std::array<NoiseData, 8> slots;
  FlashLogReader reader;
  std::vector<int> pages;  // -1 header, 0 first rows, 1 later rows
  int logs = 0;
};

std::vector<std::uint8_t> FlashLog(int seconds) {
  loadertest::HeaderSpec h;
  h.start = "2024-03-05 10:00:00";
  h.end = "2024-03-05 10:10:00";
  h.sampleLine = "SAMPLE:1.0";
  std::vector<std::string> data = {"Date\tTime\tLAFi\tLASi", "\t\tdB\tdB"};
  for (int s = 0; s < seconds; ++s) {
    char row[80];
    std::snprintf(row, sizeof row, "2024-03-05\t10:%02d:%02d.00\t%d.5\t60.0", s / 60, s % 60, 30 + s % 50);
    data.push_back(row);
  }
  return loadertest::FlashLogFile(loadertest::HeaderLines(h), data);
}

TEST_F(Download, LogIsReadFromItsHeaderPageAndRowPagesIntoTheSlots) {
  instrument->AddFile(Pattern(3000, 2));
  instrument->AddFile(FlashLog(600));  // 600 rows over several pages
  LogClient log;
  CFlashDownload dl(table, owner, log, folder);
  const int before = instrument->RequestCount();
  ASSERT_TRUE(dl.Start("/media/nx/00000002.LOG", 0, CFlashDownload::Kind::Log));
  Run(dl);
  EXPECT_EQ(log.logs, 1);
  EXPECT_EQ(log.failed, 0);
  ASSERT_GE(log.pages.size(), 4u);
  EXPECT_EQ(log.pages[0], -1);
  EXPECT_EQ(log.pages[1], 0);
  EXPECT_EQ(log.pages[2], 1);
  // Page 0, then from page 16 on: pages 1 to 15 are never asked for.
  EXPECT_EQ(instrument->RequestCount(), before + 2 + int(log.pages.size()));
  EXPECT_EQ(log.reader.SampleIndex(), 600);
  EXPECT_EQ(log.slots[0].m_sampleCount, 600);
  EXPECT_EQ(log.slots[1].m_columnName, "LASi-1");
  for (int s : {0, 299, 599}) {
    float v = 0;
    log.slots[0].m_store.ReadRecord(s, &v);
    EXPECT_FLOAT_EQ(v, 30.5f + s % 50) << s;
  }
  EXPECT_EQ(log.percents.back(), 100);
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));  // no file of a log

  // The plug pulled during the rows: the download fails rather than end as a log.
  LogClient cut;
  CFlashDownload dl2(table, owner, cut, folder);
  ASSERT_TRUE(dl2.Start("/media/nx/00000002.LOG", 0, CFlashDownload::Kind::Log));
  for (int i = 0; i < 4; ++i) {
    auto d = owner->Next();
    if (d.message == WM_HID_DIRECTORY_REPLY) dl2.OnInstrumentDirectory(*d.reply);
    if (d.message == WM_HID_INFO_REPLY) dl2.OnInstrumentInfo(*d.reply);
    if (d.message == WM_HID_PAGE_REPLY) dl2.OnInstrumentPage(*d.reply);
  }
  backend->Unplug(path);
  Run(dl2);
  EXPECT_EQ(cut.failed, 1);
  EXPECT_EQ(cut.logs, 0);
}

TEST(DownloadNames, InstrumentFileNamesAreMadeSafe) {
  struct Case { const char* path; const char* name; } cases[] = {
      {"/media/nx/00000003.WAV", "00000003.WAV"},
      {"E:\\00000003.WAV", "00000003.WAV"},
      {"/media/nx/../../etc/passwd", "passwd"},
      {"/media/nx/..", ""},
      {"/media/nx/", ""},
      {"/media/nx/.hidden", "hidden"},
      {"/media/nx/a\nb:c", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(CFlashDownload::SafeFileName(c.path), c.name) << c.path;
  // The copy that is opened to be read is named as text, whatever the instrument named it.
  const std::pair<const char*, const char*> texts[] = {
      {"00000003.NX", "00000003.NX.txt"}, {"run.desktop", "run.desktop.txt"},
      {"notes.TXT", "notes.TXT"},         {".txt", ".txt.txt"}};
  for (const auto& [name, copy] : texts) EXPECT_EQ(CFlashDownload::TextCopyName(name), copy) << name;
  EXPECT_EQ(CFlashDownload::FileNumberFromPath("/media/nx/00000012.WAV"), 12);
  EXPECT_EQ(CFlashDownload::FileNumberFromPath("12.WAV"), 12);
}

}  // namespace
