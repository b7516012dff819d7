#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/VirtualMemoryManage.h"
#include "foundation/tests/MappedPages.h"
#include "platform/os/Paths.h"
#include "platform/os/tests/SavingLeftover.h"
#include "platform/sync/ModalWait.h"

namespace fs = std::filesystem;
using tarvex::sync::RecordingModalWaitHost;
using tarvex::sync::ScopedModalWaitHost;

namespace {

class StoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("tarvex-store-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Writes bytes to dir/name and returns the path.
  std::string WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  static std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir;
  RecordingModalWaitHost host;
  ScopedModalWaitHost scope{&host};
};

void Put16(std::vector<unsigned char>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t Get32(const std::vector<unsigned char>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// A WAV file as the instruments write it: RIFF, a 16-byte format chunk, a FACT chunk of
// factSize bytes, then the data chunk of 16-bit samples (frames of `channels` samples; sample
// c of frame i holds 1000 * c + i). Returns the bytes; headerLength receives the data offset.
std::vector<unsigned char> MakeWav(int channels, int frames, int factSize, std::int64_t& headerLength) {
  const std::uint32_t dataSize = static_cast<std::uint32_t>(frames * channels * 2);
  headerLength = 44 + factSize + 8;
  std::vector<unsigned char> b(static_cast<std::size_t>(headerLength) + dataSize, 0);
  std::memcpy(&b[0], "RIFF", 4);
  Put32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
  std::memcpy(&b[8], "WAVEfmt ", 8);
  Put32(b, 16, 16);
  Put16(b, 20, 1);
  Put16(b, 22, static_cast<std::uint16_t>(channels));
  Put32(b, 24, 48000);
  Put32(b, 28, 48000 * 2 * channels);
  Put16(b, 32, static_cast<std::uint16_t>(2 * channels));
  Put16(b, 34, 16);
  std::memcpy(&b[36], "FACT", 4);
  Put32(b, 40, static_cast<std::uint32_t>(factSize));
  std::memcpy(&b[44 + factSize], "data", 4);
  Put32(b, 48 + factSize, dataSize);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      Put16(b, static_cast<std::size_t>(headerLength) + (i * channels + c) * 2,
            static_cast<std::uint16_t>(1000 * c + i));
  return b;
}

// A small file system made for a test. Where this process may mount (root with the right to
// make a mount namespace of its own), a tmpfs of `bytes` is mounted at `at` in a private mount
// namespace, and the program's temporary folder is moved onto it. Elsewhere (an ordinary user,
// a confined CI container) the size of the files that this process writes is limited to
// `bytes` instead (RLIMIT_FSIZE, with SIGXFSZ ignored), which fails writes in the same way;
// only a tmpfs also runs out of room for pages of a file that is already long enough.
class SmallFileSystem {
public:
  SmallFileSystem(const fs::path& at, std::int64_t bytes) : m_at(at) {
    fs::create_directories(at);
    const std::string size = "size=" + std::to_string(bytes);
    m_mounted = ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount("tmpfs", at.c_str(), "tmpfs", 0, size.c_str()) == 0;
    if (m_mounted) {
      if (const char* old = std::getenv("TMPDIR")) m_oldTmpDir = old;
      ::setenv("TMPDIR", at.c_str(), 1);
      tarvex::os::RemoveTempFolder();
      return;
    }
    m_oldXfsz = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
    struct rlimit limit = m_oldLimit;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~SmallFileSystem() {
    if (m_mounted) {
      tarvex::os::RemoveTempFolder();
      if (m_oldTmpDir.empty()) {
        ::unsetenv("TMPDIR");
      } else {
        ::setenv("TMPDIR", m_oldTmpDir.c_str(), 1);
      }
      ::umount2(m_at.c_str(), MNT_DETACH);
      return;
    }
    ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
    ::signal(SIGXFSZ, m_oldXfsz);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool IsTmpfs() const { return m_mounted; }

private:
  fs::path m_at;
  bool m_mounted = false;
  std::string m_oldTmpDir;
  struct rlimit m_oldLimit {};
  sighandler_t m_oldXfsz = SIG_DFL;
};

// Names of the files in a folder.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// 16-bit records 0, 1, 2, ... (record i holds i), count of them, after a header of `header`
// bytes of 0x55.
std::vector<unsigned char> Counting(std::int64_t header, std::int64_t count) {
  std::vector<unsigned char> b(static_cast<std::size_t>(header + 2 * count), 0x55);
  for (std::int64_t i = 0; i < count; ++i)
    Put16(b, static_cast<std::size_t>(header + 2 * i), static_cast<std::uint16_t>(i));
  return b;
}

std::int16_t Rec16(VirtualMemoryManage& s, std::int64_t i) {
  std::int16_t v = -1;
  EXPECT_TRUE(s.ReadRecord(i, &v)) << i;
  return v;
}

}  // namespace

TEST_F(StoreTest, MemoryModeRecordsAndCopyThreshold) {
  VirtualMemoryManage s;
  ASSERT_TRUE(s.Allocate(2000000, 4, 10));
  EXPECT_EQ(s.GetTag(), 10);
  EXPECT_FALSE(s.IsMapped());
  float v = 1.5f, out = 0.0f;
  EXPECT_TRUE(s.WriteRecord(1999999, &v));
  EXPECT_TRUE(s.ReadRecord(1999999, &out));
  EXPECT_EQ(out, 1.5f);
  out = 7.0f;
  EXPECT_FALSE(s.ReadRecord(2000000, &out));  // index == count
  EXPECT_FALSE(s.ReadRecord(-1, &out));
  EXPECT_EQ(out, 7.0f);

  std::vector<unsigned char> src(7000000);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 13);
  // 6,999,999 bytes are copied at once: no progress display.
  ASSERT_TRUE(s.Allocate(6999999, 1, 0));
  EXPECT_TRUE(s.CopyRecords(src.data(), 0, 6999999));
  EXPECT_TRUE(host.Runs().empty());
  EXPECT_EQ(std::memcmp(s.GetBlock(), src.data(), 6999999), 0);
  // 7,000,000 bytes run on the worker with "数据复制中".
  ASSERT_TRUE(s.Allocate(1750000, 4, 0));
  EXPECT_TRUE(s.CopyRecords(src.data(), 0, 1750000));
  auto runs = host.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].caption, "数据复制中");
  EXPECT_EQ(runs[0].percents.back(), 100);
  EXPECT_EQ(std::memcmp(s.GetBlock(), src.data(), 7000000), 0);
  EXPECT_FALSE(s.CopyRecords(src.data(), 1, 1750000));  // first + number > count

  std::vector<float> block(3);
  ASSERT_TRUE(s.Allocate(5, 4, 0));
  for (int i = 0; i < 5; ++i) {
    float f = static_cast<float>(i);
    s.WriteRecord(i, &f);
  }
  EXPECT_TRUE(s.ReadBlock(2, 3, block.data()));
  EXPECT_EQ(block, (std::vector<float>{2, 3, 4}));
  EXPECT_FALSE(s.ReadBlock(3, 3, block.data()));
  s.Release();
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_FALSE(s.ReadRecord(0, &out));
}

TEST_F(StoreTest, GrowKeepsTheRecordsAndZeroesTheNewOnes) {
  VirtualMemoryManage s;
  ASSERT_TRUE(s.Allocate(3, 4, 0));
  for (int i = 0; i < 3; ++i) {
    const float f = 10.0f + i;
    s.WriteRecord(i, &f);
  }
  ASSERT_TRUE(s.Grow(4));
  ASSERT_TRUE(s.Grow(1000));
  EXPECT_EQ(s.GetCount(), 1000);
  EXPECT_GE(s.GetAllocatedCount(), 1000);
  float out = -1;
  for (std::int64_t i : {0, 2, 3, 500, 999}) {
    ASSERT_TRUE(s.ReadRecord(i, &out)) << i;
    EXPECT_EQ(out, i < 3 ? 10.0f + float(i) : 0.0f) << i;
  }
  // A record left behind a lowered count reads zero once the store grows over it again.
  const float f = 7;
  s.WriteRecord(999, &f);
  ASSERT_TRUE(s.SetCount(10));
  EXPECT_TRUE(s.Grow(5));  // below the count: nothing changes
  EXPECT_EQ(s.GetCount(), 10);
  ASSERT_TRUE(s.Grow(1000));
  ASSERT_TRUE(s.ReadRecord(999, &out));
  EXPECT_EQ(out, 0.0f);
  VirtualMemoryManage never;
  EXPECT_FALSE(never.Grow(10));

  // Room asked for at once: growth inside it keeps the records written, new records read zero,
  // and so does a record left behind a lowered count.
  VirtualMemoryManage roomy;
  ASSERT_TRUE(roomy.Allocate(2, 4, 0));
  const float a = 3;
  roomy.WriteRecord(1, &a);
  ASSERT_TRUE(roomy.Grow(3, 100000));
  EXPECT_EQ(roomy.GetCount(), 3);
  EXPECT_GE(roomy.GetAllocatedCount(), 100000);
  ASSERT_TRUE(roomy.Grow(50000));
  EXPECT_GE(roomy.GetAllocatedCount(), 100000);
  roomy.WriteRecord(49999, &f);
  ASSERT_TRUE(roomy.SetCount(10));
  ASSERT_TRUE(roomy.Grow(60000));
  for (std::int64_t i : {0, 1, 2, 9, 10, 49999, 59999}) {
    ASSERT_TRUE(roomy.ReadRecord(i, &out)) << i;
    EXPECT_EQ(out, i == 1 ? 3.0f : 0.0f) << i;
  }
}

// A large block goes back to the system at its release: a write through a pointer kept past
// the release ends the program (it is not kept to serve the next store, where such a write
// would land unseen); the next store reads zero, and a read just before or behind its block
// ends the program too.
TEST_F(StoreTest, AReleasedLargeBlockFaultsAndTheNextStoreReadsZero) {
  constexpr std::int64_t kCount = 300001;  // 1.2 MB, not a whole number of pages
  const float value = 2.5f;
  VirtualMemoryManage a;
  ASSERT_TRUE(a.Allocate(kCount, 4, 0));
  for (std::int64_t i = 0; i < kCount; i += 997) a.WriteRecord(i, &value);
  volatile unsigned char* const kept = a.GetBlock();
  a.Release();
  EXPECT_DEATH(kept[4 * 997] = 1, "");

  VirtualMemoryManage b;
  ASSERT_TRUE(b.Allocate(kCount, 4, 0));
  std::vector<float> all(static_cast<std::size_t>(kCount), -1.0f);
  ASSERT_TRUE(b.ReadBlock(0, kCount, all.data()));
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](float f) { return f == 0.0f; }));
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t span = (kCount * 4 + page - 1) / page * page;
  const volatile unsigned char* block = b.GetBlock();
  EXPECT_DEATH((void)block[-1], "");
  EXPECT_DEATH((void)block[span], "");
}

