#include "shell/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

constexpr char kAnswer = 0x06;
constexpr size_t kMaxCommandLine = 1 << 20;  // a command line is never this long
constexpr int kMessageTimeoutMs = 2000;      // for a start's whole command line
constexpr std::size_t kMaxClients = 16;      // starts read side by side

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A folder that only this user can have made and written: a real folder (no link), owned by
// the user, writable by nobody else.
bool IsPrivateFolder(const fs::path& folder) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 022) == 0;
}

// Waits until fd can be read or written (events), at most timeoutMs.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// The command line of a start: the paths it names, each absolute (the start makes them so); a
// name that is not is not taken, as it would be looked for in this instance's own folder.
std::vector<std::string> SplitArgs(const std::string& data) {
  std::vector<std::string> args;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    if (data[start] == '/') args.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

fs::path CSingleInstance::DefaultFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir == '/' && IsPrivateFolder(dir))
    return dir;
  fs::path folder = "/tmp/tarvex-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);  // fails when it exists: checked below like any other
  return IsPrivateFolder(folder) ? folder : fs::path();
}

CSingleInstance::CSingleInstance(std::string name, fs::path folder)
    : m_name(std::move(name)), m_folder(folder.empty() ? DefaultFolder() : std::move(folder)) {
  if (m_folder.empty()) return;
  std::string base = (m_folder / (m_name + "-" + std::to_string(getuid()))).string();
  m_socketPath = base + ".sock";
  m_lockPath = base + ".lock";
}

CSingleInstance::~CSingleInstance() {
  StopListening();
  if (m_lockFd >= 0) {
    // Removed while still held: a start that opened the old file sees that it is gone and
    // makes a new one (TryLock).
    ::unlink(m_lockPath.c_str());
    ::close(m_lockFd);
  }
}

bool CSingleInstance::TryLock() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    int fd = open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    // The file may have been removed (its holder ended) between open and flock: the lock
    // counts only on the file that the path names now.
    struct stat held {}, named {};
    if (fstat(fd, &held) == 0 && stat(m_lockPath.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      std::string pid = std::to_string(getpid()) + "\n";
      if (ftruncate(fd, 0) == 0 && write(fd, pid.data(), pid.size()) < 0) {
        // the PID is only for people looking at the file
      }
      m_lockFd = fd;
      return true;
    }
    ::close(fd);
  }
  return false;
}

