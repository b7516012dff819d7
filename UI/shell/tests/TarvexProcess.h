#pragma once
// Starts the program (the test host, README.md) under the test's X server and reads what it
// reports.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/StateWait.h"

// The program as the tests start it: the test host (README.md) beside Tarvex.
inline std::string TestHostPath() { return std::string(TARVEX_BIN_DIR) + "/TarvexTestHost"; }

// Puts the test host at exe (a hard link, else a copy) in a program folder of a test's own, with
// the build's shared libraries beside it as the program folder holds them: the program looks
// for its libraries beside itself only. ec: the first failure (the program's own).
// A hard link of from at to, else a copy.
inline void LinkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  std::filesystem::create_hard_link(from, to, ec);
  if (ec) std::filesystem::copy_file(from, to, ec);
}

inline void PlaceTestHost(const std::filesystem::path& exe, std::error_code& ec) {
  LinkOrCopy(TestHostPath(), exe, ec);
  std::error_code listed;
  for (const auto& entry : std::filesystem::directory_iterator(TARVEX_BIN_DIR, listed)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (name.starts_with("lib") && name.find(".so") != std::string::npos)
      LinkOrCopy(entry.path(), exe.parent_path() / name, ignored);
  }
}

// A whole program folder of a test's own at folder, as the build's holds it: the test host, its
// libraries and helper programs, the page and report files. What the program writes there is
// the test's alone: no database (the program makes it at its first start), and settings files
// copied from the sources, never the build's (other tests write those).
inline std::string PlaceProgramFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const fs::path exe = folder / "TarvexTestHost";
  std::error_code ec;
  PlaceTestHost(exe, ec);
  const fs::path bin = TARVEX_BIN_DIR;
  // Entry by entry at the top, each shipped folder walked on its own: programs that other tests
  // start from the build's folder make and remove files and folders there while this runs, and
  // one of them going away under a walk must not end the walk (the shipped folders after it,
  // the manual or the map, would be missing from this test's program).
  const auto copyTree = [](const fs::path& from, const fs::path& to) {
    std::error_code e;
    fs::create_directories(to, e);
    for (auto it = fs::recursive_directory_iterator(from, e); !e && it != fs::recursive_directory_iterator();
         it.increment(e)) {
      std::error_code one;
      const fs::path target = to / it->path().lexically_relative(from);
      if (it->is_directory(one)) {
        fs::create_directories(target, one);
      } else {
        LinkOrCopy(it->path(), target, one);
      }
    }
  };
  for (auto it = fs::directory_iterator(bin, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string top = it->path().filename().string();
    if (top == "db" || top.starts_with(".") || top.ends_with(".ini") || top.starts_with("Tarvex") ||
        top.starts_with("lib"))
      continue;
    std::error_code e;
    if (it->is_directory(e)) {
      copyTree(it->path(), folder / top);
    } else {
      LinkOrCopy(it->path(), folder / top, e);
    }
  }
  std::error_code e;
  fs::copy_file(fs::path(TARVEX_SOURCE_DIR) / "UI/res/runtime/setting.ini", folder / "setting.ini", e);
  return exe.string();
}

