#pragma once
// Positioned reads of a mapped sample store's file. Walking through a long recording by the
// store's own reading moves its mapped window every few pages; reading the file's bytes with
// pread into a reused buffer avoids the remapping. A reader keeps its own buffer, so each
// thread that reads uses its own reader; the file it reads (reopened when the store's file
// changes) is held by the descriptor that the stores of the file share.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/OpenedFile.h"
#include "foundation/VirtualMemoryManage.h"

// How a read treats bytes the system does not hold in memory: it waits for the disk, or it
// fails at once (a read of bytes that are only partly in memory fails too).
enum class StoreRead { Waiting, InMemoryOnly };

class StoreFileReader {
public:
  StoreFileReader() = default;
  ~StoreFileReader();
  StoreFileReader(const StoreFileReader&) = delete;
  StoreFileReader& operator=(const StoreFileReader&) = delete;
  StoreFileReader(StoreFileReader&& o) noexcept;
  StoreFileReader& operator=(StoreFileReader&& o) noexcept;

  // Reads length bytes at file offset `offset` of the store's file into dest. False when they
  // reach beyond the store's data or the file cannot be read.
  bool ReadBytes(const VirtualMemoryManage& store, std::int64_t offset, std::int64_t length,
                 unsigned char* dest);
  // The same for a file given by its path and the file offset behind its data, for a reader
  // that must not touch the store (a worker reading while the store is used elsewhere); read
  // as `how` says.
  bool ReadBytes(const std::string& path, std::int64_t dataEnd, std::int64_t offset,
                 std::int64_t length, unsigned char* dest, StoreRead how = StoreRead::Waiting);
  // The bytes this reader has read so far.
  std::int64_t BytesRead() const { return m_bytesRead; }

  // Records first..first+n-1 of the store's channel as they lie in its file, read into the
  // reader's buffer: record k starts k x (channels x record size) bytes in. Null when the
  // records lie outside the store, the store is not mapped, or the file cannot be read. The
  // bytes stay valid until the next read.
  const unsigned char* ReadRecords(const VirtualMemoryManage& store, std::int64_t first,
                                   std::int64_t n);

private:
  bool Open(const std::string& path);

  std::shared_ptr<virtual_memory::OpenedFile> m_file;
  std::string m_path;
  std::vector<unsigned char> m_buffer;
  std::int64_t m_bytesRead = 0;
};
