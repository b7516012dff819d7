#include "shell/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/defs.h>
#include <wx/string.h>
#include <wx/snglinst.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string RuntimeFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  return "/tmp";
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

CSingleInstance::CSingleInstance(std::string name) : m_name(std::move(name)) {
  m_socketPath = RuntimeFolder() + "/" + m_name + "-" + std::to_string(getuid()) + ".sock";
}

CSingleInstance::~CSingleInstance() { StopListening(); }

bool CSingleInstance::IsFirst() {
  m_checker = std::make_unique<wxSingleInstanceChecker>();
  if (!m_checker->Create(wxString::FromUTF8(m_name + "-" + std::to_string(getuid()) + ".lock")))
    return true;  // the lock cannot be taken at all: run rather than refuse to start
  return !m_checker->IsAnotherRunning();
}

bool CSingleInstance::Listen(std::function<void(std::vector<std::string>)> onActivate) {
  sockaddr_un addr;
  if (!FillAddress(m_socketPath, addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::unlink(m_socketPath.c_str());  // left by an instance that ended without cleaning up
  mode_t old = umask(0077);         // only this user may connect
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (rc != 0 || listen(fd, 4) != 0) {
    ::close(fd);
    return false;
  }
  m_listenFd = fd;
  m_thread = std::thread([fd, onActivate] {
    for (;;) {
      int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR) continue;
        return;  // the socket was shut down
      }
      std::string data;
      char buffer[4096];
      ssize_t n;
      while ((n = read(client, buffer, sizeof buffer)) > 0) {
        data.append(buffer, size_t(n));
        if (data.size() > 1 << 20) break;  // a command line is never this long
      }
      ::close(client);
      std::vector<std::string> args;
      size_t start = 0;
      while (start < data.size()) {
        size_t end = data.find('\0', start);
        if (end == std::string::npos) end = data.size();
        args.push_back(data.substr(start, end - start));
        start = end + 1;
      }
      onActivate(std::move(args));
    }
  });
  return true;
}

void CSingleInstance::StopListening() {
  if (m_listenFd >= 0) {
    shutdown(m_listenFd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    ::unlink(m_socketPath.c_str());
  }
}

bool CSingleInstance::HandOver(const std::vector<std::string>& args) const {
  sockaddr_un addr;
  if (!FillAddress(m_socketPath, addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  std::string data;
  for (const std::string& a : args) {
    data += a;
    data.push_back('\0');
  }
  const char* p = data.data();
  size_t left = data.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  ::close(fd);
  return ok;
}
