// The file copying of temporary and working copies and of saving: checked, hole-preserving
// copies, and new files in the private temporary folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <vector>

#include "foundation/VirtualMemoryParts.h"
#include "platform/os/Paths.h"

namespace {

// Copies n bytes at offset off from srcFd to the same offset of dstFd: by copy_file_range
// while the kernel offers it for these files, otherwise by pread and pwrite. Every call is
// checked, so a full file system (ENOSPC, EFBIG) or a source that ends early is a failure,
// never a signal.
bool CopyRange(int srcFd, int dstFd, std::int64_t off, std::int64_t n, bool& kernelCopy,
               std::vector<unsigned char>& buffer) {
  while (n > 0 && kernelCopy) {
    loff_t in = off;
    loff_t out = off;
    const ssize_t done = ::copy_file_range(srcFd, &in, dstFd, &out, static_cast<size_t>(n), 0);
    if (done > 0) {
      off += done;
      n -= done;
      continue;
    }
    if (done == 0) return false;  // the source ends early
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
        errno != EBADF && errno != EPERM) {
      return false;
    }
    kernelCopy = false;
  }
  if (n > 0 && buffer.empty()) buffer.resize(1 << 20);
  while (n > 0) {
    const ssize_t got = ::pread(srcFd, buffer.data(),
                                static_cast<size_t>(std::min<std::int64_t>(n, buffer.size())),
                                static_cast<off_t>(off));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t put = 0; put < got;) {
      const ssize_t w = ::pwrite(dstFd, buffer.data() + put, static_cast<size_t>(got - put),
                                 static_cast<off_t>(off + put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      put += w;
    }
    off += got;
    n -= got;
  }
  return true;
}

}  // namespace

namespace virtual_memory {

// Size of the open file fd, -1 when it cannot be had.
std::int64_t FileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// Creates a new file in the temporary folder named after name; a number is put before the
// extension when the name is taken ("a.wav", "a~2.wav", "a~3.wav", ...). Returns the
// descriptor (-1 on failure) and sets path.
int CreateUniqueTempFile(const std::string& name, std::string& path) {
  std::filesystem::path folder;
  try {
    folder = tarvex::os::TempFolder();
  } catch (const std::exception&) {
    return -1;
  }
  std::string base = name.empty() ? std::string("copy") : name;
  std::string stem = base;
  std::string ext;
  std::string::size_type dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) {
    stem = base.substr(0, dot);
    ext = base.substr(dot);
  }
  for (int n = 1; n < 100000; ++n) {
    std::string candidate = n == 1 ? base : stem + "~" + std::to_string(n) + ext;
    std::filesystem::path p = folder / candidate;
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = p.string();
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Copies bytes 0..length-1 of srcFd into the empty file dstFd and gives dstFd that length.
// Holes of the source are left as holes, so sparse files stay sparse and are copied quickly.
// False when a write fails or the source is shorter than length; the destination then holds
// a part of the data.
bool CopyFileData(int srcFd, int dstFd, std::int64_t length, tarvex::sync::ProgressSink& sink) {
  constexpr std::int64_t kPiece = std::int64_t{1} << 20;
  tarvex::sync::PercentReporter progress(sink, length);
  std::vector<unsigned char> buffer;
  bool kernelCopy = true;
  for (std::int64_t off = 0; off < length;) {
    std::int64_t dataStart = off;
    std::int64_t dataEnd = length;
    const off_t data = ::lseek(srcFd, static_cast<off_t>(off), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only holes from here on
    if (data >= 0) {
      dataStart = std::min<std::int64_t>(data, length);
      const off_t hole = ::lseek(srcFd, data, SEEK_HOLE);
      if (hole > data) dataEnd = std::min<std::int64_t>(hole, length);
    }
    for (off = dataStart; off < dataEnd;) {
      const std::int64_t n = std::min(kPiece, dataEnd - off);
      if (!CopyRange(srcFd, dstFd, off, n, kernelCopy, buffer)) return false;
      off += n;
      progress.Update(off);
    }
    off = std::max(off, dataEnd);
  }
  if (FileSize(srcFd) < length) return false;  // shortened while it was copied
  if (::ftruncate(dstFd, static_cast<off_t>(length)) != 0) return false;
  progress.Update(length);
  return true;
}

// Gives fd the modification time of the file at sourcePath, or `fallback` seconds when that
// file cannot be examined.
void CopyModificationTime(int fd, const std::string& sourcePath, std::int64_t fallback) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  struct stat st {};
  if (!sourcePath.empty() && ::stat(sourcePath.c_str(), &st) == 0) {
    times[1] = st.st_mtim;
  } else if (fallback > 0) {
    times[1].tv_sec = static_cast<time_t>(fallback);
    times[1].tv_nsec = 0;
  } else {
    return;
  }
  (void)::futimens(fd, times);
}

}  // namespace virtual_memory
