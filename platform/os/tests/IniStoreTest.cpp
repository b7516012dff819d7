#include "platform/os/IniStore.h"

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "TestFolder.h"
#include "platform/os/Profile.h"
#include "platform/os/Registry.h"

using namespace tarvex::os;
namespace fs = std::filesystem;

namespace {

// Holds the writer's thread at its next write until Release, and tells which thread it was.
class WriteGate {
 public:
  WriteGate() {
    SetIniWriteObserver([this](const fs::path&) {
      std::unique_lock lock(m_mutex);
      m_writer = std::this_thread::get_id();
      ++m_arrived;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_open; });
    });
  }
  ~WriteGate() {
    Release();
    SetIniWriteObserver(nullptr);
  }
  // Waits until the writer stands at the gate.
  bool WaitForWriter() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_arrived > 0; });
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  std::thread::id Writer() {
    std::lock_guard lock(m_mutex);
    return m_writer;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_arrived = 0;
  bool m_open = false;
  std::thread::id m_writer;
};

// The file's value as a reader that has nothing of this process's memory sees it.
std::string OnDisk(const fs::path& file, const char* section, const char* key) {
  IniDocument doc;
  if (!doc.Load(file, IniDocument::Encoding::Gbk)) return "(unreadable)";
  const auto v = doc.Get(section, key);
  return v ? *v : "(none)";
}

}  // namespace

class IniStore : public TestFolder {
 protected:
  void SetUp() override {
    TestFolder::SetUp();
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);  // the log of a failed write
  }
  void TearDown() override {
    EXPECT_TRUE(FlushIniWrites());
    unsetenv("XDG_STATE_HOME");
    TestFolder::TearDown();
  }
};

// A change is seen at once in the process, while the write of the file waits on another
// thread; once the write is through, the file holds it.
TEST_F(IniStore, AChangeIsReadAtOnceAndWrittenOnTheWorker) {
  const fs::path ini = dir_ / "init.ini";
  WriteFile(ini, "[View]\r\nColour=1\r\n");
  WriteGate gate;
  ASSERT_TRUE(WritePrivateProfileString("View", "Colour", "2", ini));
  ASSERT_TRUE(gate.WaitForWriter());
  EXPECT_NE(gate.Writer(), std::this_thread::get_id());
  EXPECT_EQ(GetProfileText("View", "Colour", "", ini), "2");
  EXPECT_EQ(OnDisk(ini, "View", "Colour"), "1");
  // A second change while the first is being written: seen at once as well.
  ASSERT_TRUE(WritePrivateProfileString("View", "Width", "300", ini));
  EXPECT_EQ(GetPrivateProfileInt("View", "Width", 0, ini), 300);
  gate.Release();
  ASSERT_TRUE(FlushIniWrites());
  EXPECT_EQ(OnDisk(ini, "View", "Colour"), "2");
  EXPECT_EQ(OnDisk(ini, "View", "Width"), "300");
}

// Writers of one file through different names (a link, a longer path) and the two kinds of
// setting share the file's owner: none loses another's keys, and keys another program wrote
// between two writes stay.
TEST_F(IniStore, WritersOfOneFileKeepEachOthersKeys) {
  const fs::path ini = dir_ / "setting.ini";
  fs::create_directory(dir_ / "sub");
  fs::create_symlink(ini, dir_ / "link.ini");
  {
    WriteGate gate;
    ASSERT_TRUE(WritePrivateProfileString("A", "one", "1", ini));
    ASSERT_TRUE(gate.WaitForWriter());
    ASSERT_TRUE(WritePrivateProfileStrings({{"A", "two", "2"}, {"B", "three", "3"}}, dir_ / "link.ini"));
    ASSERT_TRUE(WritePrivateProfileString("A", "four", "4", dir_ / "sub" / ".." / "setting.ini"));
  }
  ASSERT_TRUE(FlushIniWrites());
  EXPECT_EQ(OnDisk(ini, "A", "one"), "1");
  EXPECT_EQ(OnDisk(ini, "A", "two"), "2");
  EXPECT_EQ(OnDisk(ini, "B", "three"), "3");
  EXPECT_EQ(OnDisk(ini, "A", "four"), "4");

  // Another program adds a key; this one then writes another.
  IniDocument other;
  ASSERT_TRUE(other.Load(ini, IniDocument::Encoding::Gbk));
  other.Set("C", "theirs", "x");
  ASSERT_TRUE(other.Save(ini));
  EXPECT_EQ(GetProfileText("C", "theirs", "", ini), "x");
  ASSERT_TRUE(WritePrivateProfileString("A", "five", "5", ini));
  ASSERT_TRUE(FlushIniWrites());
  EXPECT_EQ(OnDisk(ini, "C", "theirs"), "x");
  EXPECT_EQ(OnDisk(ini, "A", "five"), "5");
}

// A process that ends normally (exit, not a kill) has written what it changed: a new process
// reads it.
TEST_F(IniStore, AProcessEndsWithItsChangesOnDisk) {
  const fs::path config = dir_ / "config";
  const pid_t child = ::fork();
  if (child == 0) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const bool ok = RegSetString("Software\\Tarvex\\Dialog", "Folder", "/data/飞行") == RegStatus::Ok &&
                    WritePrivateProfileString("S", "K", "V", dir_ / "init.ini");
    std::exit(ok ? 0 : 1);  // the exit's own flush, nothing asked for
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(OnDisk(dir_ / "init.ini", "S", "K"), "V");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  std::string folder;
  EXPECT_EQ(RegGetString("Software\\Tarvex\\Dialog", "Folder", folder), RegStatus::Ok);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(folder, "/data/飞行");
}

// A write that fails on the worker is never taken for done: its change stays in the process,
// the next change is written at the call and fails there, and once the file can be written
// again every change kept goes to it.
TEST_F(IniStore, AFailedWriteKeepsItsChangeAndTheNextCallReportsIt) {
  const fs::path ini = dir_ / "init.ini";
  WriteFile(ini, "[S]\nK=old\n");
  {
    WriteGate gate;
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "new", ini));
    ASSERT_TRUE(gate.WaitForWriter());
    // Something other than a file takes the file's place before the write.
    fs::remove(ini);
    fs::create_directory(ini);
    gate.Release();
    EXPECT_FALSE(FlushIniWrites(2000));
  }
  // The failure is in the program's log.
  bool logged = false;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "state"))
    logged = logged || (e.is_regular_file() && ReadFile(e.path()).find(ini.string()) != std::string::npos);
  EXPECT_TRUE(logged);
  EXPECT_EQ(GetProfileText("S", "K", "", ini), "");  // a folder reads as no file
  EXPECT_FALSE(WritePrivateProfileString("S", "L", "2", ini));
  fs::remove(ini);
  // The failed change is seen again, and goes out with the next one.
  EXPECT_EQ(GetProfileText("S", "K", "", ini), "new");
  ASSERT_TRUE(WritePrivateProfileString("S", "M", "3", ini));
  EXPECT_EQ(OnDisk(ini, "S", "K"), "new");
  EXPECT_EQ(OnDisk(ini, "S", "L"), "(none)");
  EXPECT_EQ(OnDisk(ini, "S", "M"), "3");
}
