#include "foundation/OpenedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/os/UserFile.h"

namespace virtual_memory {

namespace {

// The files held open, by device, inode and way of opening. An entry lives as long as a store
// holds its file; a file let go is open nowhere.
std::mutex g_openedMutex;
std::map<OpenedFile::Key, std::weak_ptr<OpenedFile>>& OpenedFiles() {
  static std::map<OpenedFile::Key, std::weak_ptr<OpenedFile>> files;
  return files;
}

}  // namespace

std::shared_ptr<OpenedFile> OpenedFile::Share(int fd, bool writable) {
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  const Key key{st.st_dev, st.st_ino, writable};
  std::lock_guard<std::mutex> lock(g_openedMutex);
  // A file held for writing is read through the same descriptor.
  if (!writable) {
    auto it = OpenedFiles().find(Key{st.st_dev, st.st_ino, true});
    if (it != OpenedFiles().end())
      if (std::shared_ptr<OpenedFile> held = it->second.lock()) {
        ::close(fd);
        return held;
      }
  }
  std::weak_ptr<OpenedFile>& entry = OpenedFiles()[key];
  if (std::shared_ptr<OpenedFile> held = entry.lock()) {
    ::close(fd);
    return held;
  }
  std::shared_ptr<OpenedFile> file(new OpenedFile(fd, key));
  entry = file;
  return file;
}

std::shared_ptr<OpenedFile> OpenedFile::OpenForReading(const std::string& path) {
  const int fd = tarvex::os::OpenUserFile(path);
  if (fd < 0) return nullptr;
  return Share(fd, false);
}

OpenedFile::~OpenedFile() {
  {
    std::lock_guard<std::mutex> lock(g_openedMutex);
    // A later open of the same file may have taken the entry already: that one stays.
    auto it = OpenedFiles().find(m_key);
    if (it != OpenedFiles().end() && it->second.expired()) OpenedFiles().erase(it);
  }
  ::close(m_fd);
}

}  // namespace virtual_memory
