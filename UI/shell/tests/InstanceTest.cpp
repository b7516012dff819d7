// One running program per user and runtime folder, and the ways it ends: the hand-over of a
// second start, stale or silent locks, starts at the same moment, and end signals (gui, under
// Xvfb).
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <iterator>
#include <memory>

#include "platform/testing/StateWait.h"
#include "TarvexProcess.h"

namespace fs = std::filesystem;

namespace {

// The files a program refused, in order, by its messages ("无法打开文件:PATH（cause）"): the
// files handed to it here are not there, and a file that does not open is refused by name.
std::vector<std::string> Refused(const TarvexProcess& p) {
  std::vector<std::string> paths;
  const std::string head = "无法打开文件:";
  for (const std::string& box : p.Values("msgbox"))
    if (box.rfind(head, 0) == 0) paths.push_back(box.substr(head.size(), box.find("（") - head.size()));
  return paths;
}

}  // namespace

namespace {

// A private folder standing in for a runtime folder that several starts share.
struct RuntimeFolder {
  RuntimeFolder() {
    std::string templ = (fs::temp_directory_path() / "tarvex-rt-XXXXXX").string();
    path = mkdtemp(templ.data());
  }
  ~RuntimeFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

int ListeningSocket(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(Instance, EndSignalsEndTheProgramAsFileExitDoes) {
  struct Case {
    int sig;
    const char* script;  // ends with the dump "ready" (or the about box's "about" dump)
    const char* ready;
  };
  const Case cases[] = {
      {SIGTERM, "cmd 57600;dump ready", "ready"},
      {SIGINT, "cmd 57600;dump ready", "ready"},
      {SIGHUP, "cmd 57600;dump ready", "ready"},
      // A modal dialog is open: it is ended first.
      {SIGTERM, "cmd 57600;dump ready;cmd 57664;dialog about", "about"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " " + c.script);
    std::string instance = TestInstance(("signal" + std::to_string(c.sig)).c_str());
    TarvexProcess p(instance, c.script);
    ASSERT_TRUE(p.WaitForDump(c.ready));
    const fs::path lock = TarvexProcess::LockFile(p.Dir(), instance);
    const fs::path sock = TarvexProcess::SocketFile(p.Dir(), instance);
    ASSERT_TRUE(fs::exists(lock));
    ASSERT_TRUE(fs::exists(sock));
    ASSERT_EQ(p.Value("ready.tempexists"), "1");
    kill(p.Pid(), c.sig);
    EXPECT_EQ(p.Wait(), 0);
    // The documents closed before the frame went, and nothing is left behind.
    EXPECT_EQ(p.Value("shutdown.docs"), "0");
    EXPECT_EQ(p.Value("shutdown.frames"), "0");
    EXPECT_FALSE(fs::exists(p.Value("ready.tempdir")));
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_FALSE(fs::exists(sock));
  }
}

TEST(Instance, AStaleLockNeverStopsTheStart) {
  // Left by a run that crashed: a lock file naming a process that is gone or that is now
  // another program (this test), and the socket file that nobody listens on any more.
  for (std::string pid : {std::to_string(getpid()), std::string("999999999")}) {
    SCOPED_TRACE(pid);
    RuntimeFolder rt;
    std::string instance = TestInstance("stale");
    std::ofstream(TarvexProcess::LockFile(rt.path, instance)) << pid << "\n";
    close(ListeningSocket(TarvexProcess::SocketFile(rt.path, instance)));
    // A lock file of the same name in the home folder, as lock files there are kept.
    std::ofstream(rt.path / ("." + TarvexProcess::LockFile("", instance).string())) << pid << "\n";
    TarvexProcess p(instance, "waitmsgbox 1;dump a;exit", {"/site/day2.dat"},
                    {{"XDG_RUNTIME_DIR", rt.path}, {"HOME", rt.path}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
    ASSERT_EQ(p.Wait(), 0);
    EXPECT_EQ(Refused(p), std::vector<std::string>{"/site/day2.dat"});
  }
}

TEST(Instance, AHolderThatDoesNotAnswerIsNeverTakenOver) {
  // The lock is held and the socket listens, but nothing ever answers: the start waits for the
  // answer, then ends without running beside the holder, and the holder's socket stays.
  RuntimeFolder rt;
  std::string instance = TestInstance("silent");
  int lock = open(TarvexProcess::LockFile(rt.path, instance).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  const fs::path socketFile = TarvexProcess::SocketFile(rt.path, instance);
  int silent = ListeningSocket(socketFile);
  ASSERT_GE(silent, 0);
  struct stat before {};
  ASSERT_EQ(stat(socketFile.c_str(), &before), 0);
  TarvexProcess p(instance, "dump a;exit", {"/site/day3.log"}, {{"XDG_RUNTIME_DIR", rt.path}});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_EQ(p.Value("a.docpath.0"), "<missing>");
  struct stat after {};
  ASSERT_EQ(stat(socketFile.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  close(silent);
  close(lock);
}

TEST(Instance, ADribblingClientHoldsUpNoStartAndHandsNothingOver) {
  // A client of the running instance's socket sends a byte now and then and never ends its
  // message: a start meanwhile is still taken; the dribbler is dropped once its message's time
  // is up, and nothing of it is opened. A message naming a relative path has only its
  // absolute ones taken.
  RuntimeFolder rt;
  std::string instance = TestInstance("dribble");
  const std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", rt.path}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}};
  TarvexProcess first(instance, "dump ready;waitactivations 2;waitmsgbox 2;dump after;exit", {}, env);
  ASSERT_TRUE(first.WaitForDump("ready"));
  auto connectTo = [&] {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, TarvexProcess::SocketFile(rt.path, instance).c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  };
  const int dribbler = connectTo();
  std::atomic<bool> stop{false}, dropped{false};
  std::thread dribble([&] {
    const std::string text = "/site/dribbled.log";
    for (std::size_t i = 0; !stop; ++i) {
      if (send(dribbler, &text[i % text.size()], 1, MSG_NOSIGNAL) != 1) {
        dropped = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  TarvexProcess second(instance, "dump second;exit", {"/site/day7.dat"}, env);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(second.Value("second.docpath.0"), "<missing>");
  // The dribbler's time runs out: the instance closes its connection.
  EXPECT_TRUE(WaitFor([&] { return dropped.load(); }));
  stop = true;
  dribble.join();
  close(dribbler);

  const int client = connectTo();
  const std::string message = std::string("relative.log") + '\0' + "/site/abs.dat" + '\0';
  ASSERT_EQ(send(client, message.data(), message.size(), MSG_NOSIGNAL), ssize_t(message.size()));
  shutdown(client, SHUT_WR);
  char answer = 0;
  EXPECT_EQ(read(client, &answer, 1), 1);
  close(client);
  ASSERT_EQ(first.Wait(), 0);
  EXPECT_EQ(Refused(first), (std::vector<std::string>{"/site/day7.dat", "/site/abs.dat"}));
}

TEST(Instance, StartsAtTheSameMomentLoseNoFile) {
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    RuntimeFolder rt;
    std::string instance = TestInstance(("twin" + std::to_string(trial)).c_str());
    const std::string script = "dump ready;waitactivations 1;waitmsgbox 2;dump after;exit";
    const std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", rt.path}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}};
    auto a = std::make_unique<TarvexProcess>(instance, script, std::vector<std::string>{"/site/a.dat"}, env);
    auto b = std::make_unique<TarvexProcess>(instance, script, std::vector<std::string>{"/site/b.dat"}, env);
    ASSERT_EQ(a->Wait(), 0);
    ASSERT_EQ(b->Wait(), 0);
    // One of them ran and took the other's file; the other showed nothing.
    TarvexProcess* ran = a->Value("after.end") == "1" ? a.get() : b.get();
    TarvexProcess* handed = ran == a.get() ? b.get() : a.get();
    EXPECT_EQ(handed->Value("ready.end"), "<missing>");
    std::vector<std::string> paths = Refused(*ran);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/site/a.dat", "/site/b.dat"}));
  }
}

TEST(Instance, AMeasurementFileThatDoesNotOpenIsRefusedWithItsCause) {
  // A log named on the command line that is not there, and a data file name handed over by a
  // second start that is a folder: each says why, as File Open does, and opens no tab.
  RuntimeFolder rt;
  fs::create_directory(rt.path / "day2.NX");
  const std::string missing = "/nonexistent/folder/day1.log";
  const std::string folder = (rt.path / "day2.NX").string();
  std::string instance = TestInstance("refused");
  const std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", rt.path}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}};
  TarvexProcess first(instance, "waitmsgbox 1;dump a;waitactivations 1;waitmsgbox 2;dump b;exit", {missing}, env);
  ASSERT_TRUE(first.WaitForDump("a"));
  TarvexProcess second(instance, "dump second;exit", {folder}, env);
  EXPECT_EQ(second.Wait(), 0);
  ASSERT_EQ(first.Wait(), 0);
  EXPECT_EQ(first.Values("msgbox"), (std::vector<std::string>{"无法打开文件:" + missing + "（文件或文件夹不存在）",
                                                               "无法打开文件:" + folder + "（这不是一个普通文件）"}));
  EXPECT_EQ(first.Value("a.frames"), "0");
  EXPECT_EQ(first.Value("b.frames"), "0");
}

TEST(Instance, AnotherRuntimeFolderIsAnotherInstance) {
  // The same user and program with a different XDG_RUNTIME_DIR (another session): the second
  // start runs with its own window instead of vanishing.
  std::string instance = TestInstance("othersession");
  TarvexProcess first(instance, "dump ready;waitfile $DIR/DONE;exit");
  ASSERT_TRUE(first.WaitForDump("ready"));
  TarvexProcess second(instance, "waitmsgbox 1;dump second;exit", {"/site/day4.dat"}, {{"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(Refused(second), std::vector<std::string>{"/site/day4.dat"});
  std::ofstream(first.Dir() / "DONE") << "1";
  EXPECT_EQ(first.Wait(), 0);
}

TEST(Instance, HandOverWorksWithoutARuntimeFolderVariable) {
  // Without XDG_RUNTIME_DIR the lock and socket live in a private folder of the user's.
  std::string instance = TestInstance("noruntime");
  TarvexProcess first(instance, "dump ready;waitactivations 1;waitmsgbox 1;dump after;exit", {},
                      {{"XDG_RUNTIME_DIR", ""}, {"TARVEX_TEST_MESSAGE_BOX", "ok"}});
  ASSERT_TRUE(first.WaitForDump("ready"));
  const fs::path folder = fs::path("/tmp") / ("tarvex-" + std::to_string(getuid()));
  EXPECT_TRUE(fs::exists(TarvexProcess::LockFile(folder, instance)));
  TarvexProcess second(instance, "dump second;exit", {"/site/day5.dat"}, {{"XDG_RUNTIME_DIR", ""}});
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(second.Value("second.end"), "<missing>");
  ASSERT_EQ(first.Wait(), 0);
  EXPECT_EQ(Refused(first), std::vector<std::string>{"/site/day5.dat"});
  EXPECT_FALSE(fs::exists(TarvexProcess::LockFile(folder, instance)));
}

TEST(Instance, TheStartCheckNeverHandsItsFileOver) {
  // Another copy runs: the check (of the program users run) says so and fails; the running
  // copy is handed nothing.
  std::string instance = TestInstance("checkstart");
  TarvexProcess first(instance, "dump ready;waitfile $DIR/DONE;dump after;exit");
  ASSERT_TRUE(first.WaitForDump("ready"));
  const fs::path errors = first.Dir() / "check-stderr.txt";
  TarvexProcess check(instance, "", {"-c", "exec \"$0\" --check-start /site/day6.log 2>\"$1\"",
                                     std::string(TARVEX_BIN_DIR) + "/Tarvex", errors.string()},
                      {{"XDG_RUNTIME_DIR", first.Dir().string()}}, "/bin/sh");
  EXPECT_EQ(check.Wait(), 1);
  std::ifstream in(errors);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("start check: another copy of the program is running"), std::string::npos) << said;
  std::ofstream(first.Dir() / "DONE") << "1";
  ASSERT_EQ(first.Wait(), 0);
  EXPECT_EQ(first.Value("after.activations"), "0");
  EXPECT_EQ(first.Value("after.docs"), first.Value("ready.docs"));
}
