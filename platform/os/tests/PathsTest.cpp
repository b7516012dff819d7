#include "platform/os/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include "TestFolder.h"

namespace fs = std::filesystem;
using namespace tarvex::os;

using Paths = TestFolder;

TEST_F(Paths, ProgramFolderIsTheExecutablesFolder) {
  EXPECT_EQ(ProgramPath().filename(), "platform_os_tests");
  EXPECT_EQ(ProgramFolder(), ProgramPath().parent_path());
  SetProgramFolder(dir_);
  EXPECT_EQ(ProgramFolder(), dir_);
  SetProgramFolder({});
  EXPECT_EQ(ProgramFolder(), ProgramPath().parent_path());
}

// Installed into a prefix, the program finds its files under share/org.tarvex.Tarvex and its
// helpers under lib/tarvex; run from its build folder (no such folder above it, or a folder not
// named bin), beside itself.
TEST_F(Paths, InstalledProgramFindsItsFilesUnderThePrefix) {
  const fs::path prefix = dir_ / "usr";
  fs::create_directories(prefix / "bin");
  EXPECT_EQ(ProgramFolderOf(prefix / "bin" / "Tarvex"), prefix / "bin");
  EXPECT_EQ(HelperFolderOf(prefix / "bin" / "Tarvex"), prefix / "bin");
  fs::create_directories(prefix / "share" / "org.tarvex.Tarvex");
  EXPECT_EQ(ProgramFolderOf(prefix / "bin" / "Tarvex"), prefix / "share" / "org.tarvex.Tarvex");
  EXPECT_EQ(HelperFolderOf(prefix / "bin" / "Tarvex"), prefix / "lib" / "tarvex");
  // The build folder (build/release/bin) has no such folder above it; one above a folder that
  // is not bin is not the program's.
  fs::create_directories(dir_ / "build" / "release" / "bin");
  EXPECT_EQ(ProgramFolderOf(dir_ / "build" / "release" / "bin" / "Tarvex"), dir_ / "build" / "release" / "bin");
  fs::create_directories(dir_ / "other" / "share" / "org.tarvex.Tarvex");
  EXPECT_EQ(ProgramFolderOf(dir_ / "other" / "tools" / "Tarvex"), dir_ / "other" / "tools");
}

// Installed into ~/.local, the prefix's share folder is the user's XDG_DATA_HOME: the program's
// files and the user's data (the database) still lie in two folders, neither inside the other,
// so removing the one never removes the other.
TEST_F(Paths, ProgramFilesAndUserDataNeverShareAFolder) {
  const fs::path prefix = dir_ / "home" / ".local";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "org.tarvex.Tarvex");
  setenv("XDG_DATA_HOME", (prefix / "share").c_str(), 1);
  const fs::path program = ProgramFolderOf(prefix / "bin" / "Tarvex");
  const fs::path data = DataFolder();
  ASSERT_EQ(program, prefix / "share" / "org.tarvex.Tarvex");
  const auto inside = [](const fs::path& a, const fs::path& b) {
    const fs::path rel = a.lexically_relative(b);
    return !rel.empty() && *rel.begin() != "..";
  };
  EXPECT_FALSE(inside(data, program)) << data;
  EXPECT_FALSE(inside(program, data)) << program;
  unsetenv("XDG_DATA_HOME");
}

TEST_F(Paths, TempFolderIsPrivateAndRemovedWithoutFollowingLinks) {
  setenv("TMPDIR", dir_.c_str(), 1);
  const fs::path tmp = TempFolder();
  EXPECT_EQ(tmp.parent_path(), dir_);
  EXPECT_EQ(TempFolder(), tmp);  // the same folder until removed
  EXPECT_EQ(fs::status(tmp).permissions() & fs::perms::all, fs::perms::owner_all);

  // Something outside that the temp folder links to must survive its removal.
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  WriteFile(outside / "keep.txt", "keep");
  fs::create_directories(tmp / "sub");
  WriteFile(tmp / "sub" / "a.wav", "x");
  fs::create_directory_symlink(outside, tmp / "link");
  fs::create_directory_symlink(outside, tmp / "sub" / "link2");
  fs::create_symlink(outside / "keep.txt", tmp / "filelink");

  EXPECT_TRUE(RemoveTempFolder());
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(RemoveTempFolder());  // nothing left to remove

  const fs::path again = TempFolder();
  EXPECT_NE(again, tmp);
  EXPECT_TRUE(fs::is_directory(again));
  EXPECT_TRUE(RemoveTempFolder());
  unsetenv("TMPDIR");
}

