// Replacing a user's file: the user's own links are followed and other users' are not,
// permissions kept, nothing touched on failure.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "TestFolder.h"
#include "platform/os/FileReplace.h"
#include "platform/os/IniDocument.h"
#include "platform/os/Profile.h"

namespace fs = std::filesystem;
using tarvex::os::FileReplacement;

namespace {

bool WriteThrough(const fs::path& path, const std::string& bytes) {
  FileReplacement out;
  if (!out.Open(path.string())) return false;
  if (::write(out.Fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
  return out.Commit();
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

class FileReplaceTest : public TestFolder {};

TEST_F(FileReplaceTest, ReplacedFilesKeepTheirModeAndLinksStayLinks) {
  struct Case {
    const char* name;
    mode_t mode;          // of the file there before (0: none)
    const char* link;     // the path written is this link to the file ("" none)
  } cases[] = {
      {"new.log", 0, ""},
      {"private.log", 0600, ""},
      {"shared.log", 0664, ""},
      {"target.log", 0640, "abs-link.log"},
      {"rel-target.log", 0600, "rel-link.log"},
      {"later.log", 0, "dangling-link.log"},
  };
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.name;
    if (c.mode != 0) {
      WriteFile(file, "old bytes");
      ::chmod(file.c_str(), c.mode);
    }
    fs::path written = file;
    if (*c.link) {
      written = dir_ / c.link;
      if (std::string(c.link).rfind("rel", 0) == 0)
        fs::create_symlink(c.name, written);
      else
        fs::create_symlink(file, written);
    }
    ASSERT_TRUE(WriteThrough(written, "new bytes"));
    EXPECT_EQ(ReadFile(file), "new bytes");
    EXPECT_EQ(ModeOf(file), c.mode != 0 ? c.mode : (0644 & ~mask));
    if (*c.link) {
      EXPECT_TRUE(fs::is_symlink(written));
    }
  }
  // Only the files and links made here: no new file is left beside them.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) (void)e, ++entries;
  EXPECT_EQ(entries, 9);
}

TEST_F(FileReplaceTest, AFolderIsNeverReplacedAndAnAbandonedWriteLeavesTheFile) {
  fs::create_directory(dir_ / "folder");
  FileReplacement out;
  EXPECT_FALSE(out.Open((dir_ / "folder").string()));
  EXPECT_EQ(errno, EISDIR);

  WriteFile(dir_ / "kept.log", "old bytes");
  {
    FileReplacement half;
    ASSERT_TRUE(half.Open((dir_ / "kept.log").string()));
    ASSERT_EQ(::write(half.Fd(), "new", 3), 3);
  }  // never committed
  EXPECT_EQ(ReadFile(dir_ / "kept.log"), "old bytes");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) (void)e, ++entries;
  EXPECT_EQ(entries, 2);
}

namespace {

// A link at link to target that belongs to another user (uid 65534): made as root, which may
// give its links away. False where this test runs as a user that cannot.
bool PlantForeignLink(const fs::path& target, const fs::path& link) {
  fs::create_symlink(target, link);
  return ::lchown(link.c_str(), 65534, 65534) == 0;
}

}  // namespace

TEST_F(FileReplaceTest, AnotherUsersLinkRedirectsNoSave) {
  // A folder that others may write: a shared sticky one (/tmp) and a team's plain one.
  for (const mode_t folderMode : {01777, 0777}) {
    SCOPED_TRACE(folderMode);
    const fs::path shared = dir_ / (folderMode == 01777 ? "sticky" : "team");
    fs::create_directory(shared);
    ::chmod(shared.c_str(), folderMode);
    const fs::path victim = dir_ / ("victim" + std::to_string(folderMode));
    WriteFile(victim, "the user's own bytes");
    ::chmod(victim.c_str(), 0600);
    if (!PlantForeignLink(victim, shared / "report.log")) GTEST_SKIP() << "cannot give a link away";
    ASSERT_TRUE(PlantForeignLink(victim, shared / "setting.ini"));

    // Each writer refuses to write through it, and the link stays as it was.
    FileReplacement out;
    EXPECT_FALSE(out.Open((shared / "report.log").string()));
    EXPECT_EQ(errno, EACCES);
    tarvex::os::IniDocument ini;
    ini.Set("Sec", "Key", "value");
    EXPECT_FALSE(ini.Save(shared / "setting.ini"));
    EXPECT_FALSE(tarvex::os::WritePrivateProfileString("Sec", "Key", "value",
                                                       (shared / "setting.ini").string()));
    EXPECT_EQ(ReadFile(victim), "the user's own bytes");
    EXPECT_EQ(ModeOf(victim), 0600u);
    EXPECT_TRUE(fs::is_symlink(shared / "report.log"));
    EXPECT_TRUE(fs::is_symlink(shared / "setting.ini"));

    // A link of the user's own there is followed as before.
    const fs::path mine = dir_ / ("mine" + std::to_string(folderMode));
    WriteFile(mine, "old");
    fs::create_symlink(mine, shared / "own.log");
    EXPECT_TRUE(WriteThrough(shared / "own.log", "new"));
    EXPECT_EQ(ReadFile(mine), "new");
  }
}
