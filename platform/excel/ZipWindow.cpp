// The entries of a workbook's zip package, read through a window of its file.
#include <algorithm>
#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/excel/Package.h"

namespace tarvex::excel {

namespace {

// A zip package read from a file descriptor that is already open, through a window of the
// file held in memory: minizip reads its headers a few bytes at a time, and a seek to a place
// inside the window costs no system call. The window is given to minizip as its "file name".
struct ReadWindow {
  static constexpr std::size_t kBytes = 1 << 16;
  int fd = -1;
  std::uint64_t size = 0;     // the file's size
  std::uint64_t at = 0;       // where the next read begins
  std::uint64_t start = 0;    // the file offset of buf[0]
  std::size_t held = 0;       // bytes of buf that hold the file
  bool failed = false;
  std::unique_ptr<char[]> buf{new char[kBytes]};

  unsigned long Read(char* to, unsigned long count) {
    unsigned long done = 0;
    while (done < count && at < size) {
      if (at < start || at >= start + held) {
        // A large read goes straight into the caller's buffer.
        if (count - done >= kBytes) {
          const ssize_t n = ::pread(fd, to + done, count - done, static_cast<off_t>(at));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            failed = n < 0;
            break;
          }
          done += static_cast<unsigned long>(n);
          at += static_cast<std::uint64_t>(n);
          continue;
        }
        const ssize_t n = ::pread(fd, buf.get(), kBytes, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          failed = n < 0;
          break;
        }
        start = at;
        held = static_cast<std::size_t>(n);
      }
      const std::size_t offset = static_cast<std::size_t>(at - start);
      const std::size_t n = std::min<std::size_t>(held - offset, count - done);
      std::memcpy(to + done, buf.get() + offset, n);
      done += n;
      at += n;
    }
    return done;
  }
};
voidpf OpenWindow(voidpf, const void* window, int) { return const_cast<void*>(window); }
uLong ReadFromWindow(voidpf, voidpf stream, void* buf, uLong size) {
  return static_cast<ReadWindow*>(stream)->Read(static_cast<char*>(buf), size);
}
uLong WriteToWindow(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T TellWindow(voidpf, voidpf stream) { return static_cast<ReadWindow*>(stream)->at; }
long SeekWindow(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  ReadWindow& w = *static_cast<ReadWindow*>(stream);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = w.at; break;
    case ZLIB_FILEFUNC_SEEK_END: base = w.size; break;
    default: return -1;
  }
  // As fseek: a place past the end may be chosen (reads there give nothing).
  if (offset > UINT64_MAX - base) return -1;
  w.at = base + offset;
  return 0;
}
int CloseWindow(voidpf, voidpf) { return 0; }  // the window belongs to its reader
int WindowError(voidpf, voidpf stream) { return static_cast<ReadWindow*>(stream)->failed ? 1 : 0; }
zlib_filefunc64_def WindowFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenWindow;
  functions.zread_file = ReadFromWindow;
  functions.zwrite_file = WriteToWindow;
  functions.ztell64_file = TellWindow;
  functions.zseek64_file = SeekWindow;
  functions.zclose_file = CloseWindow;
  functions.zerror_file = WindowError;
  functions.opaque = nullptr;
  return functions;
}

}  // namespace

std::shared_ptr<const PackedFile> PackedFile::Hold(int fd) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return nullptr;
  struct stat st {};
  if (::fstat(own, &st) != 0) {
    ::close(own);
    return nullptr;
  }
  return std::shared_ptr<const PackedFile>(new PackedFile(own, st));
}

PackedFile::~PackedFile() { ::close(m_fd); }

bool PackedFile::Unchanged() const {
  struct stat st {};
  return ::fstat(m_fd, &st) == 0 && st.st_size == m_size && st.st_mtim.tv_sec == m_changed.tv_sec &&
         st.st_mtim.tv_nsec == m_changed.tv_nsec;
}

bool PackedFile::ReadAt(char* to, std::size_t size, std::uint64_t offset) const {
  if (!Unchanged()) return false;
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pread(m_fd, to + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the entries of a zip package, compressed as they are (names listed in only, when
// given, are the only ones kept). The entries' bytes lie apart within the file: entries whose
// compressed bytes add up to more than the file holds name the same bytes twice (damage). All
// that is kept is charged to meter; entries that declare more XML than its budget together are
// over budget.
bool Workbook::Package::Load(int fd, const std::set<std::string>* only, ReadMeter& meter) {
  ReadWindow window;
  window.fd = fd;
  const std::shared_ptr<const PackedFile> file = PackedFile::Hold(fd);
  struct stat st {};
  if (!file || ::fstat(fd, &st) != 0) return false;
  window.size = static_cast<std::uint64_t>(st.st_size);
  zlib_filefunc64_def functions = WindowFunctions();
  unzFile zip = unzOpen2_64(&window, &functions);
  if (!zip) return false;
  struct Closer {
    unzFile z;
    ~Closer() { unzClose(z); }
  } closer{zip};
  unsigned long long total = 0, packed = 0;
  for (int rc = unzGoToFirstFile(zip); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zip)) {
    if (rc != UNZ_OK || meter.AskCancel()) return false;
    unz_file_info64 info;
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    if (only && !only->count(name)) continue;
    if ((total += info.uncompressed_size) > meter.Budget().xmlBytes) {
      meter.SetOverBudget();
      return false;
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return false;
    // The parts' compressed bytes lie within the file, each apart from the others: a larger
    // claim is damage, refused before room for it is made.
    if (info.compressed_size > window.size || (packed += info.compressed_size) > window.size)
      return false;
    if (!meter.Room(parts) ||
        !meter.Hold(ReadMeter::StringBytes(std::strlen(name)) + info.compressed_size))
      return false;
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return false;
    Part part;
    part.name = name;
    part.raw = true;
    part.method = method;
    part.crc = info.crc;
    part.size = info.uncompressed_size;
    // The entry's bytes are left where they lie in the file, read from there as the part is.
    const ZPOS64_T data = unzGetCurrentFileZStreamPos64(zip);
    const bool got = data != 0 && data <= window.size && info.compressed_size <= window.size - data;
    part.file = file;
    part.offset = data;
    part.packed = info.compressed_size;
    if (unzCloseCurrentFile(zip) != UNZ_OK || !got) return false;
    parts.push_back(std::move(part));
  }
  return true;
}

}  // namespace tarvex::excel
