// Replacing a user's file: the user's own links are followed and other users' are not,
// permissions kept, nothing touched on failure.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>

#include <cerrno>
#include <filesystem>

#include "TestFolder.h"
#include "platform/os/FileReplace.h"
#include "platform/os/IniDocument.h"
#include "platform/os/IniStore.h"
#include "platform/os/Profile.h"
#include "platform/os/SavingFiles.h"

namespace fs = std::filesystem;
using tarvex::os::FileReplacement;

namespace {

bool WriteThrough(const fs::path& path, const std::string& bytes) {
  FileReplacement out;
  if (!out.Open(path.string())) return false;
  if (::write(out.Fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
  return out.Commit();
}

std::set<std::string> Names(const fs::path& folder);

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

// Publishing a file that must not be there yet: whatever is at the path (a file, a link, even one
// that names nothing, or a file made while the new one was written) stays as it was.
TEST_F(FileReplaceTest, CreateOnlyNeverReplacesWhatIsThere) {
  struct Case {
    const char* name;
    const char* before;     // a file's bytes at the path before Open ("" none)
    const char* linkTo;     // the path is a link to this name ("" no link)
    const char* meanwhile;  // a file's bytes made at the path between Open and Commit ("" none)
    bool published;
  } cases[] = {
      {"new.db", "", "", "", true},
      {"there.db", "theirs", "", "", false},
      {"link.db", "", "target.db", "", false},
      {"dangling.db", "", "nothing.db", "", false},
      {"raced.db", "", "", "theirs", false},
  };
  constexpr auto kCreateOnly = FileReplacement::Publish::CreateOnly;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    if (*c.before) WriteFile(path, c.before);
    if (*c.linkTo) {
      if (std::string(c.linkTo) == "target.db") WriteFile(dir_ / c.linkTo, "target");
      fs::create_symlink(c.linkTo, path);
    }
    FileReplacement out;
    const bool opened = out.Open(path.string(), 0644, kCreateOnly);
    if (opened) {
      ASSERT_EQ(::write(out.Fd(), "new", 3), 3);
      if (*c.meanwhile) WriteFile(path, c.meanwhile);
    }
    const bool committed = opened && out.Commit();
    EXPECT_EQ(committed, c.published);
    if (!committed) EXPECT_EQ(errno, EEXIST);
    if (c.published) EXPECT_EQ(ReadFile(path), "new");
    if (*c.before) EXPECT_EQ(ReadFile(path), c.before);
    if (*c.meanwhile) EXPECT_EQ(ReadFile(path), c.meanwhile);
    if (*c.linkTo) {
      EXPECT_TRUE(fs::is_symlink(path));
      EXPECT_EQ(fs::read_symlink(path), c.linkTo);
    }
  }
  // The link's target kept its bytes, the dangling link's name was never made, and no new file
  // was left behind.
  EXPECT_EQ(ReadFile(dir_ / "target.db"), "target");
  EXPECT_FALSE(fs::exists(dir_ / "nothing.db"));
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"new.db", "there.db", "link.db", "target.db",
                                                "dangling.db", "raced.db"}));
}

// Every writer of a user's file, the profile and settings ones included, goes the same way.
TEST_F(FileReplaceTest, ProfileSavesThroughAnOwnLinkToAFileNotMadeYet) {
  const fs::path later = dir_ / "elsewhere" / "setting.ini";
  fs::create_directory(dir_ / "elsewhere");
  fs::create_symlink(later, dir_ / "setting.ini");
  ASSERT_TRUE(tarvex::os::WritePrivateProfileString("Sec", "Key", "value",
                                                    (dir_ / "setting.ini").string()));
  ASSERT_TRUE(tarvex::os::FlushIniWrites());
  EXPECT_TRUE(fs::is_symlink(dir_ / "setting.ini"));
  EXPECT_NE(ReadFile(later).find("Key=value"), std::string::npos);

  const fs::path registry = dir_ / "registry.ini", registryFile = dir_ / "elsewhere" / "reg.ini";
  fs::create_symlink(registryFile, registry);
  tarvex::os::IniDocument ini;
  ini.Set("Sec", "Key", "value");
  ASSERT_TRUE(ini.Save(registry, 0600));
  EXPECT_TRUE(fs::is_symlink(registry));
  EXPECT_EQ(ModeOf(registryFile), 0600u);
}

namespace {

// Runs save in a child that the kernel kills once it has written a few bytes of the new file
// (the file size limit); true when the child died that way.
template <typename Save>
bool KilledMidSave(Save save) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0}, few{16, 16};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setrlimit(RLIMIT_FSIZE, &few);
    save();
    ::_exit(0);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGXFSZ;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

TEST_F(FileReplaceTest, AKilledSaveLeavesOnlyWhatTheNextSaveSweeps) {
  const std::string big(4096, 'x');
  const fs::path ini = dir_ / "setting.ini", log = dir_ / "report.log";
  WriteFile(ini, "[Sec]\nKey=old\n");
  WriteFile(log, "old");
  const auto saveIni = [&] {
    (void)tarvex::os::WritePrivateProfileString("Sec", "Key", big.c_str(), ini.string());
    (void)tarvex::os::FlushIniWrites();
  };
  const auto saveLog = [&] {
    FileReplacement out;
    if (!out.Open(log.string())) return;
    for (std::size_t done = 0; done < big.size();) {
      const ssize_t n = ::write(out.Fd(), big.data() + done, big.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
    (void)out.Commit();
  };
  // The files stay as they were; the one thing left beside them is a saving file of a dead
  // process (the second save swept what the first left).
  for (const auto& save : {std::function<void()>(saveIni), std::function<void()>(saveLog)}) {
    ASSERT_TRUE(KilledMidSave(save));
    EXPECT_EQ(ReadFile(ini), "[Sec]\nKey=old\n");
    EXPECT_EQ(ReadFile(log), "old");
    std::set<std::string> left = Names(dir_);
    left.erase("setting.ini");
    left.erase("report.log");
    ASSERT_EQ(left.size(), 1u);
    const auto writer = tarvex::os::SavingFileWriterOf(*left.begin());
    ASSERT_TRUE(writer.has_value()) << *left.begin();
    EXPECT_EQ(writer->machine, tarvex::os::ThisMachineMark()) << *left.begin();
  }

  ASSERT_TRUE(tarvex::os::WritePrivateProfileString("Sec", "Key", "new", ini.string()));
  ASSERT_TRUE(tarvex::os::FlushIniWrites());
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"report.log", "setting.ini"}));
}
