#include "platform/os/FileReplace.h"

#include <filesystem>

#include "platform/os/SavingFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace tarvex::os {

std::string ReplaceTargetOf(const std::string& path) {
  std::filesystem::path p(path);
  // A chain of links ends within a few steps; a loop is left at the link reached.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // Another user's link may name any file of this user's: it is not followed.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) break;
    std::error_code ec;
    const std::filesystem::path text = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    p = text.is_absolute() ? text : p.parent_path() / text;
  }
  return p.lexically_normal().string();
}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Open(const std::string& path, mode_t newFileMode, Publish publish) {
  Abandon();
  m_publish = publish;
  m_target = publish == Publish::CreateOnly ? std::filesystem::path(path).lexically_normal().string()
                                            : ReplaceTargetOf(path);
  struct stat st {};
  if (publish == Publish::CreateOnly && ::lstat(m_target.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  // A link where the chain stopped is another user's (refused, as the kernel refuses to open
  // through it in a shared folder) or the end of a loop.
  if (::lstat(m_target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    errno = st.st_uid != ::geteuid() && st.st_uid != 0 ? EACCES : ELOOP;
    return false;
  }
  const bool exists = ::stat(m_target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  // A replaced file keeps its permissions exactly (the creation mask does not apply to them);
  // they are given at Commit, so that the new file stays writable by its name until then.
  m_keepMode = exists ? static_cast<int>(st.st_mode & 07777) : -1;
  m_keepUid = st.st_uid;
  m_keepGid = st.st_gid;
  // What a save killed midway left in this folder goes first.
  const std::filesystem::path folder = std::filesystem::path(m_target).parent_path();
  RemoveStaleSavingFiles(folder.empty() ? std::filesystem::path(".") : folder);
  m_fd = CreateSavingFile(m_target, exists ? 0600 : (newFileMode & 07777), m_temp);
  if (m_fd < 0) {
    const int error = errno;
    m_temp.clear();
    errno = error;
    return false;
  }
  return true;
}

std::string FileReplacement::FdPath() const {
  return m_fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(m_fd);
}

bool FileReplacement::Commit() {
  if (m_fd < 0) {
    errno = EBADF;
    return false;
  }
  int error = 0;
  if (m_keepMode >= 0) {
    // The owner is kept where the user may give it (as root, or a group of the user's).
    if (::fchown(m_fd, m_keepUid, m_keepGid) != 0) errno = 0;
    if (::fchmod(m_fd, static_cast<mode_t>(m_keepMode)) != 0) error = errno;
  }
  // Some file systems report a lack of room only when the data reaches the disk.
  if (error == 0 && ::fsync(m_fd) != 0 && errno != EINVAL) error = errno;
  if (::close(m_fd) != 0 && error == 0) error = errno;
  m_fd = -1;
  if (error == 0) error = PlaceNewFile();
  if (error != 0) {
    ::unlink(m_temp.c_str());
    m_temp.clear();
    errno = error;
    return false;
  }
  m_temp.clear();
  const std::filesystem::path folder = std::filesystem::path(m_target).parent_path();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

int FileReplacement::PlaceNewFile() const {
  if (m_publish == Publish::Replace)
    return std::rename(m_temp.c_str(), m_target.c_str()) == 0 ? 0 : errno;
  // A hard link is made only where nothing is; the new name is then removed.
  if (::link(m_temp.c_str(), m_target.c_str()) == 0) {
    ::unlink(m_temp.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // Neither hard links nor a rename that keeps a target: a plain rename while nothing is there.
  struct stat st {};
  if (::lstat(m_target.c_str(), &st) == 0) return EEXIST;
  return std::rename(m_temp.c_str(), m_target.c_str()) == 0 ? 0 : errno;
}

void FileReplacement::Abandon() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
}

}  // namespace tarvex::os
