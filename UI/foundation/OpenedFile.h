#pragma once
// The files that sample stores map, each held open once: every store that maps a file (the
// channels of a recording, the working copy that reads it until it is made, the stores of a
// temporary copy) and every reader of the store's file share one descriptor, closed when the
// last of them lets go. A recording open in the program holds one descriptor on its file.
#include <sys/types.h>

#include <memory>
#include <string>

namespace virtual_memory {

class OpenedFile {
 public:
  // Takes fd, just opened on a file (for writing too when writable). When the same file (its
  // device and inode) is already held open in the same way, fd is closed and that one is
  // shared; null, with fd closed, when fd cannot be examined.
  static std::shared_ptr<OpenedFile> Share(int fd, bool writable);
  // The file at path for reading, opened as a user's file is opened (tarvex::os::OpenUserFile);
  // a descriptor held already on that file, for reading or for writing, is shared. Null, with
  // errno set, when the file does not open.
  static std::shared_ptr<OpenedFile> OpenForReading(const std::string& path);
  ~OpenedFile();
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  int Fd() const { return m_fd; }

  struct Key {
    dev_t device;
    ino_t inode;
    bool writable;
    auto operator<=>(const Key&) const = default;
  };

 private:
  OpenedFile(int fd, const Key& key) : m_fd(fd), m_key(key) {}
  int m_fd;
  Key m_key;
};

}  // namespace virtual_memory
