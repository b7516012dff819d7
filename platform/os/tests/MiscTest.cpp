/*
 * Checks small operating-system helpers: GUID generation, debug output, wildcard file search, the
 * naming and sweeping of save files, and the wording of error numbers. The tests share no
 * variables, and those that create files do so in the fixture's dir_. The save-file test is the
 * most involved: it takes a file left by an ended process, reads the process id back out of its
 * name, builds near-miss names around that id, and expects one sweep to remove the leftover alone.
 * Error texts are checked against constants and against errno values from failing system calls.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>

#include "TestFolder.h"
#include "platform/os/Debug.h"
#include "platform/os/ErrorText.h"
#include "platform/os/FindFiles.h"
#include "platform/os/Guid.h"
#include "platform/os/SavingFiles.h"
#include "platform/os/tests/SavingLeftover.h"

using namespace tarvex::os;

TEST(Guid, RandomVersion4AndNeverNil) {
  std::set<std::array<std::uint8_t, 16>> seen;
  for (int i = 0; i < 100; ++i) {
    auto g = NewGuidBytes();
    // The version nibble is in byte 7, not 6, because the GUID's third field is laid out low byte
    // first: a field of 0x4ABC is stored as BC 4A.
    EXPECT_EQ(g[7] & 0xF0, 0x40);
    // The variant is the top two bits, binary 10, so this byte lies between 0x80 and 0xBF.
    EXPECT_EQ(g[8] & 0xC0, 0x80);
    seen.insert(g);
  }
  // A set drops duplicates, so a size of 100 means no value came twice.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(Debug, WritesToStandardError) {
  testing::internal::CaptureStderr();
  OutputDebugString("one\n");
  DebugPrintf("%s=%d\n", "two", 2);
  // Fetching the text also ends the capture; the exact match shows that neither call adds a prefix
  // or line end.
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
  // The folder d.txt counts as a match just as a file does; c.dat is left out.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "A.txt");
  EXPECT_EQ(found[1].name, "b.TXT");
  EXPECT_EQ(found[1].size, 5u);
  EXPECT_EQ(found[1].path, dir_ / "b.TXT");
  EXPECT_GT(found[1].modified, 0);
  EXPECT_TRUE(found[2].isDirectory);
  EXPECT_TRUE(FindFiles(dir_ / "missing", "*").empty());
}

using SavingFilesIn = TestFolder;

TEST_F(SavingFilesIn, OnlyThoseOfThisMachinesEndedProcessesAreRemoved) {
  namespace fs = std::filesystem;
  const std::string target = (dir_ / "rec.wav").string();
  const std::string ended = LeaveSavingFileOfAnEndedProcess(target);
  ASSERT_FALSE(ended.empty());
  ASSERT_TRUE(fs::exists(ended));
  const std::string& here = ThisMachineMark();
  ASSERT_FALSE(here.empty());
  // '~' separates the parts of a saving name, so the mark must not contain it.
  for (char c : here) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') << here;

  // The writer is read from the end of the name; the mark of another machine reads as well.
  EXPECT_EQ(SavingFileWriterOf("rec.wav.saving~lab-pc~123~4"), (SavingFileWriter{"lab-pc", 123}));
  // Read from the right, 0 is the counter, 7 the process id and pc.lan-0a1b2c3d the mark; the
  // earlier ".saving~" belongs to the target's own name.
  EXPECT_EQ(SavingFileWriterOf("a.saving~b.wav.saving~pc.lan-0a1b2c3d~7~0"),
            (SavingFileWriter{"pc.lan-0a1b2c3d", 7}));
  // Each name breaks the pattern in its own way, such as an empty part, a process id of 0, or a
  // blank in the mark.
  for (const char* name : {"rec.wav", ".saving~pc~5~0", "a.saving~~5~0", "a.saving~pc~~0", "a.saving~pc~5~",
                           "a.saving~pc~5~0x", "a.saving~pc~0~1", "a.saving~p c~5~0", "a.savings~pc~5~0",
                           "a.saving~5~0"})  // the older name, without the machine
    EXPECT_FALSE(SavingFileWriterOf(name).has_value()) << name;

  std::string own;
  const int fd = CreateSavingFile(target, 0600, own);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(own, target + ".saving~" + here + "~" + std::to_string(::getpid()) + "~0");
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A save of another machine into a shared folder, with a process id that ends here, stays;
  // so do names of an ended process that are no file, and names that only look alike.
  const std::string endedPid = std::to_string(SavingFileWriterOf(ended)->pid);
  // This machine with an ended process: names built on it are kept for their file type or their
  // shape, not for their writer.
  const std::string mark = here + "~" + endedPid;
  const std::vector<std::string> kept = {
      own,
      target + ".saving~" + here + "~1~0",                    // a process that runs (init)
      target + ".saving~other-host~" + endedPid + "~0",        // another machine's save
      target + ".saving~" + here + "x~" + endedPid + "~0",     // a machine whose mark begins alike
      target + ".saving~" + endedPid + "~0",                   // no machine: whose is unknown
      (dir_ / ("dir.saving~" + mark + "~0")).string(),
      (dir_ / ("link.saving~" + mark + "~1")).string(),
      (dir_ / (".saving~" + mark + "~0")).string(),
      (dir_ / ("a.saving~" + mark + "~")).string(),
      (dir_ / ("a.saving~" + mark + "~0.bak")).string(),
      (dir_ / ("a.saving~" + here + "~x" + endedPid + "~0")).string(),
  };
  // Starts at 1 because own, at index 0, was already created by CreateSavingFile.
  for (size_t i = 1; i < kept.size(); ++i) {
    if (kept[i].find("dir.") != std::string::npos) fs::create_directory(kept[i]);
    else if (kept[i].find("link.") != std::string::npos) fs::create_symlink(ended, kept[i]);
    else WriteFile(kept[i], "x");
  }
  EXPECT_EQ(RemoveStaleSavingFiles(dir_), 1);
  EXPECT_FALSE(fs::exists(ended));
  // The link's target is gone after the sweep, so symlink_status looks at the link itself;
  // following it would report a missing file.
  for (const std::string& k : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(k))) << k;
  EXPECT_EQ(RemoveStaleSavingFiles(dir_ / "missing"), 0);
}

TEST(ErrorText, CommonCausesInChineseOthersWithTheirNumber) {
  const struct {
    int error;
    const char* text;
  } cases[] = {
      {ENOSPC, "磁盘空间不足"}, {EACCES, "没有访问权限"}, {EPERM, "没有访问权限"},
      {ENOENT, "文件或文件夹不存在"}, {EROFS, "磁盘是只读的"}, {EFBIG, "文件太大"},
      {EINVAL, "这不是一个普通文件"},  // what the opens of a user's file say of a pipe or a device
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.error), c.text) << c.error;
  EXPECT_EQ(ErrorText(std::make_error_code(std::errc::no_space_on_device)), "磁盘空间不足");
  // A rarer cause keeps the system's words, with the number to look up.
  EXPECT_EQ(ErrorText(EXDEV), "系统错误 " + std::to_string(EXDEV) + "（" + std::strerror(EXDEV) + "）");
}

TEST(ErrorText, NamesWhatARealWriteRanInto) {
  // The device that is always full.
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const char byte = 0;
  ASSERT_LT(::write(fd, &byte, 1), 0);
  // Saved at once, since close may overwrite errno.
  const int error = errno;
  ::close(fd);
  EXPECT_EQ(ErrorText(error), "磁盘空间不足");
  ASSERT_LT(::open("/nonexistent-folder-of-tarvex/x", O_RDONLY | O_CLOEXEC), 0);
  EXPECT_EQ(ErrorText(errno), "文件或文件夹不存在");
}
