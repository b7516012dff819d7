#pragma once
// What the pieces of the paged sample store (VirtualMemoryManage*.cpp) share among themselves:
// the memory blocks of memory mode, the file copying of temporary and working copies and of
// saving, and the table of temporary copies in use (mapped copies go through GuardedCopy.h).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "foundation/GuardedCopy.h"
#include "foundation/OpenedFile.h"
#include "platform/sync/ModalWait.h"

namespace virtual_memory {

constexpr unsigned kStrCopying = 4107;   // "数据复制中"
constexpr unsigned kStrSavingWav = 4126; // "wav数据保存中"
constexpr unsigned kStrUpdating = 4133;  // "数据更新中..."

// ---- memory blocks (VirtualMemoryBlocks.cpp) ----
// A zeroed block of bytes (at least one byte); null when the memory cannot be had. A large
// block maps a memory file of its own, `file` (else -1), which FreeBlock closes.
unsigned char* NewBlock(std::size_t bytes, int& file);
void FreeBlock(unsigned char* block, std::size_t bytes, int file);

// ---- file copies (VirtualMemoryFileCopy.cpp) ----
// Size of the open file fd, -1 when it cannot be had.
std::int64_t FileSize(int fd);
// The modification time of a file examined, in ns since the epoch.
inline std::int64_t ModificationTime(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
// Creates a new file in the temporary folder named after name; a number is put before the
// extension when the name is taken ("a.wav", "a~2.wav", "a~3.wav", ...). Returns the
// descriptor (-1 on failure) and sets path.
int CreateUniqueTempFile(const std::string& name, std::string& path);
// Copies bytes 0..length-1 of srcFd into the empty file dstFd and gives dstFd that length.
// Holes of the source are left as holes, so sparse files stay sparse and are copied quickly.
// False when a write fails or the source is shorter than length; the destination then holds
// a part of the data.
bool CopyFileData(int srcFd, int dstFd, std::int64_t length, tarvex::sync::ProgressSink& sink);
// Gives fd the modification time of the file at sourcePath, or `fallback` seconds when that
// file cannot be examined.
void CopyModificationTime(int fd, const std::string& sourcePath, std::int64_t fallback);

// ---- temporary copies in use (VirtualMemoryTempCopies.cpp) ----
// Held while the tables of temporary and working copies are used.
extern std::mutex g_copiesMutex;
// Drops one user of the copy at path; the last one removes the file.
void LetGoOfTempCopy(const std::string& path);

}  // namespace virtual_memory
