#pragma once
// The paged store of one channel's samples: an array of fixed-size records held either in one
// block of memory (memory mode) or in a file mapped through a small movable window (mapped
// mode). In a mapped file the records of several channels may interleave, as the samples of a
// WAV file do; a store addresses the records of its own channel.
//
// Sizes, counts and file offsets are 64-bit. Long copies and range removals run by the
// modal-wait pattern (platform/sync/ModalWait.h) with a progress display. Every use of the
// window holds the store's lock, so the store may be read from the UI thread, a worker and the
// playback thread at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace virtual_memory {
class OpenedFile;
}

class VirtualMemoryManage {
public:
  // Results of the mapped-mode set-up operations.
  enum : int {
    kOk = 0,
    kFileNotOpened = 1,        // OpenFile: the file cannot be opened for reading
    kFileNotCreated = 2,       // copies: the file cannot be opened or created
    kMappingNotCreated = 3,    // OpenFile: the file cannot be mapped
    kCopyMappingFailed = 4,    // copies: the file cannot be sized, mapped or copied
  };

  // Memory copies above this many bytes run on a worker with a progress display.
  static constexpr std::int64_t kDirectCopyLimit = 6999999;

  VirtualMemoryManage();
  virtual ~VirtualMemoryManage();
  VirtualMemoryManage(const VirtualMemoryManage&) = delete;
  VirtualMemoryManage& operator=(const VirtualMemoryManage&) = delete;
  // Moving hands the memory block or the mapped file over; the source is left empty. Not to
  // be done while another thread uses either store.
  VirtualMemoryManage(VirtualMemoryManage&& other) noexcept;
  VirtualMemoryManage& operator=(VirtualMemoryManage&& other) noexcept;

  // Memory mode: a zeroed block of count records of recordSize bytes; tag is kept with the
  // store (the channel's sample rate). False when the memory cannot be had.
  bool Allocate(std::int64_t count, int recordSize, int tag);
  // Memory mode: raises the count to count records, the new ones zeroed; the block grows by at
  // least half its size at a time, and to room for capacity records when that is more (a
  // reader that knows how far its records may go grows once). The pages of the new
  // records take memory only once one is written there. False, and no change, for a mapped store or
  // when the memory cannot be had; a count at or below the present one changes nothing.
  bool Grow(std::int64_t count, std::int64_t capacity = 0);

  // Mapped mode over an existing file, read-only. Record i of channel `channel` (from 1) lies
  // at file offset (channel - 1 + i * channels) * recordSize + headerOffset. Returns kOk,
  // kFileNotOpened or kMappingNotCreated (also for an empty file).
  int OpenFile(std::int64_t count, int recordSize, int tag, const std::string& path,
               std::int64_t headerOffset, int channels = 1, int channel = 1);

  // Mapped mode over a new writable copy of source's whole file in the private temporary
  // folder, named after the source file (with a number added when that name is taken, so
  // recordings of the same name never share a copy). The copy is made by the modal-wait
  // pattern with the caption "数据复制中", with checked writes: when the file system has no
  // room, the partial copy is removed and kCopyMappingFailed returned. Only the data that the
  // source file still holds is copied (another program may have shortened it). Record 0 of the
  // copy is record firstRecord of the source. The copy keeps the source file's modification
  // time. The copy is removed when the last store that maps it is released. Returns kOk,
  // kFileNotCreated or kCopyMappingFailed.
  int CreateTempCopy(std::int64_t firstRecord, std::int64_t count, int recordSize, int tag,
                     const VirtualMemoryManage& source);

  // As CreateTempCopy, but maps the copy that the last CreateTempCopy from a store of the same
  // file made, without copying (the second channel of a stereo recording shares the first
  // channel's copy). kFileNotCreated when there is no such copy.
  int OpenTempFile(std::int64_t firstRecord, std::int64_t count, int recordSize, int tag,
                   const VirtualMemoryManage& source);

  // Mapped mode over a working copy of source's whole file that is made only when it is first
  // changed: until then the store reads the recording itself through a read-only descriptor of
  // its own (so it shows at once, and a renamed or replaced recording keeps being read as it
  // was opened), and GetPath is the recording's path. The first WriteRecord or RemoveRange that
  // changes data makes the copy, by the modal-wait pattern with the caption "数据复制中" and
  // checked writes, in the private temporary folder under the recording's name, with the
  // recording's modification time; from then on the store, and every store that shares the
  // working copy, reads and writes the copy (GetPath names it). The recording is never written.
  // When the copy cannot be made the change fails (false) and nothing is written. Record 0 is
  // record firstRecord of the source, as for CreateTempCopy. The copy is removed when the last
  // store that shares it is released. Returns kOk, kFileNotCreated or kCopyMappingFailed.
  int CreateWorkingCopy(std::int64_t firstRecord, std::int64_t count, int recordSize, int tag,
                        const VirtualMemoryManage& source);
  // As CreateWorkingCopy, but shares the working copy that the last CreateWorkingCopy from a
  // store of the same file set up (the second channel of a stereo recording), whether or not
  // it has been made yet. kFileNotCreated when there is no such working copy in use.
  int OpenWorkingCopy(std::int64_t firstRecord, std::int64_t count, int recordSize, int tag,
                      const VirtualMemoryManage& source);
  // True while this store reads a recording whose working copy has not been made yet.
  bool IsReadingRecording() const;

