#pragma once
// One running Tarvex per user and runtime folder. The first start holds a lock file (flock, so
// the lock goes with its process however that ends) and listens on a local socket beside it;
// a later start hands its command line over that socket and ends once the first one has
// answered that it took it. Both files live in $XDG_RUNTIME_DIR, or in a private folder
// /tmp/tarvex-UID when that is not set.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSingleInstance {
 public:
  enum class Role {
    First,       // holds the lock and listens
    HandedOver,  // another instance took the command line: this start ends
    OnItsOwn,    // no private runtime folder: this one runs without a lock
    OtherRuns,   // StartWithoutHandOver: another instance holds the lock; nothing was sent
    Unanswered,  // the instance holding the lock did not take the command line: this start ends
  };

  // name identifies the program (its executable's file name); folder is the runtime folder
  // (empty: the default above).
  explicit CSingleInstance(std::string name, std::filesystem::path folder = {});
  ~CSingleInstance();  // stops listening; removes the socket and lock files that are its own

  // Takes the lock and listens, or hands args (absolute paths) to the running instance. A
  // hand-over that gets no answer is tried again until answerTimeout has passed (the holder may
  // be just starting to listen, or ending and about to let go of the lock); then Unanswered:
  // the socket of a living holder is never taken over.
  Role Start(const std::vector<std::string>& args,
             std::chrono::milliseconds answerTimeout = std::chrono::seconds(5));

  // As Start, for a start that must not hand its command line over (a check of the program):
  // First when it took the lock, OtherRuns when another instance holds it.
  Role StartWithoutHandOver();

  // The program is ending: later starts get no answer, so they run on their own once this
  // instance has let go of its lock, instead of handing their files to a program that ends.
  void RefuseHandOvers() { m_refusing = true; }

  // Removes the socket and lock files while they are still this instance's (the last resort of
  // a program that ends without its destructor); the descriptors stay open. Any thread.
  void RemoveOwnFiles() const;

  // Command lines handed over by later starts go to onActivate (on a background thread), the
  // ones that came before this call first. Only a command line that came whole, within its
  // time, is handed on, and of it only the absolute paths.
  void SetActivateHandler(std::function<void(std::vector<std::string>)> onActivate);

  const std::string& SocketPath() const { return m_socketPath; }
  const std::string& LockPath() const { return m_lockPath; }

  // The default runtime folder (made when missing, 0700); empty when no safe one exists.
  static std::filesystem::path DefaultFolder();

 private:
  bool TryLock();
  bool Listen();
  void Serve(int listenFd);  // the listening thread
  bool HandOver(const std::vector<std::string>& args) const;
  void Deliver(std::vector<std::string> args);
  void StopListening();

  std::string m_name;
  std::filesystem::path m_folder;
  std::string m_socketPath;
  std::string m_lockPath;
  int m_lockFd = -1;
  int m_listenFd = -1;
  dev_t m_socketDev = 0;
  ino_t m_socketIno = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::function<void(std::vector<std::string>)> m_onActivate;
  std::vector<std::vector<std::string>> m_pending;
  std::atomic<bool> m_refusing{false};
};
