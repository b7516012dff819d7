#include "platform/os/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tarvex::os {
namespace {

std::mutex g_mutex;
fs::path g_programFolderOverride;
fs::path g_tempFolder;
bool g_exitHookInstalled = false;

void RemoveTempAtExit() { RemoveTempFolder(); }

fs::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// $var when it holds an absolute path, otherwise ~/fallback.
fs::path XdgFolder(const char* var, const char* fallback) {
  if (const char* v = std::getenv(var); v && *v == '/') return v;
  return HomeFolder() / fallback;
}

fs::path EnsureFolder(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  return p;
}

// Removes the entries of the open directory dirfd, then nothing else; recursion uses openat
// with O_NOFOLLOW so a link is unlinked, never entered.
bool RemoveContents(int dirfd) {
  bool ok = true;
  int dupfd = dup(dirfd);
  if (dupfd < 0) return false;
  DIR* dir = fdopendir(dupfd);
  if (!dir) {
    close(dupfd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(dir);
  for (const auto& n : names) {
    struct stat st {};
    if (fstatat(dirfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(dirfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        ok = false;
        continue;
      }
      ok = RemoveContents(sub) && ok;
      close(sub);
      if (unlinkat(dirfd, n.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (unlinkat(dirfd, n.c_str(), 0) != 0) {
      ok = false;
    }
  }
  return ok;
}

}  // namespace

fs::path ProgramPath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

fs::path ProgramFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_programFolderOverride.empty()) return g_programFolderOverride;
  }
  static const fs::path folder = ProgramPath().parent_path();
  return folder;
}

void SetProgramFolder(const fs::path& folder) {
  std::lock_guard lock(g_mutex);
  g_programFolderOverride = folder;
}

fs::path TempFolder() {
  std::lock_guard lock(g_mutex);
  if (!g_tempFolder.empty()) return g_tempFolder;
  fs::path base = "/tmp";
  if (const char* t = std::getenv("TMPDIR"); t && *t == '/') base = t;
  std::string templ = (base / "tarvex-XXXXXX").string();
  if (!mkdtemp(templ.data())) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot create the temporary folder under " + base.string());
  }
  g_tempFolder = templ;
  if (!g_exitHookInstalled) {
    std::atexit(RemoveTempAtExit);
    g_exitHookInstalled = true;
  }
  return g_tempFolder;
}

bool RemoveTempFolder() {
  fs::path p;
  {
    std::lock_guard lock(g_mutex);
    p.swap(g_tempFolder);
  }
  if (p.empty()) return true;
  return RemoveTreeNoFollow(p);
}

bool RemoveTreeNoFollow(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = RemoveContents(fd);
  close(fd);
  return rmdir(path.c_str()) == 0 && ok;
}

fs::path StateFolder() { return EnsureFolder(XdgFolder("XDG_STATE_HOME", ".local/state") / "tarvex"); }

fs::path ConfigFolder() { return EnsureFolder(XdgFolder("XDG_CONFIG_HOME", ".config") / "tarvex"); }

}  // namespace tarvex::os
