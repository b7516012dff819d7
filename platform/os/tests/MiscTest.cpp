#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "TestFolder.h"
#include "platform/os/Debug.h"
#include "platform/os/ErrorText.h"
#include "platform/os/FindFiles.h"
#include "platform/os/Guid.h"

using namespace tarvex::os;

TEST(Guid, RandomVersion4AndNeverNil) {
  std::set<std::array<std::uint8_t, 16>> seen;
  for (int i = 0; i < 100; ++i) {
    auto g = NewGuidBytes();
    EXPECT_EQ(g[7] & 0xF0, 0x40);
    EXPECT_EQ(g[8] & 0xC0, 0x80);
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Debug, WritesToStandardError) {
  testing::internal::CaptureStderr();
  OutputDebugString("one\n");
  DebugPrintf("%s=%d\n", "two", 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "one\ntwo=2\n");
}

TEST(FindFiles, PatternMatching) {
  struct Case { const char* name; const char* pattern; bool match; };
  const Case cases[] = {
      {"Run01.TXT", "*.txt", true},   {"run01.txt", "RUN??.TXT", true},
      {"run1.txt", "run??.txt", false}, {"README", "*.*", true},
      {"a.b.c", "*.c", true},         {"abc", "a*b*c*", true},
      {"噪声.wav", "??.WAV", true},    {"噪声.wav", "???.wav", false},
      {"x.wave", "*.wav", false},     {"", "*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchFilePattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

using FindFilesIn = TestFolder;

TEST_F(FindFilesIn, ListsMatchingEntriesSorted) {
  WriteFile(dir_ / "b.TXT", "12345");
  WriteFile(dir_ / "A.txt", "");
  WriteFile(dir_ / "c.dat", "");
  std::filesystem::create_directory(dir_ / "d.txt");
  auto found = FindFiles(dir_ / "*.txt");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "A.txt");
  EXPECT_EQ(found[1].name, "b.TXT");
  EXPECT_EQ(found[1].size, 5u);
  EXPECT_EQ(found[1].path, dir_ / "b.TXT");
  EXPECT_GT(found[1].modified, 0);
  EXPECT_TRUE(found[2].isDirectory);
  EXPECT_TRUE(FindFiles(dir_ / "missing", "*").empty());
}

TEST(ErrorText, CommonCausesInChineseOthersWithTheirNumber) {
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {ENOSPC, "磁盘空间不足"}, {EACCES, "没有访问权限"}, {EPERM, "没有访问权限"},
      {ENOENT, "文件或文件夹不存在"}, {EROFS, "磁盘是只读的"}, {EFBIG, "文件太大"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.error), c.text) << c.error;
  EXPECT_EQ(ErrorText(std::make_error_code(std::errc::no_space_on_device)), "磁盘空间不足");
  // A rarer cause keeps the system's words, with the number to look up.
  EXPECT_EQ(ErrorText(EXDEV).rfind("系统错误 " + std::to_string(EXDEV) + "：", 0), 0u);
}

TEST(ErrorText, NamesWhatARealWriteRanInto) {
  // The device that is always full.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const char byte = 0;
  ASSERT_LT(::write(fd, &byte, 1), 0);
  const int error = errno;
  ::close(fd);
  EXPECT_EQ(ErrorText(error), "磁盘空间不足");
  ASSERT_LT(::open("/nonexistent-folder-of-tarvex/x", O_RDONLY | O_CLOEXEC), 0);
  EXPECT_EQ(ErrorText(errno), "文件或文件夹不存在");
}