TEST_F(StoreTest, MappedMonoFileReadsAcrossWindows) {
  // An odd header puts some records across a window boundary.
  const std::int64_t header = 45;
  const std::int64_t count = VirtualMemoryManage::WindowSize();  // two windows of 2-byte records
  std::vector<unsigned char> bytes(static_cast<std::size_t>(header + 2 * count), 0xEE);
  for (std::int64_t i = 0; i < count; ++i) Put16(bytes, static_cast<std::size_t>(header + 2 * i), static_cast<std::uint16_t>(i));
  std::string path = WriteFile("mono.bin", bytes);

  VirtualMemoryManage s;
  EXPECT_EQ(s.OpenFile(count, 2, 8000, dir.string() + "/missing.bin", header), VirtualMemoryManage::kFileNotOpened);
  WriteFile("empty.bin", {});
  EXPECT_EQ(s.OpenFile(1, 2, 8000, (dir / "empty.bin").string(), 0), VirtualMemoryManage::kMappingNotCreated);
  ASSERT_EQ(s.OpenFile(count, 2, 8000, path, header), VirtualMemoryManage::kOk);
  EXPECT_EQ(s.GetDataEnd(), static_cast<std::int64_t>(bytes.size()));
  const std::int64_t g = VirtualMemoryManage::WindowSize();
  const std::int64_t straddling = (g - header) / 2;  // this record's two bytes sit in two windows
  for (std::int64_t i : {std::int64_t{0}, straddling - 1, straddling, straddling + 1, count - 1})
    EXPECT_EQ(static_cast<std::uint16_t>(Rec16(s, i)), static_cast<std::uint16_t>(i)) << i;
  std::int16_t v = 5;
  EXPECT_FALSE(s.WriteRecord(0, &v));  // opened read-only
  EXPECT_FALSE(s.RemoveRange(0, 1));

  // ReadBytes: from the first byte after the header, across windows, cut at the data end.
  std::vector<unsigned char> buf(static_cast<std::size_t>(g + 10));
  std::int64_t pos = 0;
  ASSERT_TRUE(s.ReadBytes(buf.data(), g + 10, pos));
  EXPECT_EQ(pos, g + 10);
  EXPECT_EQ(std::memcmp(buf.data(), &bytes[header], buf.size()), 0);
  pos = 2 * count - 3;
  EXPECT_TRUE(s.ReadBytes(buf.data(), 100, pos));
  EXPECT_EQ(pos, 2 * count);
  EXPECT_FALSE(s.ReadBytes(buf.data(), 100, pos));
  pos = 0;
  EXPECT_FALSE(s.ReadBytes(buf.data(), 0, pos));

  std::vector<std::int16_t> block(4);
  EXPECT_TRUE(s.ReadBlock(straddling - 1, 4, block.data()));
  EXPECT_EQ(block[1], static_cast<std::int16_t>(straddling));
}

TEST_F(StoreTest, StereoTempCopiesShareOneFileAndSameNamesDoNotCollide) {
  std::int64_t header = 0;
  std::string a = WriteFile("a/rec.wav", MakeWav(2, 300, 40, header));
  std::string b = WriteFile("b/rec.wav", MakeWav(2, 300, 40, header));
  VirtualMemoryManage srcL, srcR, srcB;
  ASSERT_EQ(srcL.OpenFile(300, 2, 48000, a, header, 2, 1), 0);
  ASSERT_EQ(srcR.OpenFile(300, 2, 48000, a, header, 2, 2), 0);
  ASSERT_EQ(srcB.OpenFile(300, 2, 48000, b, header, 2, 1), 0);
  // Channel 2 record i lies at (1 + 2i) * 2 + header.
  EXPECT_EQ(Rec16(srcR, 7), 1007);
  EXPECT_EQ(Rec16(srcL, 7), 7);

  VirtualMemoryManage copyR0;
  EXPECT_EQ(copyR0.OpenTempFile(0, 300, 2, 48000, srcR), VirtualMemoryManage::kFileNotCreated);

  VirtualMemoryManage copyL, copyR, copyB;
  ASSERT_EQ(copyL.CreateTempCopy(100, 200, 2, 48000, srcL), 0);
  ASSERT_EQ(copyR.OpenTempFile(100, 200, 2, 48000, srcR), 0);
  ASSERT_EQ(copyB.CreateTempCopy(0, 300, 2, 48000, srcB), 0);
  EXPECT_EQ(copyL.GetPath(), copyR.GetPath());
  EXPECT_NE(copyL.GetPath(), copyB.GetPath());
  EXPECT_EQ(fs::path(copyL.GetPath()).parent_path(), tarvex::os::TempFolder());
  EXPECT_EQ(VirtualMemoryManage::GetFileName(copyL.GetPath()).substr(0, 3), "rec");
  EXPECT_EQ(VirtualMemoryManage::GetFileName("C:\\waveTemp\\x.wav"), "x.wav");

  auto runs = host.Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].caption, "数据复制中");
  EXPECT_EQ(copyL.GetHeaderOffset(), header + 2 * 100 * 2);
  // Record 0 of the copy is record 100 of the source.
  EXPECT_EQ(Rec16(copyL, 0), 100);
  EXPECT_EQ(Rec16(copyR, 0), 1100);
  // The copy carries the recording's modification time (checked before anything is written
  // into it: a write through the mapping stamps the file with the time of the write).
  struct stat st1 {}, st2 {};
  ASSERT_EQ(::stat(a.c_str(), &st1), 0);
  ASSERT_EQ(::stat(copyL.GetPath().c_str(), &st2), 0);
  EXPECT_EQ(st1.st_mtim.tv_sec, st2.st_mtim.tv_sec);

  std::int16_t v = -42;
  ASSERT_TRUE(copyR.WriteRecord(5, &v));
  EXPECT_EQ(Rec16(copyR, 5), -42);
  EXPECT_EQ(Rec16(copyL, 5), 105);  // the other channel is untouched
  EXPECT_EQ(Rec16(srcR, 105), 1105);  // and so is the recording
}