  // Copies record index into dest. False when index is outside 0..count-1 or the record lies
  // outside the data or behind the file's real end (another program may shorten a mapped
  // recording); dest is then unchanged.
  bool ReadRecord(std::int64_t index, void* dest);
  // Writes record index from src. False as ReadRecord, for a store opened read-only, and when
  // the file system has no room for the record's page.
  bool WriteRecord(std::int64_t index, const void* src);

  // Mapped mode: copies up to length bytes of the data from position (bytes after the header)
  // into dest, cut at the end of the data, and advances position by the bytes copied. False,
  // with nothing copied, when length is 0 or no byte is left at position.
  bool ReadBytes(void* dest, std::int64_t length, std::int64_t& position);

  // Copies records start..start+length-1 of this store's channel into dest, one after the
  // other. False when the range is not inside 0..count or a record cannot be read.
  bool ReadBlock(std::int64_t start, std::int64_t length, void* dest);

  // Mapped mode: the file the store reads no longer holds the data it was opened with. Another
  // program changed it: it is shorter than the store's data, or a read of the data found its
  // page gone, or (a recording read as it is, not a copy of the program's own) its size or
  // modification time is no longer what they were when the store opened it. A working copy,
  // once made, is the file read: a change to the recording after that is none of the store's.
  // False in memory mode.
  bool FileChanged() const;

  // Memory mode: count records of recordSize bytes of source (a store in memory mode) with
  // tag: source's records up to its count, zero behind them. Where source's block allows, the
  // records are not copied: this store maps source's pages privately, so the records are held
  // once, and a page is copied only when one of the two stores changes it; a change to either
  // store never reaches the other. Otherwise the records are copied as by CopyRecords. False
  // when source is mapped or the memory cannot be had.
  bool ShareRecordsOf(VirtualMemoryManage& source, std::int64_t count, int tag);

  // Memory mode: copies number records from source into records first.. of the block; above
  // kDirectCopyLimit bytes in steps of 10,000 bytes on a worker with the caption "数据复制中".
  // False when first + number exceeds the count or the store is not in memory mode.
  bool CopyRecords(const void* source, std::int64_t first, std::int64_t number);

  // Mapped mode: keeps records 0..n-1 by moving the end of the data. False when n is outside
  // 0..count-1 or the new end lies behind the current one. The second channel of a stereo
  // store changes nothing (true); the caller lowers the count itself.
  bool DeleteTail(std::int64_t n);

  // Mapped mode: removes records first..last (both included) by moving the data behind them
  // forward, on a worker with the caption "数据更新中...". Nothing happens (true) for a
  // negative first, a last at or behind the count, first > last, or the second channel of a
  // stereo store; false for a store opened read-only. The caller lowers the count itself.
  bool RemoveRange(std::int64_t first, std::int64_t last);

  // Writes the whole mapped data (file offset 0 to the end of the data, or to the file's real
  // end when that is nearer) to path, on a worker with the caption "wav数据保存中". When the
  // data is a RIFF WAVE file, the RIFF size and the data chunk size of the written file are
  // set to match the data written. The file gets the modification time of the recording the
  // store was made from; `time` (seconds since the epoch) is used when that file is gone.
  // The data goes into a new file beside path that replaces path when it is complete: a file
  // already at path is never truncated and survives every failure. kFileNotCreated when no
  // file can be created beside path (or path is no regular file), kCopyMappingFailed when the
  // data cannot be written (a full file system); the partial file is removed. kOk otherwise.
  // On failure *cause (when given) is the system's error number of the step that failed.
  // finish (when given) is the last step on the new file's descriptor before it is put in
  // place; false from it (with errno set) fails the save as a failed write does.
  int SaveToFile(const std::string& path, std::int64_t time, int* cause = nullptr,
                 const std::function<bool(int fd)>& finish = {});

  // Frees the block or closes the mapping; count and allocated count become 0. A temporary
  // copy that no other store maps is removed.
  void Release();

  // The part of path after its last '/' or '\'.
  static std::string GetFileName(const std::string& path);
  // The window size: the mapping granularity, a multiple of the page size.
  static std::int64_t WindowSize();

