// Removing the temporary folders that ended runs left behind, and only those.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFolder.h"
#include "platform/os/Paths.h"

namespace fs = std::filesystem;
using namespace tarvex::os;

class StaleTempFolders : public TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    RemoveTempFolder();
    unsetenv("TMPDIR");
    TestFolder::TearDown();
  }
  // A folder as a run makes it, with a file inside; owner: its owner file (unlocked).
  fs::path MakeRunFolder(const std::string& name, bool owner = true) {
    fs::path folder = dir_ / name;
    fs::create_directories(folder / "sub");
    WriteFile(folder / "sub" / "copy.wav", "samples");
    if (owner) WriteFile(folder / ".owner", "12345\n");
    return folder;
  }
};

TEST_F(StaleTempFolders, OnlyFoldersOfEndedRunsAreRemoved) {
  // A run that crashed: it made its folder and ended without removing it.
  pid_t pid = fork();
  if (pid == 0) {
    TempFolder();
    _exit(0);  // no exit handlers: as a crash leaves it
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  fs::path crashed;
  for (auto& e : fs::directory_iterator(dir_)) crashed = e.path();
  ASSERT_FALSE(crashed.empty());

  const fs::path ended = MakeRunFolder("tarvex-AbC123");
  // Another instance that runs: its owner file is locked.
  const fs::path running = MakeRunFolder("tarvex-run001");
  int held = open((running / ".owner").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  // This process's own folder.
  const fs::path own = TempFolder();
  // Folders whose run cannot be told, or that are no run's.
  const fs::path noOwner = MakeRunFolder("tarvex-noown1", false);
  const fs::path otherName = MakeRunFolder("tarvex-gui-abc123");
  // A link with a run folder's name, to a folder elsewhere that looks ended.
  const fs::path elsewhere = MakeRunFolder("elsewhere");
  fs::create_directory_symlink(elsewhere, dir_ / "tarvex-link01");
  // A folder whose owner file is a link to an unlocked file.
  const fs::path linkedOwner = MakeRunFolder("tarvex-lnkown", false);
  WriteFile(dir_ / "free.lock", "");
  fs::create_symlink(dir_ / "free.lock", linkedOwner / ".owner");

  EXPECT_EQ(RemoveStaleTempFolders(), 2);
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running / "sub" / "copy.wav"));
  EXPECT_TRUE(fs::is_directory(own));
  EXPECT_TRUE(fs::exists(noOwner / "sub" / "copy.wav"));
  EXPECT_TRUE(fs::exists(otherName / "sub" / "copy.wav"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "tarvex-link01"));
  EXPECT_TRUE(fs::exists(elsewhere / "sub" / "copy.wav"));
  EXPECT_TRUE(fs::exists(linkedOwner / "sub" / "copy.wav"));

  // Once the other instance has ended, its folder goes too.
  close(held);
  EXPECT_EQ(RemoveStaleTempFolders(), 1);
  EXPECT_FALSE(fs::exists(running));
  EXPECT_TRUE(fs::is_directory(own));
}