TEST_F(StoreTest, CreateTempCopyReportsAFileThatCannotBeCreated) {
  // A name that is taken in the temporary folder and too long to take a number.
  std::string name(255, 'n');
  std::int64_t header = 0;
  std::string src = WriteFile(name, MakeWav(1, 10, 20, header));
  std::ofstream(tarvex::os::TempFolder() / name).put('x');
  VirtualMemoryManage s, copy;
  ASSERT_EQ(s.OpenFile(10, 2, 8000, src, header), 0);
  EXPECT_EQ(copy.CreateTempCopy(0, 10, 2, 8000, s), VirtualMemoryManage::kFileNotCreated);
  fs::remove(tarvex::os::TempFolder() / name);
  VirtualMemoryManage memory;
  ASSERT_TRUE(memory.Allocate(10, 2, 0));
  EXPECT_EQ(copy.CreateTempCopy(0, 10, 2, 8000, memory), VirtualMemoryManage::kCopyMappingFailed);
}

TEST_F(StoreTest, RemoveRangeAndDeleteTail) {
  std::vector<unsigned char> bytes(200);
  for (int i = 0; i < 100; ++i) Put16(bytes, static_cast<std::size_t>(2 * i), static_cast<std::uint16_t>(i));
  std::string path = WriteFile("mono.bin", bytes);
  VirtualMemoryManage src, s;
  ASSERT_EQ(src.OpenFile(100, 2, 1, path, 0), 0);
  ASSERT_EQ(s.CreateTempCopy(0, 100, 2, 1, src), 0);
  host.Clear();

  // Records 10..19: the data behind byte 40 moves to byte 20; the data is 20 bytes shorter.
  EXPECT_TRUE(s.RemoveRange(10, 19));
  EXPECT_EQ(s.GetDataEnd(), 180);
  EXPECT_EQ(Rec16(s, 9), 9);
  EXPECT_EQ(Rec16(s, 10), 20);
  EXPECT_EQ(Rec16(s, 79), 89);
  ASSERT_EQ(host.Runs().size(), 1u);
  EXPECT_EQ(host.Runs()[0].caption, "数据更新中...");
  // Ignored ranges.
  EXPECT_TRUE(s.RemoveRange(-1, 3));
  EXPECT_TRUE(s.RemoveRange(5, 100));
  EXPECT_EQ(s.GetDataEnd(), 180);
  s.SetCount(90);

  EXPECT_FALSE(s.DeleteTail(90));  // n must be below the count
  EXPECT_TRUE(s.DeleteTail(50));
  EXPECT_EQ(s.GetDataEnd(), 100);
  std::int16_t v = 123;
  EXPECT_FALSE(s.ReadRecord(60, &v));  // behind the data now
  EXPECT_EQ(v, 123);
  EXPECT_FALSE(s.DeleteTail(60));      // would lie behind the current end
  EXPECT_TRUE(s.DeleteTail(0));        // empties a mono store
  EXPECT_EQ(s.GetDataEnd(), 0);
  std::int64_t pos = 0;
  char c;
  EXPECT_FALSE(s.ReadBytes(&c, 1, pos));

  // The second channel of a stereo store changes nothing.
  std::int64_t header = 0;
  std::string wav = WriteFile("st.wav", MakeWav(2, 50, 20, header));
  VirtualMemoryManage l, r, cl, cr;
  ASSERT_EQ(l.OpenFile(50, 2, 1, wav, header, 2, 1), 0);
  ASSERT_EQ(r.OpenFile(50, 2, 1, wav, header, 2, 2), 0);
  ASSERT_EQ(cl.CreateTempCopy(0, 50, 2, 1, l), 0);
  ASSERT_EQ(cr.OpenTempFile(0, 50, 2, 1, r), 0);
  const std::int64_t end = cr.GetDataEnd();
  EXPECT_TRUE(cr.DeleteTail(0));
  EXPECT_TRUE(cr.RemoveRange(0, 10));
  EXPECT_EQ(cr.GetDataEnd(), end);
  // The first channel removes whole frames of both channels.
  EXPECT_TRUE(cl.RemoveRange(0, 9));
  EXPECT_EQ(cl.GetDataEnd(), end - 40);
  EXPECT_EQ(Rec16(cl, 0), 10);
  EXPECT_EQ(Rec16(cr, 0), 1010);
}

TEST_F(StoreTest, SaveToFileAfterCutsWritesMatchingWavSizes) {
  std::int64_t header = 0;
  std::string wav = WriteFile("in.wav", MakeWav(1, 1000, 40, header));
  struct timespec old[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, wav.c_str(), old, 0), 0);

  VirtualMemoryManage src, s;
  ASSERT_EQ(src.OpenFile(1000, 2, 48000, wav, header), 0);
  ASSERT_EQ(s.CreateTempCopy(0, 1000, 2, 48000, src), 0);
  EXPECT_TRUE(s.RemoveRange(100, 199));  // 200 bytes out
  EXPECT_TRUE(s.DeleteTail(700));        // 700 records kept
  host.Clear();

  std::string out = (dir / "out.wav").string();
  ASSERT_EQ(s.SaveToFile(out, 1600000000), 0);
  ASSERT_EQ(host.Runs().size(), 1u);
  EXPECT_EQ(host.Runs()[0].caption, "wav数据保存中");
  auto bytes = ReadAll(out);
  ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), header + 1400);
  EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(Get32(bytes, static_cast<std::size_t>(header) - 4), 1400u);
  EXPECT_EQ(bytes[static_cast<std::size_t>(header) + 2 * 100], 200);  // sample 200 follows 99
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);

  // An uncut copy is written as it is.
  VirtualMemoryManage whole;
  ASSERT_EQ(whole.CreateTempCopy(0, 1000, 2, 48000, src), 0);
  ASSERT_EQ(whole.SaveToFile(out, 0), 0);
  EXPECT_EQ(ReadAll(out), ReadAll(wav));
  EXPECT_EQ(whole.SaveToFile((dir / "no/such/dir.wav").string(), 0), VirtualMemoryManage::kFileNotCreated);
}