  std::int64_t GetCount() const { return m_count; }
  // The owner may lower the count after DeleteTail or RemoveRange. The count stays within the
  // records the store was set up with: false, and no change, for one outside 0..allocated.
  bool SetCount(std::int64_t count);
  std::int64_t GetAllocatedCount() const { return m_allocCount; }
  int GetRecordSize() const { return m_recordSize; }
  int GetTag() const { return m_tag; }
  void SetTag(int tag) { m_tag = tag; }
  bool IsMapped() const { return m_mapped != 0; }
  // Writable: a writable mapping, or a working copy (made at the first write).
  bool IsWritable() const { return m_writable || m_working != nullptr; }
  // The memory block of memory mode (null otherwise). The block may be changed through the
  // pointer of the non-const GetBlock until ShareRecordsOf shares it; to change it after that,
  // GetBlock is called again (it tells the store that its block may change).
  const unsigned char* GetBlock() const { return m_block; }
  unsigned char* GetBlock() {
    m_blockChanged = true;
    return m_block;
  }
  std::int64_t GetHeaderOffset() const { return m_headerOffset; }
  std::int64_t GetDataEnd() const { return m_dataEnd; }
  int GetChannels() const { return m_channels; }
  int GetChannel() const { return m_channel; }
  // The mapped file (a working copy's file once it is made, the recording before), and the
  // recording it was copied from (the file itself when not a copy).
  const std::string& GetPath() const;
  const std::string& GetSourcePath() const { return m_sourcePath; }

  // The state that the stores of one working copy share (defined with the working copies).
  struct WorkingCopy;

private:
  int AttachWorkingCopy(const std::shared_ptr<WorkingCopy>& working, std::int64_t firstRecord,
                        std::int64_t count, int recordSize, int tag,
                        const VirtualMemoryManage& source);
  // Makes the working copy when it is not made yet and moves this store onto it; false when
  // the copy cannot be made. True for a store without a working copy. Lock not held.
  bool EnsureWorkingCopy();
  // Moves the store onto its working copy once that is made (another store may have made
  // it); false while it reads the recording. Lock held.
  bool FollowWorkingCopyLocked();
  int OpenCopy(std::int64_t firstRecord, std::int64_t count, int recordSize, int tag,
               const VirtualMemoryManage& source, bool copy);
  std::int64_t RecordOffset(std::int64_t index) const;
  std::int64_t FrameSize() const;
  // The mapped file's descriptor (-1 when none), shared with every store that maps the file.
  int Fd() const;
  // Map the window that holds file offset x; false when it cannot be mapped. Lock held.
  bool MapWindowLocked(std::int64_t x);
  void UnmapWindowLocked();
  void TakeRecordsOf(const VirtualMemoryManage& source, std::int64_t firstRecord, std::int64_t count,
                     int recordSize, int tag, std::int64_t dataEnd);
  // Reserves file space for the current window before it is written; false when there is no
  // room. Lock held.
  bool ReserveWindowLocked();
  // The end of the data cut at the file's real size. Lock held.
  std::int64_t RealDataEndLocked() const;
  // Copy between the data and memory across windows; false when a window cannot be mapped
  // or the range leaves the data. Lock held.
  bool CopyOutLocked(std::int64_t offset, void* dest, std::int64_t length);
  bool CopyInLocked(std::int64_t offset, const void* src, std::int64_t length);
  void MoveFrom(VirtualMemoryManage& other) noexcept;
  // Makes the block's file hold what the block holds and maps the block privately, so that
  // another store can map the file's pages; false for a block without a file or when that
  // fails. Lock held.
  bool KeepBlockToItselfLocked();
  // Takes a new block of count records in memory mode as the store's own. Lock held.
  void TakeBlockLocked(unsigned char* block, std::size_t bytes, int file, bool privateMapping,
                       std::int64_t count, int recordSize, int tag);

  unsigned char* m_block = nullptr;
  std::int64_t m_count = 0;
  std::int64_t m_allocCount = 0;
  // Memory mode: the records from here on have never been inside the count (still zero).
  std::int64_t m_usedCount = 0;
  std::size_t m_blockBytes = 0;  // the bytes of m_block (how it is given back)
  // A large block maps a memory file of its own (else -1): shared, its changes go to the file,
  // or private, they stay with the block. A private block may differ from its file once it
  // has been changed (m_blockChanged).
  int m_blockFile = -1;
  bool m_blockPrivate = false;
  bool m_blockChanged = false;
  int m_recordSize = 0;
  int m_tag = 0;
  std::string m_path;
  std::string m_sourcePath;
  int m_mapped = 0;
  bool m_writable = false;
  std::int64_t m_headerOffset = 0;
  std::shared_ptr<virtual_memory::OpenedFile> m_file;  // the mapped file
  unsigned char* m_window = nullptr;
  std::int64_t m_windowOffset = -1;
  std::int64_t m_windowLength = 0;
  bool m_windowReserved = false;    // file space of the window reserved for writing
  bool m_tempCopy = false;          // m_path is a temporary copy this store holds a share of
  std::int64_t m_dataEnd = 0;
  std::int64_t m_removedBytes = 0;  // bytes taken out of the data by RemoveRange
  // The recording's size and modification time (ns since the epoch) when it was opened (-1
  // before), and whether a read of the data inside the data's end failed since.
  std::int64_t m_openedSize = -1;
  std::int64_t m_openedTime = -1;
  std::atomic<bool> m_readFailed{false};
  int m_channels = 1;
  int m_channel = 1;
  std::shared_ptr<WorkingCopy> m_working;  // shared with the other channel's store
  bool m_onWorkingCopy = false;            // m_file is the working copy (else the recording)
  std::mutex m_lock;
};