CSingleInstance::Role CSingleInstance::Start(const std::vector<std::string>& args,
                                             std::chrono::milliseconds answerTimeout) {
  if (m_folder.empty()) return Role::OnItsOwn;  // no private folder: run, never refuse to start
  auto deadline = std::chrono::steady_clock::now() + answerTimeout;
  for (;;) {
    if (TryLock()) {
      Listen();
      return Role::First;
    }
    if (HandOver(args)) return Role::HandedOver;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The holder of the lock lives but does not answer: its socket stays its own, and this start
  // does not run beside it on the same files.
  return Role::Unanswered;
}

CSingleInstance::Role CSingleInstance::StartWithoutHandOver() {
  if (m_folder.empty()) return Role::OnItsOwn;
  if (!TryLock()) return Role::OtherRuns;
  Listen();
  return Role::First;
}

void CSingleInstance::RemoveOwnFiles() const {
  struct stat st {};
  if (m_listenFd >= 0 && lstat(m_socketPath.c_str(), &st) == 0 && st.st_dev == m_socketDev &&
      st.st_ino == m_socketIno)
    ::unlink(m_socketPath.c_str());
  struct stat held {}, named {};
  if (m_lockFd >= 0 && fstat(m_lockFd, &held) == 0 && stat(m_lockPath.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    ::unlink(m_lockPath.c_str());
}

bool CSingleInstance::Listen() {
  sockaddr_un addr;
  if (!FillAddress(m_socketPath, addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(m_socketPath.c_str());  // left by an instance that ended without cleaning up
  mode_t old = umask(0077);         // only this user may connect
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  struct stat st {};
  if (rc != 0 || listen(fd, 16) != 0 || lstat(m_socketPath.c_str(), &st) != 0) {
    ::close(fd);
    return false;
  }
  m_socketDev = st.st_dev;
  m_socketIno = st.st_ino;
  m_listenFd = fd;
  m_thread = std::thread([this, fd] { Serve(fd); });
  return true;
}

void CSingleInstance::Serve(int listenFd) {
  // Each start that connects has kMessageTimeoutMs from its connection for its whole command
  // line; several are read side by side, so one that dribbles or says nothing holds up neither
  // the others nor the listening.
  struct Client {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::string data;
  };
  std::vector<Client> clients;
  auto drop = [&](std::size_t i) {
    ::close(clients[i].fd);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (;;) {
    std::vector<pollfd> polled{{listenFd, POLLIN, 0}};
    const auto now = std::chrono::steady_clock::now();
    int wait = -1;
    for (const Client& c : clients) {
      polled.push_back({c.fd, POLLIN, 0});
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
      wait = wait < 0 ? int(std::max<long long>(left, 0)) : std::min(wait, int(std::max<long long>(left, 0)));
    }
    const int ready = poll(polled.data(), polled.size(), wait);
    if (ready < 0 && errno != EINTR) break;
    // Clients first (by position, from the back, so that dropping one keeps the others' places).
    for (std::size_t i = clients.size(); i-- > 0;) {
      const short events = ready > 0 ? polled[i + 1].revents : 0;
      if (events != 0) {
        char buffer[4096];
        const ssize_t n = read(clients[i].fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n > 0 && clients[i].data.size() + std::size_t(n) <= kMaxCommandLine) {
          clients[i].data.append(buffer, std::size_t(n));
          continue;
        }
        // The whole command line has come (or a read failed, or it is longer than any is).
        // A program that is ending answers nothing: the start goes on on its own.
        if (n == 0 && !m_refusing) {
          Deliver(SplitArgs(clients[i].data));
          WriteAll(clients[i].fd, &kAnswer, 1);
        }
        drop(i);
      } else if (std::chrono::steady_clock::now() >= clients[i].deadline) {
        drop(i);  // no whole message in time: nothing of it is taken
      }
    }
    // The socket was shut down (StopListening): the listening ends.
    if (ready > 0 && (polled[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;
    if (ready > 0 && polled[0].revents != 0) {
      int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client >= 0) {
        if (clients.size() >= kMaxClients)
          ::close(client);
        else
          clients.push_back({client, std::chrono::steady_clock::now() +
                                         std::chrono::milliseconds(kMessageTimeoutMs), {}});
      } else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
        break;
      }
    }
  }
  for (const Client& c : clients) ::close(c.fd);
}

void CSingleInstance::Deliver(std::vector<std::string> args) {
  std::function<void(std::vector<std::string>)> handler;
  {
    std::lock_guard lock(m_mutex);
    if (!m_onActivate) {
      m_pending.push_back(std::move(args));
      return;
    }
    handler = m_onActivate;
  }
  handler(std::move(args));
}

void CSingleInstance::SetActivateHandler(std::function<void(std::vector<std::string>)> onActivate) {
  std::vector<std::vector<std::string>> pending;
  {
    std::lock_guard lock(m_mutex);
    m_onActivate = onActivate;
    pending.swap(m_pending);
  }
  if (onActivate)
    for (auto& args : pending) onActivate(std::move(args));
}

void CSingleInstance::StopListening() {
  if (m_listenFd < 0) return;
  shutdown(m_listenFd, SHUT_RDWR);
  if (m_thread.joinable()) m_thread.join();
  ::close(m_listenFd);
  m_listenFd = -1;
  // Only the socket file that is still this instance's: a start that took over may have
  // replaced it.
  struct stat st {};
  if (lstat(m_socketPath.c_str(), &st) == 0 && st.st_dev == m_socketDev && st.st_ino == m_socketIno)
    ::unlink(m_socketPath.c_str());
}

bool CSingleInstance::HandOver(const std::vector<std::string>& args) const {
  sockaddr_un addr;
  if (!FillAddress(m_socketPath, addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  std::string data;
  for (const std::string& a : args) {
    data += a;
    data.push_back('\0');
  }
  char answer = 0;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            WriteAll(fd, data.data(), data.size()) && shutdown(fd, SHUT_WR) == 0 &&
            WaitFor(fd, POLLIN, 2000) && read(fd, &answer, 1) == 1 && answer == kAnswer;
  ::close(fd);
  return ok;
}