TEST_F(Paths, StateAndConfigFoldersFollowXdgVariables) {
  setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  EXPECT_EQ(StateFolder(), dir_ / "state" / "tarvex");
  EXPECT_TRUE(fs::is_directory(dir_ / "state" / "tarvex"));
  EXPECT_EQ(ConfigFolder(), dir_ / "config" / "tarvex");

  // Relative values are ignored, as the base-directory rules require.
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", dir_.c_str(), 1);
  setenv("XDG_STATE_HOME", "relative", 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(StateFolder(), dir_ / ".local/state/tarvex");
  EXPECT_EQ(ConfigFolder(), dir_ / ".config/tarvex");
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_STATE_HOME");
}

TEST_F(Paths, UserFilesLiveInTheXdgFoldersAndStartFromTheShippedDefault) {
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  EXPECT_EQ(SettingsFolder(), dir_ / "config" / "tarvex");
  EXPECT_EQ(DataFolder(), dir_ / "data" / "tarvex");
  EXPECT_TRUE(fs::is_directory(dir_ / "data" / "tarvex"));

  // A default shipped beside the program: the user's copy starts from it, once; the user's
  // own changes are never replaced by the default again, and the shipped file is not written.
  const std::string name = "paths-test-" + std::to_string(getpid()) + ".ini";
  const fs::path shipped = ProgramFolder() / name;
  WriteFile(shipped, "[App]\nDefault=1\n");
  const fs::path user = SettingsFile(name);
  EXPECT_EQ(user, dir_ / "config" / "tarvex" / name);
  EXPECT_EQ(ReadFile(user), "[App]\nDefault=1\n");
  WriteFile(user, "[App]\nDefault=2\n");
  EXPECT_EQ(ReadFile(SettingsFile(name)), "[App]\nDefault=2\n");
  EXPECT_EQ(ReadFile(shipped), "[App]\nDefault=1\n");
  fs::remove(shipped);

  // Nothing shipped: the file is only named, not made.
  EXPECT_EQ(SettingsFile("none-" + name), dir_ / "config" / "tarvex" / ("none-" + name));
  EXPECT_FALSE(fs::exists(dir_ / "config" / "tarvex" / ("none-" + name)));

  // A database an older version kept beside the program moves with the user on first use.
  const fs::path oldDb = ProgramFolder() / ("db-" + name);
  fs::create_directories(oldDb);
  WriteFile(oldDb / "data.db", "rows");
  EXPECT_EQ(ReadFile(DataFile("db-" + name + "/data.db")), "rows");
  EXPECT_EQ(DataFile("db-" + name + "/data.db"), dir_ / "data" / "tarvex" / ("db-" + name) / "data.db");
  fs::remove_all(oldDb);

  // A program folder of a test's own keeps the user's files too.
  SetProgramFolder(dir_ / "program");
  EXPECT_EQ(SettingsFolder(), dir_ / "program");
  EXPECT_EQ(DataFolder(), dir_ / "program");
  SetProgramFolder({});
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
}

TEST_F(Paths, AUsersFirstCopyOfAShippedFileTakesTheCreationMask) {
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  const std::string name = "mask-test-" + std::to_string(getpid()) + ".ini";
  const fs::path shipped = ProgramFolder() / name;
  WriteFile(shipped, "[App]\nDefault=1\n");
  ::chmod(shipped.c_str(), 0644);
  for (const mode_t mask : {mode_t(077), mode_t(027), mode_t(022)}) {
    SCOPED_TRACE(mask);
    fs::remove(dir_ / "config" / "tarvex" / name);
    const mode_t old = ::umask(mask);
    const fs::path user = SettingsFile(name);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(ReadFile(user), "[App]\nDefault=1\n");
  }
  fs::remove(shipped);
  unsetenv("XDG_CONFIG_HOME");
}