TEST_F(StoreTest, TheLastStepOfASaveWritesTheNewFileBeforeItTakesItsName) {
  std::int64_t header = 0;
  const std::string wav = WriteFile("in.wav", MakeWav(1, 1000, 40, header));
  struct timespec old[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, wav.c_str(), old, 0), 0);
  VirtualMemoryManage src;
  ASSERT_EQ(src.OpenFile(1000, 2, 48000, wav, header), 0);
  const fs::path out = dir / "out.wav";
  const fs::path victim = dir / "victim";
  const std::vector<unsigned char> kept = {'k', 'e', 'p', 't'};
  WriteFile("victim", kept);

  // The step finds no file under the name yet; a link put there meanwhile (by another user
  // in a shared folder) is replaced by the saved file, and what it names is left alone.
  bool named = true;
  ASSERT_EQ(src.SaveToFile(out.string(), 0, nullptr,
                           [&](int fd) {
                             named = fs::exists(fs::symlink_status(out));
                             fs::create_symlink(victim, out);
                             return ::pwrite(fd, "MARK", 4, 60) == 4;
                           }),
            VirtualMemoryManage::kOk);
  EXPECT_FALSE(named);
  EXPECT_FALSE(fs::is_symlink(out));
  EXPECT_EQ(ReadAll(victim.string()), kept);
  const auto bytes = ReadAll(out.string());
  ASSERT_GE(bytes.size(), 64u);
  EXPECT_EQ(std::string(bytes.begin() + 60, bytes.begin() + 64), "MARK");
  // The step's write leaves the recording's time on the file.
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);

  // A step that fails fails the save with its cause; the file there is as it was, and nothing
  // is left beside it.
  int cause = 0;
  EXPECT_EQ(src.SaveToFile(out.string(), 0, &cause,
                           [](int) {
                             errno = ENOSPC;
                             return false;
                           }),
            VirtualMemoryManage::kCopyMappingFailed);
  EXPECT_EQ(cause, ENOSPC);
  EXPECT_EQ(ReadAll(out.string()), bytes);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".saving~"), std::string::npos);
}

TEST_F(StoreTest, SaveToFileOverAMappedFileKeepsTheStoresReadable) {
  std::int64_t header = 0;
  std::string wav = WriteFile("in.wav", MakeWav(1, 100000, 40, header));
  const auto original = ReadAll(wav);

  // A read-only store saved onto its own recording: the file is replaced, not truncated
  // under the mapping, and the store still reads every record.
  // What an earlier save killed midway left beside it goes with this save.
  const std::string leftover = LeaveSavingFileOfAnEndedProcess(wav);
  ASSERT_TRUE(fs::exists(leftover));
  VirtualMemoryManage src;
  ASSERT_EQ(src.OpenFile(100000, 2, 48000, wav, header), 0);
  EXPECT_EQ(Rec16(src, 99999), static_cast<std::int16_t>(99999));
  ASSERT_EQ(src.SaveToFile(wav, 0), 0);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(ReadAll(wav), original);
  EXPECT_EQ(Rec16(src, 0), 0);
  EXPECT_EQ(Rec16(src, 99999), static_cast<std::int16_t>(99999));

  // A cut copy saved over the recording that another store maps.
  VirtualMemoryManage other, copy;
  ASSERT_EQ(other.OpenFile(100000, 2, 48000, wav, header), 0);
  ASSERT_EQ(copy.CreateTempCopy(0, 100000, 2, 48000, other), 0);
  EXPECT_TRUE(copy.DeleteTail(10));
  ASSERT_EQ(copy.SaveToFile(wav, 0), 0);
  EXPECT_EQ(static_cast<std::int64_t>(ReadAll(wav).size()), header + 20);
  EXPECT_EQ(Rec16(other, 99999), static_cast<std::int16_t>(99999));

  // Saved through a link, the linked file is replaced and the link stays a link.
  fs::path link = dir / "link.wav";
  fs::create_symlink(wav, link);
  ASSERT_EQ(src.SaveToFile(link.string(), 0), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(wav), original);

  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".saving~"), std::string::npos);
  }
}

