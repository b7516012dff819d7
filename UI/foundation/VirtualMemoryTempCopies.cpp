#include "foundation/VirtualMemoryManage.h"

// Temporary copies: writable copies of a mapped file in the private temporary folder, shared by
// the channels of one recording and removed with the last store that maps them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "foundation/StringTable.h"
#include "foundation/VirtualMemoryParts.h"
#include "platform/sync/ModalWait.h"

namespace {

// The temporary copies that live stores map: for each copy file the recording it was made
// from and the number of stores that use it, and for each recording its latest copy (so that
// the second channel of a stereo recording finds the first channel's copy). A copy is removed
// when its last store lets it go, so the table holds only copies in use.
struct TempCopyEntry {
  std::string sourceKey;
  int users = 0;
};
std::map<std::string, TempCopyEntry>& TempCopies() {
  static std::map<std::string, TempCopyEntry> copies;
  return copies;
}
std::map<std::string, std::string>& LatestCopies() {
  static std::map<std::string, std::string> latest;
  return latest;
}

}  // namespace

namespace virtual_memory {

std::mutex g_copiesMutex;

// Drops one user of the copy at path; the last one removes the file.
void LetGoOfTempCopy(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_copiesMutex);
  auto it = TempCopies().find(path);
  if (it == TempCopies().end() || --it->second.users > 0) return;
  auto latest = LatestCopies().find(it->second.sourceKey);
  if (latest != LatestCopies().end() && latest->second == path) LatestCopies().erase(latest);
  TempCopies().erase(it);
  ::unlink(path.c_str());
}

}  // namespace virtual_memory

using namespace virtual_memory;

int VirtualMemoryManage::CreateTempCopy(std::int64_t firstRecord, std::int64_t count,
                                        int recordSize, int tag,
                                        const VirtualMemoryManage& source) {
  return OpenCopy(firstRecord, count, recordSize, tag, source, true);
}

int VirtualMemoryManage::OpenTempFile(std::int64_t firstRecord, std::int64_t count,
                                      int recordSize, int tag,
                                      const VirtualMemoryManage& source) {
  return OpenCopy(firstRecord, count, recordSize, tag, source, false);
}

int VirtualMemoryManage::OpenCopy(std::int64_t firstRecord, std::int64_t count, int recordSize,
                                  int tag, const VirtualMemoryManage& source, bool copy) {
  if (&source == this) return kCopyMappingFailed;
  Release();
  const std::string sourceKey = source.m_path;
  const std::string recording = source.m_sourcePath.empty() ? source.m_path : source.m_sourcePath;
  std::string path;
  int fd = -1;
  std::int64_t dataEnd = 0;
  if (copy) {
    fd = CreateUniqueTempFile(GetFileName(sourceKey), path);
    if (fd < 0) return kFileNotCreated;
    // Only what the recording still holds is copied: records behind its real end are absent.
    dataEnd = source.m_file ? std::min(source.m_dataEnd, FileSize(source.Fd())) : 0;
    bool copied = false;
    if (source.m_mapped && dataEnd > 0) {
      const int srcFd = source.Fd();
      tarvex::sync::RunModalWait(LoadStr(kStrCopying), [&](tarvex::sync::ProgressSink& sink) {
        copied = CopyFileData(srcFd, fd, dataEnd, sink);
      });
    }
    if (!copied) {
      ::close(fd);
      ::unlink(path.c_str());
      return kCopyMappingFailed;
    }
    CopyModificationTime(fd, recording, 0);
    std::lock_guard<std::mutex> lock(g_copiesMutex);
    TempCopies()[path] = TempCopyEntry{sourceKey, 1};
    LatestCopies()[sourceKey] = path;
  } else {
    {
      std::lock_guard<std::mutex> lock(g_copiesMutex);
      auto it = LatestCopies().find(sourceKey);
      if (it == LatestCopies().end()) return kFileNotCreated;
      path = it->second;
      ++TempCopies()[path].users;
    }
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      LetGoOfTempCopy(path);
      return kFileNotCreated;
    }
    // The copy is never extended here: the data ends where the copy or the source's data does.
    if (source.m_mapped && source.m_file) dataEnd = std::min(source.m_dataEnd, FileSize(fd));
    if (dataEnd <= 0) {
      ::close(fd);
      LetGoOfTempCopy(path);
      return kCopyMappingFailed;
    }
  }

  // The stores of one copy hold it by one descriptor.
  std::shared_ptr<OpenedFile> file = OpenedFile::Share(fd, true);
  if (!file) {
    LetGoOfTempCopy(path);
    return kFileNotCreated;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  m_file = std::move(file);
  m_path = path;
  m_sourcePath = recording;
  m_tempCopy = true;
  m_writable = true;
  TakeRecordsOf(source, firstRecord, count, recordSize, tag, dataEnd);
  return kOk;
}

// The records [firstRecord, firstRecord + count) of source's channel, as a copy of them holds
