#include "platform/os/Paths.h"
#include "platform/os/ErrorText.h"
#include "platform/os/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <cstdlib>
#include <cstring>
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
int g_tempOwnerFd = -1;  // the lock that marks the temporary folder as in use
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

fs::path TempBase() {
  if (const char* t = std::getenv("TMPDIR"); t && *t == '/') return t;
  return "/tmp";
}

constexpr const char* kTempPrefix = "tarvex-";
constexpr const char* kOwnerFile = ".owner";

// Marks folder as this process's: a lock file that is locked (flock) from before it has its
// name until the process ends. Returns the locked descriptor, or -1.
int LockOwnerFile(const fs::path& folder) {
  fs::path temp = folder / ".owner.new";
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  std::string pid = std::to_string(getpid()) + "\n";
  if (flock(fd, LOCK_EX) != 0 || write(fd, pid.data(), pid.size()) < 0 ||
      rename(temp.c_str(), (folder / kOwnerFile).c_str()) != 0) {
    close(fd);
    unlink(temp.c_str());
    return -1;
  }
  return fd;
}

}  // namespace

fs::path ProgramPath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

namespace {
// The folder of an installed program's own files under PREFIX/share. It is named by the
// program's desktop id, not "tarvex": the user's data lives in $XDG_DATA_HOME/tarvex, and with
// the prefix ~/.local (or any prefix whose share folder is XDG_DATA_HOME) the two must not be one
// folder, or removing the program's files would remove the user's database with them.
constexpr const char* kInstalledFilesName = "org.tarvex.Tarvex";

// The prefix an executable is installed in (PREFIX of PREFIX/bin/Tarvex), or empty when it
// runs from elsewhere (its build folder).
fs::path InstalledPrefix(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.filename() != "bin") return {};
  std::error_code ec;
  const fs::path prefix = folder.parent_path();
  return fs::is_directory(prefix / "share" / kInstalledFilesName, ec) ? prefix : fs::path();
}
}  // namespace

fs::path ProgramFolderOf(const fs::path& executable) {
  const fs::path prefix = InstalledPrefix(executable);
  return prefix.empty() ? executable.parent_path() : prefix / "share" / kInstalledFilesName;
}

fs::path HelperFolderOf(const fs::path& executable) {
  const fs::path prefix = InstalledPrefix(executable);
  return prefix.empty() ? executable.parent_path() : prefix / "lib" / "tarvex";
}

fs::path ProgramFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_programFolderOverride.empty()) return g_programFolderOverride;
  }
  static const fs::path folder = ProgramFolderOf(ProgramPath());
  return folder;
}

void SetProgramFolder(const fs::path& folder) {
  std::lock_guard lock(g_mutex);
  g_programFolderOverride = folder;
}

fs::path TempFolder() {
  std::lock_guard lock(g_mutex);
  if (!g_tempFolder.empty()) return g_tempFolder;
  fs::path base = TempBase();
  std::string templ = (base / (std::string(kTempPrefix) + "XXXXXX")).string();
  if (!mkdtemp(templ.data())) {
    throw std::runtime_error("无法在 " + base.string() + " 下创建临时文件夹：" + ErrorText(errno));
  }
  g_tempFolder = templ;
  g_tempOwnerFd = LockOwnerFile(g_tempFolder);  // without it, the folder is only never swept
  if (!g_exitHookInstalled) {
    std::atexit(RemoveTempAtExit);
    g_exitHookInstalled = true;
  }
  return g_tempFolder;
}

bool RemoveTempFolder() {
  fs::path p;
  int ownerFd = -1;
  {
    std::lock_guard lock(g_mutex);
    p.swap(g_tempFolder);
    std::swap(ownerFd, g_tempOwnerFd);
  }
  if (p.empty()) return true;
  bool ok = RemoveTreeNoFollow(p);
  if (ownerFd >= 0) close(ownerFd);  // held until the folder is gone
  return ok;
}

int RemoveStaleTempFolders() {
  fs::path base = TempBase();
  int basefd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (basefd < 0) return 0;
  std::vector<std::string> names;
  if (int dupfd = dup(basefd); dupfd >= 0) {
    if (DIR* dir = fdopendir(dupfd)) {
      while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        // mkdtemp's names: the prefix and six characters.
        if (n.size() == std::strlen(kTempPrefix) + 6 && n.compare(0, std::strlen(kTempPrefix), kTempPrefix) == 0)
          names.push_back(n);
      }
      closedir(dir);
    } else {
      close(dupfd);
    }
  }
  int removed = 0;
  for (const std::string& n : names) {
    // A folder of this user (never a link to one), whose owner file exists and is not locked:
    // its process has ended. A folder without that file is left alone: whose it is cannot be
    // told.
    struct stat st {};
    if (fstatat(basefd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != getuid())
      continue;
    int dirfd = openat(basefd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0) continue;
    int ownerfd = openat(dirfd, kOwnerFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat ost {};
    bool stale = ownerfd >= 0 && fstat(ownerfd, &ost) == 0 && S_ISREG(ost.st_mode) &&
                 flock(ownerfd, LOCK_EX | LOCK_NB) == 0;
    if (stale) {
      RemoveContents(dirfd);
      if (unlinkat(basefd, n.c_str(), AT_REMOVEDIR) == 0) ++removed;
    }
    if (ownerfd >= 0) close(ownerfd);
    close(dirfd);
  }
  close(basefd);
  return removed;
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

namespace {
fs::path ProgramFolderOverride() {
  std::lock_guard lock(g_mutex);
  return g_programFolderOverride;
}
}  // namespace

fs::path SettingsFolder() {
  if (fs::path o = ProgramFolderOverride(); !o.empty()) return o;
  return ConfigFolder();
}

fs::path DataFolder() {
  if (fs::path o = ProgramFolderOverride(); !o.empty()) return o;
  return EnsureFolder(XdgFolder("XDG_DATA_HOME", ".local/share") / "tarvex");
}

namespace {
// Copies the bytes of from to the descriptor out.
bool CopyBytes(const fs::path& from, int out) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  bool ok = true;
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  ::close(in);
  return ok;
}

// On first use of a user's file: when it does not exist yet and the program folder holds one of
// that name (a shipped default, or the file an older version kept beside the program), that
// one is copied into place.
fs::path FirstUse(const fs::path& file, const fs::path& beside) {
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) return file;
  if (beside == file || !fs::is_regular_file(beside, ec)) return file;
  fs::create_directories(file.parent_path(), ec);
  // Published whole and only where nothing is, so two first starts side by side never leave a
  // half-written file, and a file (or link) the user made meanwhile is kept. The copy is made
  // as any new file of the user's: readable and writable as the creation mask allows.
  FileReplacement copy;
  if (copy.Open(file.string(), 0666, FileReplacement::Publish::CreateOnly) && CopyBytes(beside, copy.Fd()))
    copy.Commit();
  return file;
}
}  // namespace

fs::path SettingsFile(const std::string& name) { return FirstUse(SettingsFolder() / name, ProgramFolder() / name); }

fs::path DataFile(const std::string& relative) {
  return FirstUse(DataFolder() / relative, ProgramFolder() / relative);
}

}  // namespace tarvex::os