TEST_F(StoreTest, FileOverFourGigabytesIsHandledSparsely) {
  const std::int64_t size = (std::int64_t{9} << 29) + 64;  // 4.5 GiB + 64 bytes, a hole
  fs::path big = dir / "big.wav";
  {
    int fd = ::open(big.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    const std::int64_t far = (std::int64_t{1} << 32) + 1000;  // past 4 GiB
    std::int16_t v = 4321;
    ASSERT_EQ(::pwrite(fd, &v, 2, far), 2);
    ::close(fd);
  }
  const std::int64_t header = 64;
  const std::int64_t count = (size - header) / 2;
  const std::int64_t index = ((std::int64_t{1} << 32) + 1000 - header) / 2;

  VirtualMemoryManage src;
  ASSERT_EQ(src.OpenFile(count, 2, 48000, big.string(), header), 0);
  EXPECT_EQ(src.GetDataEnd(), size);
  EXPECT_EQ(Rec16(src, index), 4321);
  EXPECT_EQ(Rec16(src, count - 1), 0);

  VirtualMemoryManage copy;
  ASSERT_EQ(copy.CreateTempCopy(0, count, 2, 48000, src), 0);
  EXPECT_EQ(Rec16(copy, index), 4321);
  std::int16_t w = -7;
  ASSERT_TRUE(copy.WriteRecord(count - 1, &w));
  EXPECT_EQ(Rec16(copy, count - 1), -7);
  struct stat st {};
  ASSERT_EQ(::stat(copy.GetPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
  EXPECT_LT(st.st_blocks * 512, std::int64_t{64} << 20);  // still sparse

  EXPECT_TRUE(copy.RemoveRange(count - 10, count - 1));
  EXPECT_EQ(copy.GetDataEnd(), size - 20);
  EXPECT_TRUE(copy.DeleteTail(index + 1));
  EXPECT_EQ(copy.GetDataEnd(), header + (index + 1) * 2);
  std::string out = (dir / "out.wav").string();
  ASSERT_EQ(copy.SaveToFile(out, 0), 0);
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, header + (index + 1) * 2);
  VirtualMemoryManage back;
  ASSERT_EQ(back.OpenFile(index + 1, 2, 48000, out, header), 0);
  EXPECT_EQ(Rec16(back, index), 4321);
  std::string tempPath = copy.GetPath();
  copy.Release();
  fs::remove(tempPath);
}

TEST_F(StoreTest, SetCountStaysWithinTheAllocation) {
  VirtualMemoryManage s;
  ASSERT_TRUE(s.Allocate(10, 4, 0));
  s.SetCount(1000000);
  EXPECT_EQ(s.GetCount(), 10);
  float v = 3.0f;
  EXPECT_FALSE(s.ReadRecord(500000, &v));
  EXPECT_FALSE(s.WriteRecord(10, &v));
  EXPECT_EQ(v, 3.0f);
  EXPECT_TRUE(s.SetCount(4));
  EXPECT_FALSE(s.ReadRecord(4, &v));
  EXPECT_TRUE(s.SetCount(10));
  EXPECT_FALSE(s.SetCount(-1));
  EXPECT_EQ(s.GetCount(), 10);

  std::string path = WriteFile("rec.bin", Counting(0, 100));
  VirtualMemoryManage mapped;
  ASSERT_EQ(mapped.OpenFile(100, 2, 1, path, 0), 0);
  EXPECT_FALSE(mapped.SetCount(101));
  EXPECT_TRUE(mapped.SetCount(50));
  EXPECT_EQ(mapped.GetCount(), 50);
}

TEST_F(StoreTest, AFullFileSystemFailsCopiesAndSavesAndLeavesTheOldFile) {
  const std::int64_t count = 512 * 1024;  // 1 MiB of records, four times the room
  const std::string rec = WriteFile("rec.wav", Counting(44, count));
  const std::string little = WriteFile("little.wav", Counting(44, 1000));
  std::string sparse = (dir / "sparse.wav").string();
  {
    // As long as the recording, but holding data only in its first page.
    std::vector<unsigned char> head = Counting(44, 2000);
    int fd = ::open(sparse.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::ftruncate(fd, 44 + 2 * count), 0);
    ::close(fd);
  }
  VirtualMemoryManage src, small, holes;
  ASSERT_EQ(src.OpenFile(count, 2, 48000, rec, 44), 0);
  ASSERT_EQ(small.OpenFile(1000, 2, 48000, little, 44), 0);
  ASSERT_EQ(holes.OpenFile(count, 2, 48000, sparse, 44), 0);

  const fs::path room = dir / "room";
  SmallFileSystem smallFs(room, 256 * 1024);
  const std::vector<unsigned char> oldBytes(1000, 7);
  const std::string old = WriteFile("room/saves/old.wav", oldBytes);

  // A temporary copy that does not fit: kCopyMappingFailed, and no partial copy is left.
  const auto tempBefore = FilesIn(tarvex::os::TempFolder());
  VirtualMemoryManage copy;
  EXPECT_EQ(copy.CreateTempCopy(0, count, 2, 48000, src), VirtualMemoryManage::kCopyMappingFailed);
  EXPECT_FALSE(copy.IsMapped());
  EXPECT_EQ(FilesIn(tarvex::os::TempFolder()), tempBefore);

  // Saves that do not fit: the old file is kept as it was and no partial file is left.
  EXPECT_EQ(src.SaveToFile(old, 0), VirtualMemoryManage::kCopyMappingFailed);
  EXPECT_EQ(ReadAll(old), oldBytes);
  EXPECT_EQ(src.SaveToFile((room / "saves/new.wav").string(), 0),
            VirtualMemoryManage::kCopyMappingFailed);
  EXPECT_EQ(FilesIn(room / "saves"), std::vector<std::string>{"old.wav"});
  // What fits is saved.
  EXPECT_EQ(small.SaveToFile(old, 0), VirtualMemoryManage::kOk);
  EXPECT_EQ(ReadAll(old), ReadAll(little));

  if (!smallFs.IsTmpfs()) {
    std::cout << "[   INFO   ] no tmpfs could be mounted: writes into the holes of a copy "
                 "were not tried\n";
    return;
  }
  // A copy that fits while its holes stay holes. Records written into the holes need room:
  // once it has run out, WriteRecord fails instead of the program ending with SIGBUS.
  VirtualMemoryManage sparseCopy;
  ASSERT_EQ(sparseCopy.CreateTempCopy(0, count, 2, 48000, holes), VirtualMemoryManage::kOk);
  const std::int64_t perWindow = VirtualMemoryManage::WindowSize() / 2;
  std::vector<std::int64_t> written;
  bool refused = false;
  for (std::int64_t i = 3000; i < count; i += perWindow) {
    const std::int16_t v = static_cast<std::int16_t>(i / perWindow + 1);
    if (sparseCopy.WriteRecord(i, &v)) {
      written.push_back(i);
    } else {
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
  ASSERT_FALSE(written.empty());
  for (std::int64_t i : written) EXPECT_EQ(Rec16(sparseCopy, i), i / perWindow + 1) << i;
  EXPECT_EQ(Rec16(sparseCopy, 1999), 1999);
}

TEST_F(StoreTest, ARecordingShortenedUnderItsMappingLosesItsTailWithoutASignal) {
  const std::int64_t g = VirtualMemoryManage::WindowSize();
  const std::int64_t count = 2 * g;  // four windows of 2-byte records
  const std::string path = WriteFile("rec.bin", Counting(0, count));
  VirtualMemoryManage s, writable;
  ASSERT_EQ(s.OpenFile(count, 2, 1, path, 0), 0);
  ASSERT_EQ(writable.CreateTempCopy(0, count, 2, 1, s), 0);

  // The last window is in view when the file is cut two pages into it.
  const std::int64_t cut = 3 * g + 8192;
  const std::int64_t kept = cut / 2;  // records left
  EXPECT_EQ(Rec16(s, count - 1), static_cast<std::int16_t>(count - 1));
  ASSERT_EQ(::truncate(path.c_str(), cut), 0);
  std::int16_t v = 99;
  EXPECT_FALSE(s.ReadRecord(kept + 4096, &v));  // a page of the window that has gone
  EXPECT_FALSE(s.ReadRecord(count - 1, &v));
  EXPECT_FALSE(s.ReadRecord(kept, &v));
  EXPECT_EQ(v, 99);
  EXPECT_EQ(Rec16(s, kept - 1), static_cast<std::int16_t>(kept - 1));
  EXPECT_EQ(Rec16(s, 5), 5);
  std::vector<std::int16_t> block(8);
  EXPECT_FALSE(s.ReadBlock(kept - 4, 8, block.data()));
  std::vector<unsigned char> bytes(100);
  std::int64_t pos = cut - 10;
  EXPECT_TRUE(s.ReadBytes(bytes.data(), 100, pos));
  EXPECT_EQ(pos, cut);
  EXPECT_FALSE(s.ReadBytes(bytes.data(), 100, pos));

  // A copy made now, and a save, hold what is left.
  VirtualMemoryManage copy;
  ASSERT_EQ(copy.CreateTempCopy(0, count, 2, 1, s), 0);
  EXPECT_EQ(copy.GetDataEnd(), cut);
  EXPECT_EQ(Rec16(copy, kept - 1), static_cast<std::int16_t>(kept - 1));
  EXPECT_FALSE(copy.ReadRecord(kept, &v));
  const std::string out = (dir / "out.bin").string();
  ASSERT_EQ(s.SaveToFile(out, 0), 0);
  EXPECT_EQ(fs::file_size(out), static_cast<std::uintmax_t>(cut));

  // A writable copy cut under its mapping refuses writes and reads behind the cut, and is not
  // grown back by them.
  std::int16_t w = -5;
  ASSERT_TRUE(writable.WriteRecord(count - 1, &w));
  ASSERT_EQ(::truncate(writable.GetPath().c_str(), cut), 0);
  EXPECT_FALSE(writable.WriteRecord(count - 2, &w));
  EXPECT_FALSE(writable.ReadRecord(count - 1, &v));
  EXPECT_TRUE(writable.WriteRecord(kept - 1, &w));
  EXPECT_EQ(Rec16(writable, kept - 1), -5);
  EXPECT_EQ(fs::file_size(writable.GetPath()), static_cast<std::uintmax_t>(cut));
  ASSERT_EQ(writable.SaveToFile(out, 0), 0);
  EXPECT_EQ(fs::file_size(out), static_cast<std::uintmax_t>(cut));
}

// A recording changed by another program while it is open is told apart from one left alone:
// its stores, and a working copy that still reads it, say so; a working copy made before the
// change holds the data as it was and is not changed itself.
TEST_F(StoreTest, FileChangedTellsARecordingAnotherProgramChangedUnderItsStores) {
  struct Case {
    const char* what;
    bool changes;          // the stores that read the recording are to say it changed
    void (*change)(const std::string& path, const fs::path& dir);
  };
  const std::int64_t count = 40000;  // 80 KB of 2-byte records, more than a window
  const Case cases[] = {
      {"left alone", false, [](const std::string&, const fs::path&) {}},
      {"shortened", true, [](const std::string& p, const fs::path&) { ASSERT_EQ(::truncate(p.c_str(), 1000), 0); }},
      {"cut by one byte", true,
       [](const std::string& p, const fs::path&) { ASSERT_EQ(::truncate(p.c_str(), 2 * count - 1), 0); }},
      {"grown", true,
       [](const std::string& p, const fs::path&) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }},
      {"rewritten at the same size", true,
       [](const std::string& p, const fs::path&) {
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(100);
         f << "xy";
         f.close();
         // Another second of modification time, whatever the file system's clock grain.
         struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       }},
      {"replaced by another file under its name", false,
       [](const std::string& p, const fs::path& dir) {
         const fs::path other = dir / "other.bin";
         std::ofstream(other, std::ios::binary) << "short";
         fs::rename(other, p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteFile("rec.bin", Counting(0, count));
    VirtualMemoryManage samples, reading, copied, memory;
    ASSERT_EQ(samples.OpenFile(count, 2, 1, path, 0), 0);
    ASSERT_EQ(reading.CreateWorkingCopy(0, count, 2, 1, samples), 0);
    {
      VirtualMemoryManage source;
      ASSERT_EQ(source.OpenFile(count, 2, 1, path, 0), 0);
      ASSERT_EQ(copied.CreateWorkingCopy(0, count, 2, 1, source), 0);
      const std::int16_t v = 3;
      ASSERT_TRUE(copied.WriteRecord(0, &v));  // the copy is made now, before the change
    }
    ASSERT_TRUE(memory.Allocate(10, 2, 1));
    for (VirtualMemoryManage* s : {&samples, &reading, &copied, &memory}) EXPECT_FALSE(s->FileChanged());
    c.change(path, dir);
    EXPECT_EQ(samples.FileChanged(), c.changes);
    EXPECT_EQ(reading.FileChanged(), c.changes);
    EXPECT_FALSE(copied.FileChanged());
    EXPECT_FALSE(memory.FileChanged());
    samples.Release();
    EXPECT_FALSE(samples.FileChanged());
    fs::remove(path);
  }
}

// A read that finds the data's page gone tells the store its file changed, even where the
// file has come back to its size since (its pages were lost meanwhile).
TEST_F(StoreTest, AReadOfDataThatIsGoneTellsTheFileChanged) {
  const std::int64_t g = VirtualMemoryManage::WindowSize();
  const std::int64_t count = 2 * g;
  const std::string path = WriteFile("rec.bin", Counting(0, count));
  struct stat opened {};
  ASSERT_EQ(::stat(path.c_str(), &opened), 0);
  VirtualMemoryManage s;
  ASSERT_EQ(s.OpenFile(count, 2, 1, path, 0), 0);
  EXPECT_EQ(Rec16(s, count - 1), static_cast<std::int16_t>(count - 1));
  ASSERT_EQ(::truncate(path.c_str(), g), 0);
  std::int16_t v = 0;
  EXPECT_FALSE(s.ReadRecord(count - 1, &v));
  // Its size and modification time as they were when it was opened.
  ASSERT_EQ(::truncate(path.c_str(), 2 * count), 0);
  const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_TRUE(s.FileChanged());
  VirtualMemoryManage again;
  ASSERT_EQ(again.OpenFile(count, 2, 1, path, 0), 0);
  EXPECT_FALSE(again.FileChanged());  // only the store that found the page gone knows
}

TEST_F(StoreTest, SaveToFileRefusesWhenNoFileCanBeMadeBesideTheTarget) {
  const std::string rec = WriteFile("rec.wav", Counting(44, 1000));
  VirtualMemoryManage src;
  ASSERT_EQ(src.OpenFile(1000, 2, 48000, rec, 44), 0);
  const std::vector<unsigned char> oldBytes = {1, 2, 3};
  // A name that leaves no room for the new file's suffix.
  const std::string longName = WriteFile(std::string(250, 'w'), oldBytes);
  int cause = 0;
  EXPECT_EQ(src.SaveToFile(longName, 0, &cause), VirtualMemoryManage::kFileNotCreated);
  EXPECT_EQ(cause, ENAMETOOLONG);  // the cause the user is told
  EXPECT_EQ(ReadAll(longName), oldBytes);
  // A folder the user may not write to (the permissions do not bind root).
  if (::geteuid() != 0) {
    const std::string locked = WriteFile("locked/old.wav", oldBytes);
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(src.SaveToFile(locked, 0), VirtualMemoryManage::kFileNotCreated);
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_EQ(ReadAll(locked), oldBytes);
  }
  // A path that is no regular file is not written.
  EXPECT_EQ(src.SaveToFile(dir.string(), 0, &cause), VirtualMemoryManage::kFileNotCreated);
  EXPECT_EQ(cause, EISDIR);
  // A folder that takes no file, even from root.
  EXPECT_EQ(src.SaveToFile("/sys/rec.wav", 0, &cause), VirtualMemoryManage::kFileNotCreated);
  EXPECT_TRUE(cause == EACCES || cause == EROFS || cause == EPERM) << cause;
}

TEST_F(StoreTest, ATempCopyGoesWithTheLastStoreThatMapsIt) {
  std::int64_t header = 0;
  const std::string wav = WriteFile("st.wav", MakeWav(2, 300, 20, header));
  VirtualMemoryManage srcL, srcR;
  ASSERT_EQ(srcL.OpenFile(300, 2, 1, wav, header, 2, 1), 0);
  ASSERT_EQ(srcR.OpenFile(300, 2, 1, wav, header, 2, 2), 0);
  const auto tempBefore = FilesIn(tarvex::os::TempFolder());
  std::string path;
  {
    VirtualMemoryManage l, r;
    ASSERT_EQ(l.CreateTempCopy(0, 300, 2, 1, srcL), 0);
    ASSERT_EQ(r.OpenTempFile(0, 300, 2, 1, srcR), 0);
    path = l.GetPath();
    l.Release();
    EXPECT_TRUE(fs::exists(path));  // the second channel still maps it
    EXPECT_EQ(Rec16(r, 3), 1003);
    VirtualMemoryManage moved(std::move(r));
    r.Release();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Rec16(moved, 4), 1004);
  }
  EXPECT_FALSE(fs::exists(path));
  VirtualMemoryManage late;
  EXPECT_EQ(late.OpenTempFile(0, 300, 2, 1, srcR), VirtualMemoryManage::kFileNotCreated);

  // Copies of one recording made over and over do not pile up.
  VirtualMemoryManage store;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(store.CreateTempCopy(0, 300, 2, 1, srcL), 0);
  EXPECT_EQ(FilesIn(tarvex::os::TempFolder()).size(), tempBefore.size() + 1);
  store.Release();
  EXPECT_EQ(FilesIn(tarvex::os::TempFolder()), tempBefore);
}

TEST_F(StoreTest, ACopyInsideAnotherJobKeepsTheOuterDisplay) {
  const std::int64_t count = 4 * VirtualMemoryManage::WindowSize();
  const std::string rec = WriteFile("rec.wav", Counting(44, count));
  VirtualMemoryManage src, copy;
  ASSERT_EQ(src.OpenFile(count, 2, 48000, rec, 44), 0);
  tarvex::sync::RunModalWait("log数据文件读取中", [&](tarvex::sync::ProgressSink& sink) {
    sink.SetPercent(40);
    tarvex::sync::NestedProgressRange range(40, 80);
    ASSERT_EQ(copy.CreateTempCopy(0, count, 2, 48000, src), 0);
  });
  auto runs = host.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].captions, (std::vector<std::string>{"数据复制中", "log数据文件读取中"}));
  ASSERT_GE(runs[0].percents.size(), 2u);
  EXPECT_TRUE(std::is_sorted(runs[0].percents.begin(), runs[0].percents.end()));
  EXPECT_EQ(runs[0].percents.front(), 40);
  EXPECT_EQ(runs[0].percents.back(), 80);
}

// A working copy reads the recording until its first change; the change (a record written, a
// range removed, from either channel) makes one copy that both channels read from then on,
// and the recording itself is never written.
TEST_F(StoreTest, AWorkingCopyIsMadeAtTheFirstChangeAndNeverTouchesTheRecording) {
  std::int64_t header = 0;
  const int frames = 3 * static_cast<int>(VirtualMemoryManage::WindowSize());
  const std::string wav = WriteFile("rec.wav", MakeWav(2, frames, 20, header));
  const auto original = ReadAll(wav);
  VirtualMemoryManage srcL, srcR;
  ASSERT_EQ(srcL.OpenFile(frames, 2, 48000, wav, header, 2, 1), 0);
  ASSERT_EQ(srcR.OpenFile(frames, 2, 48000, wav, header, 2, 2), 0);
  const auto tempBefore = FilesIn(tarvex::os::TempFolder());

  struct Case {
    const char* what;
    bool rightFirst;  // the first change comes from the second channel
    bool removal;     // a range removed (else a record written)
  };
  for (const Case& c : {Case{"write on the first channel", false, false},
                        Case{"write on the second channel", true, false},
                        Case{"removal on the first channel", false, true}}) {
    SCOPED_TRACE(c.what);
    VirtualMemoryManage l, r;
    VirtualMemoryManage lonely;
    EXPECT_EQ(lonely.OpenWorkingCopy(0, frames, 2, 48000, srcL), VirtualMemoryManage::kFileNotCreated);
    ASSERT_EQ(l.CreateWorkingCopy(0, frames, 2, 48000, srcL), 0);
    ASSERT_EQ(r.OpenWorkingCopy(0, frames, 2, 48000, srcR), 0);
    // Shown from the recording: nothing copied, nothing waited for.
    EXPECT_TRUE(host.Runs().empty());
    EXPECT_EQ(FilesIn(tarvex::os::TempFolder()), tempBefore);
    EXPECT_TRUE(l.IsReadingRecording());
    EXPECT_EQ(l.GetPath(), wav);
    EXPECT_EQ(Rec16(l, frames - 1), static_cast<std::int16_t>(frames - 1));
    EXPECT_EQ(Rec16(r, 7), 1007);
    // Writing is refused nowhere: the store is a writable copy.
    EXPECT_TRUE(l.IsWritable());

    if (c.removal) {
      ASSERT_TRUE(l.RemoveRange(0, 9));
      l.SetCount(frames - 10);
      r.SetCount(frames - 10);
    } else {
      const std::int16_t v = -42;
      ASSERT_TRUE((c.rightFirst ? r : l).WriteRecord(5, &v));
    }
    auto runs = host.Runs();
    ASSERT_GE(runs.size(), 1u);
    EXPECT_EQ(runs[0].caption, "数据复制中");
    EXPECT_FALSE(l.IsReadingRecording());
    EXPECT_FALSE(r.IsReadingRecording());
    EXPECT_EQ(l.GetPath(), r.GetPath());
    EXPECT_EQ(fs::path(l.GetPath()).parent_path(), tarvex::os::TempFolder());
    EXPECT_EQ(VirtualMemoryManage::GetFileName(l.GetPath()).substr(0, 3), "rec");
    // Both channels read the changed copy; the other channel's records stay theirs.
    if (c.removal) {
      EXPECT_EQ(Rec16(l, 0), 10);
      EXPECT_EQ(Rec16(r, 0), 1010);
    } else {
      EXPECT_EQ(Rec16(c.rightFirst ? r : l, 5), -42);
      EXPECT_EQ(Rec16(c.rightFirst ? l : r, 5), c.rightFirst ? 5 : 1005);
    }
    EXPECT_EQ(ReadAll(wav), original);
    EXPECT_EQ(Rec16(srcL, 5), 5);

    // A save writes the changed data; the recording stays as it was.
    const std::string saved = (dir / ("saved-" + std::to_string(c.removal) + ".wav")).string();
    ASSERT_EQ(l.SaveToFile(saved, 0), 0);
    const auto bytes = ReadAll(saved);
    EXPECT_EQ(bytes.size(), original.size() - (c.removal ? 40u : 0u));
    EXPECT_EQ(ReadAll(wav), original);

    const std::string copyPath = l.GetPath();
    l.Release();
    EXPECT_TRUE(fs::exists(copyPath));  // the second channel still reads it
    r.Release();
    EXPECT_FALSE(fs::exists(copyPath));
    EXPECT_EQ(FilesIn(tarvex::os::TempFolder()), tempBefore);
    host.Clear();
  }
}

// Unchanged, a working copy saves the recording's data as it was opened, also over the
// recording itself and after the recording was replaced under it.
TEST_F(StoreTest, AnUnchangedWorkingCopySavesTheRecordingAsOpened) {
  std::int64_t header = 0;
  const std::string wav = WriteFile("rec.wav", MakeWav(1, 50000, 20, header));
  const auto original = ReadAll(wav);
  VirtualMemoryManage src, copy;
  ASSERT_EQ(src.OpenFile(50000, 2, 48000, wav, header), 0);
  ASSERT_EQ(copy.CreateWorkingCopy(0, 50000, 2, 48000, src), 0);
  ASSERT_EQ(copy.SaveToFile(wav, 0), 0);
  EXPECT_EQ(ReadAll(wav), original);
  // The recording's path now names another file; the copy keeps the one it opened.
  fs::rename(WriteFile("new.wav", std::vector<unsigned char>(original.size(), 0x11)), wav);
  EXPECT_EQ(Rec16(copy, 49999), static_cast<std::int16_t>(49999));
  const std::int16_t v = 7;
  ASSERT_TRUE(copy.WriteRecord(0, &v));
  EXPECT_EQ(Rec16(copy, 0), 7);
  EXPECT_EQ(Rec16(copy, 1), 1);
  EXPECT_EQ(ReadAll(wav), std::vector<unsigned char>(original.size(), 0x11));
}

namespace {

std::int32_t Rec32(VirtualMemoryManage& s, std::int64_t i) {
  std::int32_t v = -1;
  EXPECT_TRUE(s.ReadRecord(i, &v)) << i;
  return v;
}

// Reads every record of a store of 4-byte records (mapping its pages) and tells whether record
// i holds i, but for the records listed in `other`, which hold their value there.
bool HoldsCounting(VirtualMemoryManage& s, const std::vector<std::pair<std::int64_t, std::int32_t>>& other = {}) {
  std::vector<std::int32_t> all(static_cast<std::size_t>(s.GetCount()));
  if (!s.ReadBlock(0, s.GetCount(), all.data())) return false;
  std::vector<std::int32_t> expected(all.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::int32_t>(i);
  for (const auto& [i, v] : other) expected[static_cast<std::size_t>(i)] = v;
  return all == expected;
}

}  // namespace

// A copy of a large memory store maps the store's pages: the records are held once. A change
// in either store takes a page of its own and never reaches the other, and a copy taken later
// holds the store's changes made since.
TEST_F(StoreTest, ACopySharesTheStoresPagesUntilEitherSideChangesThem) {
  constexpr std::int64_t kCount = std::int64_t{1} << 20;  // 4 MB of records
  const std::int64_t pageKb = ::sysconf(_SC_PAGESIZE) / 1024;
  VirtualMemoryManage store;
  ASSERT_TRUE(store.Allocate(kCount, 4, 3));
  auto* records = reinterpret_cast<std::int32_t*>(store.GetBlock());
  for (std::int64_t i = 0; i < kCount; ++i) records[i] = static_cast<std::int32_t>(i);

  VirtualMemoryManage copy;
  ASSERT_TRUE(copy.ShareRecordsOf(store, kCount, 9));
  EXPECT_EQ(copy.GetCount(), kCount);
  EXPECT_EQ(copy.GetRecordSize(), 4);
  EXPECT_EQ(copy.GetTag(), 9);
  EXPECT_NE(copy.GetBlock(), store.GetBlock());
  ASSERT_TRUE(HoldsCounting(copy));
  ASSERT_TRUE(HoldsCounting(store));
  // Every resident page of the copy is mapped by the store too; none is the copy's own.
  mappedpages::Pages pages = mappedpages::PagesOf(copy.GetBlock());
  ASSERT_TRUE(pages.found);
  EXPECT_GE(pages.rss, kCount * 4 / 1024);
  EXPECT_EQ(pages.shared, pages.rss);
  EXPECT_EQ(pages.anonymous, 0);

  // A change in the copy: one page of its own, the store unchanged.
  const std::int32_t mark = -5;
  ASSERT_TRUE(copy.WriteRecord(10, &mark));
  EXPECT_EQ(mappedpages::PagesOf(copy.GetBlock()).anonymous, pageKb);
  EXPECT_EQ(Rec32(store, 10), 10);
  // Changes in the store, by record and through its block, never reach the copy.
  ASSERT_TRUE(store.WriteRecord(20, &mark));
  reinterpret_cast<std::int32_t*>(store.GetBlock())[kCount - 1] = mark;
  EXPECT_TRUE(HoldsCounting(copy, {{10, mark}}));

  // A copy taken now holds the store's changes and not the first copy's, on shared pages.
  VirtualMemoryManage later;
  ASSERT_TRUE(later.ShareRecordsOf(store, kCount, 9));
  EXPECT_TRUE(HoldsCounting(later, {{20, mark}, {kCount - 1, mark}}));
  EXPECT_EQ(mappedpages::PagesOf(later.GetBlock()).anonymous, 0);

  // The copies outlive the store, and the store a copy.
  store.Release();
  EXPECT_TRUE(HoldsCounting(copy, {{10, mark}}));
  later.Release();
  EXPECT_TRUE(HoldsCounting(copy, {{10, mark}}));
}

// A copy holds the store's records up to the store's count and zeros behind them, whether it
// shares the store's pages or copies them (a small store, or a copy longer than the store's
// block); changes stay on their side either way.
TEST_F(StoreTest, ACopyHoldsTheStoresCountedRecordsAndZerosBehind) {
  struct Case {
    const char* name;
    std::int64_t allocated;  // records of the store
    std::int64_t counted;    // its count when copied (records behind it were written before)
    std::int64_t copied;     // the copy's count
  } const cases[] = {
      {"large store, whole", 300000, 300000, 300000},
      {"large store, a part", 300000, 300000, 200000},
      {"large store, count lowered", 300000, 100000, 250000},
      {"copy longer than the block", 300000, 300000, 400000},
      {"small store", 1000, 600, 900},
  };
  for (const Case& c : cases) {
    VirtualMemoryManage store;
    ASSERT_TRUE(store.Allocate(c.allocated, 4, 0)) << c.name;
    for (std::int64_t i = 0; i < c.allocated; ++i) {
      const std::int32_t v = static_cast<std::int32_t>(i + 1);
      store.WriteRecord(i, &v);
    }
    ASSERT_TRUE(store.SetCount(c.counted)) << c.name;
    VirtualMemoryManage copy;
    ASSERT_TRUE(copy.ShareRecordsOf(store, c.copied, 0)) << c.name;
    ASSERT_EQ(copy.GetCount(), c.copied) << c.name;
    std::vector<std::int32_t> all(static_cast<std::size_t>(c.copied));
    ASSERT_TRUE(copy.ReadBlock(0, c.copied, all.data())) << c.name;
    for (std::int64_t i = 0; i < c.copied; ++i) {
      ASSERT_EQ(all[static_cast<std::size_t>(i)], i < c.counted ? i + 1 : 0) << c.name << " record " << i;
    }
    const std::int32_t mark = -1;
    ASSERT_TRUE(copy.WriteRecord(0, &mark)) << c.name;
    ASSERT_TRUE(store.WriteRecord(1, &mark)) << c.name;
    EXPECT_EQ(Rec32(store, 0), 1) << c.name;
    EXPECT_EQ(Rec32(copy, 1), 2) << c.name;
  }
  // A mapped store's records are not copied this way.
  const std::string path = WriteFile("mapped.raw", Counting(0, 100));
  VirtualMemoryManage mapped, copy;
  ASSERT_EQ(mapped.OpenFile(100, 2, 0, path, 0), VirtualMemoryManage::kOk);
  EXPECT_FALSE(copy.ShareRecordsOf(mapped, 100, 0));
}

namespace {

// How many of this process's descriptors are open on the file at path (its device and inode).
int DescriptorsOn(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return -1;
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) ++n;
  }
  return n;
}

}  // namespace

// Every store that maps a file (the channels of a recording, their working copies while they
// read it, the stores of a temporary copy) holds it by one descriptor, closed with the last.
TEST_F(StoreTest, TheStoresOfOneFileHoldItByOneDescriptor) {
  std::int64_t header = 0;
  const int frames = 1000;
  const std::string wav = WriteFile("rec.wav", MakeWav(2, frames, 20, header));
  ASSERT_EQ(DescriptorsOn(wav), 0);
  {
    VirtualMemoryManage srcL, srcR;
    ASSERT_EQ(srcL.OpenFile(frames, 2, 48000, wav, header, 2, 1), 0);
    ASSERT_EQ(srcR.OpenFile(frames, 2, 48000, wav, header, 2, 2), 0);
    EXPECT_EQ(DescriptorsOn(wav), 1);
    VirtualMemoryManage l, r, tl, tr;
    ASSERT_EQ(l.CreateWorkingCopy(0, frames, 2, 48000, srcL), 0);
    ASSERT_EQ(r.OpenWorkingCopy(0, frames, 2, 48000, srcR), 0);
    ASSERT_EQ(tl.CreateTempCopy(0, frames, 2, 48000, srcL), 0);
    ASSERT_EQ(tr.OpenTempFile(0, frames, 2, 48000, srcR), 0);
    EXPECT_EQ(Rec16(r, 3), 1003);
    EXPECT_EQ(DescriptorsOn(wav), 1);
    EXPECT_EQ(DescriptorsOn(tl.GetPath()), 1);

    // The working copy, once made, is held once too; its stores read and write it.
    const std::int16_t v = -7;
    ASSERT_TRUE(l.WriteRecord(3, &v));
    ASSERT_NE(l.GetPath(), wav);
    EXPECT_EQ(DescriptorsOn(l.GetPath()), 1);
    EXPECT_EQ(Rec16(l, 3), -7);
    EXPECT_EQ(Rec16(r, 3), 1003);
    EXPECT_EQ(DescriptorsOn(wav), 1);

    // Another file put at the recording's path is another file: it is opened anew, and the
    // stores of the first go on reading theirs.
    std::int64_t monoHeader = 0;
    const std::string other = WriteFile("other.wav", MakeWav(1, frames, 20, monoHeader));
    fs::rename(other, wav);
    VirtualMemoryManage replaced;
    ASSERT_EQ(replaced.OpenFile(frames, 2, 48000, wav, monoHeader), 0);
    EXPECT_EQ(DescriptorsOn(wav), 1);
    EXPECT_EQ(Rec16(replaced, 4), 4);
    EXPECT_EQ(Rec16(srcR, 4), 1004);

    // Released one by one: the file closes with the last store that maps it.
    srcL.Release();
    l.Release();
    tl.Release();
    EXPECT_EQ(Rec16(srcR, 5), 1005);
    EXPECT_EQ(Rec16(r, 5), 1005);
    EXPECT_EQ(Rec16(tr, 5), 1005);
  }
  EXPECT_EQ(DescriptorsOn(wav), 0);
  // Nothing left open on any file of the test.
  int left = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec && target.string().find(dir.string()) == 0) ++left;
  }
  EXPECT_EQ(left, 0);
}
