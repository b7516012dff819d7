#include "foundation/VirtualMemoryManage.h"

// Saving a mapped store's data to a file, with the sizes of a RIFF WAVE header set to match.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "foundation/StringTable.h"
#include "foundation/VirtualMemoryParts.h"
#include "platform/os/FileReplace.h"
#include "platform/sync/ModalWait.h"
#include "platform/text/TextCodec.h"

using namespace virtual_memory;

namespace {

std::uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteLe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

bool SameId(const unsigned char* p, const char* id) {
  return tarvex::text::EqualsNoCase(std::string_view(reinterpret_cast<const char*>(p), 4), id);
}

// Sets the RIFF size and the data chunk size of the RIFF WAVE file fd of fileLength bytes to
// what the file holds. removed is the number of bytes taken out of the data chunk. Files that
// are no RIFF WAVE, or have no data chunk, are left as they are.
void FixWavHeader(int fd, std::int64_t fileLength, std::int64_t removed) {
  unsigned char head[12];
  if (fileLength < 12 || ::pread(fd, head, 12, 0) != 12) return;
  if (!SameId(head, "RIFF") || !SameId(head + 8, "WAVE")) return;
  std::int64_t pos = 12;
  for (int chunks = 0; chunks < 64 && pos + 8 <= fileLength; ++chunks) {
    unsigned char ch[8];
    if (::pread(fd, ch, 8, static_cast<off_t>(pos)) != 8) return;
    std::int64_t size = ReadLe32(ch + 4);
    if (SameId(ch, "DATA")) {
      std::int64_t dataSize = std::max<std::int64_t>(0, size - removed);
      dataSize = std::min(dataSize, fileLength - (pos + 8));
      dataSize = std::min<std::int64_t>(dataSize, 0xFFFFFFFFLL);
      WriteLe32(ch + 4, static_cast<std::uint32_t>(dataSize));
      if (::pwrite(fd, ch + 4, 4, static_cast<off_t>(pos + 4)) != 4) return;
      unsigned char riff[4];
      WriteLe32(riff, static_cast<std::uint32_t>(std::min<std::int64_t>(fileLength - 8, 0xFFFFFFFFLL)));
      if (::pwrite(fd, riff, 4, 4) != 4) return;  // the RIFF size is the reader's hint only
      return;
    }
    pos += 8 + size;
  }
}

}  // namespace

int VirtualMemoryManage::SaveToFile(const std::string& givenPath, std::int64_t time, int* cause,
                                    const std::function<bool(int fd)>& finish) {
  auto failed = [cause](int result, int error) {
    if (cause) *cause = error != 0 ? error : EIO;
    return result;
  };
  if (!m_mapped || !m_file) return failed(kCopyMappingFailed, EBADF);
  // The data is written into a new file beside the target and renamed into place once it is
  // complete, never into the target itself: the target may be the file this store (or another
  // store) maps, whose pages would vanish under the mapping, and whatever fails (no room for a
  // new file beside it, a full file system) leaves an existing file as it was. A link is
  // followed and a replaced file keeps its permissions, as for every file the program saves.
  tarvex::os::FileReplacement out;
  if (!out.Open(givenPath)) return failed(kFileNotCreated, errno);
  const int fd = out.Fd();

  std::int64_t length = 0;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_working != nullptr && !m_onWorkingCopy) FollowWorkingCopyLocked();
    length = RealDataEndLocked();
  }
  bool copied = true;
  int copyError = 0;
  const int srcFd = Fd();
  tarvex::sync::RunModalWait(LoadStr(kStrSavingWav), [&](tarvex::sync::ProgressSink& sink) {
    errno = 0;
    copied = CopyFileData(srcFd, fd, length, sink);
    if (!copied) copyError = errno;
    if (copied) FixWavHeader(fd, length, m_removedBytes);
  });
  if (!copied) return failed(kCopyMappingFailed, copyError);
  // Through the new file itself, before it has a name another can put a link at.
  errno = 0;
  if (finish && !finish(fd)) return failed(kCopyMappingFailed, errno);
  CopyModificationTime(fd, m_sourcePath, time);
  if (!out.Commit()) {
    const int error = errno;
    return failed(error == ENOSPC || error == EIO || error == EDQUOT ? kCopyMappingFailed : kFileNotCreated, error);
  }
  return kOk;
}
