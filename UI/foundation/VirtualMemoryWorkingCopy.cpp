#include "foundation/VirtualMemoryManage.h"

// Working copies: a recording read as it is until its first change, which copies it into the
// private temporary folder; the channels of one recording share the copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "foundation/StringTable.h"
#include "foundation/VirtualMemoryParts.h"
#include "platform/sync/ModalWait.h"

using namespace virtual_memory;

// A working copy shared by the stores of one recording's channels: the recording's open file
// until the copy is made, then the copy. The copy is removed with the last store.
struct VirtualMemoryManage::WorkingCopy {
  std::mutex making;                          // held while the copy is made
  std::shared_ptr<OpenedFile> recordingFile;  // the recording, read-only
  std::int64_t length = 0;                    // bytes of the recording to copy
  std::string name;                           // the recording's file name (for the copy's name)
  std::string recording;                      // its path (for the copy's modification time)
  std::string path;                           // the copy, set once before `made`
  std::shared_ptr<OpenedFile> copyFile;       // the copy, open for writing, set once before `made`
  std::atomic<bool> made{false};
  ~WorkingCopy() {
    copyFile.reset();
    if (made.load()) ::unlink(path.c_str());
  }
};

namespace {

// For each recording, the working copy its latest CreateWorkingCopy set up (so that the second
// channel of a stereo recording shares the first channel's), while a store still uses it.
std::map<std::string, std::weak_ptr<VirtualMemoryManage::WorkingCopy>>& LatestWorkingCopies() {
  static std::map<std::string, std::weak_ptr<VirtualMemoryManage::WorkingCopy>> latest;
  return latest;
}

}  // namespace

int VirtualMemoryManage::CreateWorkingCopy(std::int64_t firstRecord, std::int64_t count,
                                           int recordSize, int tag,
                                           const VirtualMemoryManage& source) {
  if (&source == this) return kCopyMappingFailed;
  Release();
  if (!source.m_mapped || !source.m_file) return kCopyMappingFailed;
  auto working = std::make_shared<WorkingCopy>();
  // The recording is read through the descriptor its stores hold.
  working->recordingFile = source.m_file;
  // Only what the recording holds is copied: records behind its real end are absent.
  working->length = std::min(source.m_dataEnd, FileSize(source.Fd()));
  if (working->length <= 0) return kCopyMappingFailed;
  working->name = GetFileName(source.m_path);
  working->recording = source.m_sourcePath.empty() ? source.m_path : source.m_sourcePath;
  {
    std::lock_guard<std::mutex> lock(g_copiesMutex);
    LatestWorkingCopies()[source.m_path] = working;
  }
  return AttachWorkingCopy(working, firstRecord, count, recordSize, tag, source);
}

int VirtualMemoryManage::OpenWorkingCopy(std::int64_t firstRecord, std::int64_t count,
                                         int recordSize, int tag,
                                         const VirtualMemoryManage& source) {
  if (&source == this) return kCopyMappingFailed;
  Release();
  std::shared_ptr<WorkingCopy> working;
  {
    std::lock_guard<std::mutex> lock(g_copiesMutex);
    auto it = LatestWorkingCopies().find(source.m_path);
    if (it != LatestWorkingCopies().end()) working = it->second.lock();
  }
  if (!working) return kFileNotCreated;
  return AttachWorkingCopy(working, firstRecord, count, recordSize, tag, source);
}

int VirtualMemoryManage::AttachWorkingCopy(const std::shared_ptr<WorkingCopy>& working,
                                           std::int64_t firstRecord, std::int64_t count,
                                           int recordSize, int tag,
                                           const VirtualMemoryManage& source) {
  const bool made = working->made.load(std::memory_order_acquire);
  std::shared_ptr<OpenedFile> file = made ? working->copyFile : working->recordingFile;
  if (!file) return kFileNotCreated;
  const std::int64_t dataEnd = std::min(source.m_dataEnd, FileSize(file->Fd()));
  if (dataEnd <= 0) return kCopyMappingFailed;
  std::lock_guard<std::mutex> lock(m_lock);
  m_file = std::move(file);
  m_path = made ? working->path : source.m_path;
  m_sourcePath = working->recording;
  m_working = working;
  m_onWorkingCopy = made;
  m_writable = made;
  TakeRecordsOf(source, firstRecord, count, recordSize, tag, dataEnd);
  return kOk;
}

bool VirtualMemoryManage::IsReadingRecording() const {
  return m_working != nullptr && !m_working->made.load(std::memory_order_acquire);
}

const std::string& VirtualMemoryManage::GetPath() const {
  if (m_working != nullptr && m_working->made.load(std::memory_order_acquire)) return m_working->path;
  return m_path;
}

bool VirtualMemoryManage::EnsureWorkingCopy() {
  if (m_working == nullptr) return true;
  WorkingCopy& working = *m_working;
  if (!working.made.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> making(working.making);
    if (!working.made.load(std::memory_order_acquire)) {
      std::string path;
      const int fd = CreateUniqueTempFile(working.name, path);
      if (fd < 0) return false;
      const int recordingFd = working.recordingFile->Fd();
      const std::int64_t length = std::min(working.length, FileSize(recordingFd));
      bool copied = false;
      if (length > 0) {
        tarvex::sync::RunModalWait(LoadStr(kStrCopying), [&](tarvex::sync::ProgressSink& sink) {
          copied = CopyFileData(recordingFd, fd, length, sink);
        });
      }
      if (copied) CopyModificationTime(fd, working.recording, 0);
      // The stores that share the copy read and write it through this one descriptor.
      std::shared_ptr<OpenedFile> copyFile = copied ? OpenedFile::Share(fd, true) : nullptr;
      if (!copied) ::close(fd);
      if (!copyFile) {
        ::unlink(path.c_str());
        return false;
      }
      working.path = path;
      working.copyFile = std::move(copyFile);
      working.made.store(true, std::memory_order_release);
    }
  }
  std::lock_guard<std::mutex> lock(m_lock);
  return FollowWorkingCopyLocked();
}

bool VirtualMemoryManage::FollowWorkingCopyLocked() {
  if (m_working == nullptr || m_onWorkingCopy) return true;
  if (!m_working->made.load(std::memory_order_acquire)) return false;
  if (!m_working->copyFile) return false;
  UnmapWindowLocked();
  m_file = m_working->copyFile;
  m_path = m_working->path;
  m_writable = true;
  m_onWorkingCopy = true;
  return true;
}

bool VirtualMemoryManage::FileChanged() const {
  if (!m_mapped || !m_file) return false;
  if (m_readFailed.load()) return true;
  // The file read from now on: the working copy once it is made (another store of the
  // recording may have made it), else the store's own file.
  const bool copied = m_working != nullptr && m_working->made.load(std::memory_order_acquire);
  const int fd = copied && m_working->copyFile ? m_working->copyFile->Fd() : Fd();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;
  if (static_cast<std::int64_t>(st.st_size) < m_dataEnd) return true;
  // A recording read as it is (held read-only) is the recording as it was opened.
  const bool recording = !copied && !m_writable && m_openedSize >= 0;
  return recording && (static_cast<std::int64_t>(st.st_size) != m_openedSize || ModificationTime(st) != m_openedTime);
}
