/*
 * Reads sample bytes by absolute file offset, through one open file that is kept between calls.
 * ReadRecords turns record numbers into a byte range and owns the buffer, and both it and the
 * store form of ReadBytes end in the path form, which checks the range and does the reading. The
 * byte counter also includes the part of a read that later fails.
 */
#include "curveview/StoreFileReader.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

StoreFileReader::~StoreFileReader() = default;

StoreFileReader::StoreFileReader(StoreFileReader&& o) noexcept
    : m_file(std::move(o.m_file)),
      m_path(std::move(o.m_path)),
      m_buffer(std::move(o.m_buffer)),
      m_bytesRead(o.m_bytesRead) {}

StoreFileReader& StoreFileReader::operator=(StoreFileReader&& o) noexcept {
  if (this != &o) {
    m_file = std::move(o.m_file);
    m_path = std::move(o.m_path);
    m_buffer = std::move(o.m_buffer);
    m_bytesRead = o.m_bytesRead;
  }
  return *this;
}

bool StoreFileReader::Open(const std::string& path) {
  // The path alone is not enough: after a failed open m_path already names the new file while
  // m_file is null, and the next call must try again.
  if (m_file && m_path == path) return true;
  m_path = path;
  m_file = virtual_memory::OpenedFile::OpenForReading(m_path);
  return m_file != nullptr;
}

bool StoreFileReader::ReadBytes(const VirtualMemoryManage& store, std::int64_t offset,
                                std::int64_t length, unsigned char* dest) {
  return ReadBytes(store.GetPath(), store.GetDataEnd(), offset, length, dest);
}

bool StoreFileReader::ReadBytes(const std::string& path, std::int64_t dataEnd, std::int64_t offset,
                                std::int64_t length, unsigned char* dest, StoreRead how) {
  if (offset < 0 || length < 0 || offset + length > dataEnd) return false;
  if (!Open(path)) return false;
  if (how == StoreRead::InMemoryOnly) {
    // One read that takes only what the page cache holds: a read that would wait for the disk
    // fails (EAGAIN), one that finds only the first of its pages there comes back short.
    iovec span{dest, static_cast<size_t>(length)};
    ssize_t n = 0;
    do {
      n = ::preadv2(m_file->Fd(), &span, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) m_bytesRead += n;
    // A short read is a failure here, though dest may already hold its first bytes.
    return n == length;
  }
  // pread may deliver less than asked, so the loop moves on by what came; 0 means the file ended
  // early.
  while (length > 0) {
    const ssize_t n = ::pread(m_file->Fd(), dest, static_cast<size_t>(length), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    m_bytesRead += n;
    dest += n;
    offset += n;
    length -= n;
  }
  return true;
}

const unsigned char* StoreFileReader::ReadRecords(const VirtualMemoryManage& store,
                                                  std::int64_t first, std::int64_t n) {
  const int size = store.GetRecordSize();
  if (!store.IsMapped() || size <= 0 || first < 0 || n <= 0 || first + n > store.GetCount())
    return nullptr;
  const std::int64_t frame = std::int64_t(store.GetChannels()) * size;
  // The last record needs only its own bytes, not a whole frame. With 2 channels of 4 bytes and n
  // = 3 this is 2 x 8 + 4 = 20; 24 would run past the data's end for channel 2 at the last frame.
  const std::int64_t length = (n - 1) * frame + size;
  const std::int64_t offset =
      store.GetHeaderOffset() + (store.GetChannel() - 1) * std::int64_t(size) + first * frame;
  // The buffer only grows, so it can be longer than the records just read.
  if (static_cast<std::int64_t>(m_buffer.size()) < length) m_buffer.resize(static_cast<std::size_t>(length));
  if (!ReadBytes(store, offset, length, m_buffer.data())) return nullptr;
  return m_buffer.data();
}
