#include <set>

#include "TestFolder.h"
#include "platform/os/Debug.h"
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
