#pragma once
// One running Tarvex per user: the first start holds the instance lock and listens on a local
// socket; a second start hands its command line to the first over that socket and ends.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class wxSingleInstanceChecker;

class CSingleInstance {
 public:
  // name identifies the program (its executable's file name).
  explicit CSingleInstance(std::string name);
  ~CSingleInstance();

  // True for the first instance (which now holds the lock), false when another one runs.
  bool IsFirst();

  // First instance: accepts command lines of later starts on a background thread and gives
  // each to onActivate (on that thread). False when the socket cannot be made.
  bool Listen(std::function<void(std::vector<std::string>)> onActivate);

  // Second instance: gives args to the first one. False when it cannot be reached.
  bool HandOver(const std::vector<std::string>& args) const;

  const std::string& SocketPath() const { return m_socketPath; }

 private:
  void StopListening();

  std::string m_name;
  std::string m_socketPath;
  std::unique_ptr<wxSingleInstanceChecker> m_checker;
  int m_listenFd = -1;
  std::thread m_thread;
};