class TarvexProcess {
 public:
  // instance: a name of its own per test, so that tests running side by side do not meet each
  // other's single-instance guard.
  // env: variables to set (or replace); XDG_RUNTIME_DIR is the test's own folder and
  // XDG_CONFIG_HOME a folder in it unless given here; an empty XDG_RUNTIME_DIR leaves it unset.
  // exe: another path of the program (a program folder the test made); empty for a whole
  // program folder made for this run (PlaceProgramFolder).
  TarvexProcess(std::string instance, std::string script, std::vector<std::string> args = {},
                std::map<std::string, std::string> env = {}, std::string exe = {})
      : m_dir(MakeDir()), m_instance(std::move(instance)) {
    // Tests run side by side: each has a program folder, and so a database and settings, of its
    // own unless it names one.
    if (exe.empty()) exe = PlaceProgramFolder(m_dir / "program");
    m_dump = (m_dir / "dump.txt").string();
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string key = entry.substr(0, entry.find('='));
      // What the test sets itself replaces what the test runs with (a desktop session's
      // XDG_RUNTIME_DIR, say).
      bool own = key == "TARVEX_INSTANCE_NAME" || key == "TARVEX_TEST_DUMP" ||
                 key == "TARVEX_TEST_SCRIPT" || key == "XDG_RUNTIME_DIR" || key == "XDG_CONFIG_HOME";
      if (!own && !env.count(key)) envStrings.push_back(entry);
    }
    envStrings.push_back("TARVEX_INSTANCE_NAME=" + m_instance);
    envStrings.push_back("TARVEX_TEST_DUMP=" + m_dump);
    for (size_t at; (at = script.find("$DIR")) != std::string::npos;)
      script.replace(at, 4, m_dir.string());
    envStrings.push_back("TARVEX_TEST_SCRIPT=" + script);
    // The script starts once the test has made its files (Go).
    m_go = m_dir / ".go";
    envStrings.push_back("TARVEX_TEST_GO=" + m_go.string());
    if (!env.count("XDG_RUNTIME_DIR")) envStrings.push_back("XDG_RUNTIME_DIR=" + m_dir.string());
    // The user's settings folder is the test's own too: a folder that a test side by side
    // remembered (and removes when it ends) is never where this one's file dialogs start, nor
    // is its registry this one's.
    if (!env.count("XDG_CONFIG_HOME")) envStrings.push_back("XDG_CONFIG_HOME=" + (m_dir / "config").string());
    for (auto [k, v] : env) {
      // "$DIR" in a value is the test's folder, as in the script.
      for (size_t at; (at = v.find("$DIR")) != std::string::npos;) v.replace(at, 4, m_dir.string());
      if (k != "XDG_RUNTIME_DIR" || !v.empty()) envStrings.push_back(k + "=" + v);  // "": unset
    }
    m_exe = exe;
    std::vector<std::string> argStrings = {exe};
    for (auto& a : args) argStrings.push_back(a);
    m_pid = fork();
    if (m_pid == 0) {
      std::vector<char*> argv, envp;
      for (auto& a : argStrings) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (auto& e : envStrings) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  ~TarvexProcess() {
    if (m_pid > 0 && !m_exited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  // Waits for the program to end; its exit code, or -1 after the timeout (the program is
  // then killed). A script whose wait ran out (the host stops the program then) or a program
  // that did not end is told on standard error, with what the script saw.
  int Wait(int timeoutMs = kProgramDeadlineMs) {
    Go();
    const bool ended = WaitFor([this] { return Reap(); }, timeoutMs);
    if (!ended) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_exited = true;
      m_status = -1;
      std::fprintf(stderr, "the program did not end within %d ms\n", timeoutMs);
    }
    ReportScriptFailure();
    return m_status;
  }

  // Waits until the dump holds the line label.end=1; false when the program ended or its
  // script gave up first, or after the timeout.
  bool WaitForDump(const std::string& label, int timeoutMs = kProgramDeadlineMs) {
    Go();
    bool stopped = false;
    const bool found = WaitFor(
        [&] {
          const std::string dump = Dump();
          if (dump.find(label + ".end=1\n") != std::string::npos) return true;
          stopped = dump.find("script.timeout=") != std::string::npos ||
                    dump.find("script.error=") != std::string::npos ||
                    dump.find("script.hang=") != std::string::npos || Reap();
          return stopped;
        },
        timeoutMs);
    if (found && !stopped) return true;
    std::fprintf(stderr, "no dump %s (%s)\n", label.c_str(), stopped ? "the program stopped" : "timed out");
    ReportScriptFailure();
    return false;
  }

  // The script starts: the test has made the files that it reads (the test's folder exists only
  // once the program has been started). Waiting for the program or a dump says so too.
  void Go() {
    if (!std::filesystem::exists(m_go)) std::ofstream(m_go) << "1";
  }

  std::string Dump() const {
    std::ifstream in(m_dump);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Every value of label.key in the dump, in order.
  std::vector<std::string> Values(const std::string& key) const {
    std::vector<std::string> values;
    std::istringstream in(Dump());
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, key.size() + 1, key + "=") == 0) values.push_back(line.substr(key.size() + 1));
    }
    return values;
  }
  std::string Value(const std::string& key) const {
    auto v = Values(key);
    return v.empty() ? std::string("<missing>") : v.back();
  }

  const std::filesystem::path& Dir() const { return m_dir; }
  // The folder the program runs from.
  std::filesystem::path ProgramDir() const { return std::filesystem::path(m_exe).parent_path(); }
  pid_t Pid() const { return m_pid; }
  // The instance lock and socket of a program started with this instance name in folder.
  static std::filesystem::path LockFile(const std::filesystem::path& folder, const std::string& instance) {
    return folder / (instance + "-" + std::to_string(getuid()) + ".lock");
  }
  static std::filesystem::path SocketFile(const std::filesystem::path& folder, const std::string& instance) {
    return folder / (instance + "-" + std::to_string(getuid()) + ".sock");
  }
  const std::string& Instance() const { return m_instance; }

 private:
  // True once the program has ended (its status kept).
  bool Reap() {
    if (m_exited) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_exited = true;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  // The script step whose wait ran out and what it saw, the step that failed and why, or the
  // step after which the UI thread did not come back to its event loop (the host's watchdog:
  // its stack is on the host's standard error), once, on standard error.
  void ReportScriptFailure() {
    if (m_reported) return;
    for (const std::string& line : Values("script.timeout")) {
      std::fprintf(stderr, "script wait ran out: %s\n", line.c_str());
      m_reported = true;
    }
    for (const std::string& line : Values("script.error")) {
      std::fprintf(stderr, "script step failed: %s\n", line.c_str());
      m_reported = true;
    }
    for (const std::string& line : Values("script.hang")) {
      std::fprintf(stderr, "the program hung: %s\n", line.c_str());
      m_reported = true;
    }
  }

  static std::filesystem::path MakeDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarvex-gui-XXXXXX").string();
    return std::filesystem::path(mkdtemp(tmpl.data()));
  }

  std::filesystem::path m_dir;
  std::string m_instance;
  std::string m_exe;
  std::string m_dump;
  std::filesystem::path m_go;
  pid_t m_pid = -1;
  bool m_exited = false;
  int m_status = -1;
  bool m_reported = false;
};

// A unique instance name for one test.
inline std::string TestInstance(const char* name) {
  return std::string("tarvex-test-") + name + "-" + std::to_string(getpid());
}
