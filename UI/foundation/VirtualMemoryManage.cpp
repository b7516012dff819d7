/*
 * Frees what a store holds and hands it from one store to another, alike for a memory block and a
 * mapped file. Destruction and move assignment go through Release, and both moves go through
 * MoveFrom. MoveFrom overwrites the target's fields without freeing them, so the target must
 * already be empty. Release holds the store's lock, while MoveFrom takes neither store's lock.
 */
#include "foundation/VirtualMemoryManage.h"

// The store's lifetime: construction, moving and release, whatever its mode.
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "foundation/VirtualMemoryParts.h"

using namespace virtual_memory;

VirtualMemoryManage::VirtualMemoryManage() = default;

VirtualMemoryManage::~VirtualMemoryManage() {
  // A moved-from store fails all three tests, so nothing is released twice.
  if (m_allocCount > 0 || m_file || m_block != nullptr) Release();
}

VirtualMemoryManage::VirtualMemoryManage(VirtualMemoryManage&& other) noexcept { MoveFrom(other); }

VirtualMemoryManage& VirtualMemoryManage::operator=(VirtualMemoryManage&& other) noexcept {
  if (this != &other) {
    Release();
    MoveFrom(other);
  }
  return *this;
}

void VirtualMemoryManage::MoveFrom(VirtualMemoryManage& other) noexcept {
  m_block = std::exchange(other.m_block, nullptr);
  m_blockBytes = std::exchange(other.m_blockBytes, 0);
  m_blockFile = std::exchange(other.m_blockFile, -1);
  m_blockPrivate = std::exchange(other.m_blockPrivate, false);
  m_blockChanged = std::exchange(other.m_blockChanged, false);
  m_count = std::exchange(other.m_count, 0);
  m_usedCount = std::exchange(other.m_usedCount, 0);
  m_allocCount = std::exchange(other.m_allocCount, 0);
  m_recordSize = other.m_recordSize;
  m_tag = other.m_tag;
  m_path = std::move(other.m_path);
  m_sourcePath = std::move(other.m_sourcePath);
  m_mapped = std::exchange(other.m_mapped, 0);
  m_writable = std::exchange(other.m_writable, false);
  m_headerOffset = other.m_headerOffset;
  m_file = std::move(other.m_file);
  m_window = std::exchange(other.m_window, nullptr);
  m_windowOffset = std::exchange(other.m_windowOffset, -1);
  m_windowLength = std::exchange(other.m_windowLength, 0);
  m_windowReserved = std::exchange(other.m_windowReserved, false);
  // The share of the temporary copy moves with the flag; were it left set in other,
  // LetGoOfTempCopy would run twice for one share.
  m_tempCopy = std::exchange(other.m_tempCopy, false);
  m_dataEnd = std::exchange(other.m_dataEnd, 0);
  m_removedBytes = std::exchange(other.m_removedBytes, 0);
  m_openedSize = std::exchange(other.m_openedSize, -1);
  m_openedTime = std::exchange(other.m_openedTime, -1);
  m_readFailed.store(other.m_readFailed.exchange(false));
  m_channels = std::exchange(other.m_channels, 1);
  m_channel = std::exchange(other.m_channel, 1);
  m_working = std::move(other.m_working);
  m_onWorkingCopy = std::exchange(other.m_onWorkingCopy, false);
}

void VirtualMemoryManage::Release() {
  std::lock_guard<std::mutex> lock(m_lock);
  FreeBlock(m_block, m_blockBytes, m_blockFile);
  m_block = nullptr;
  m_blockBytes = 0;
  m_blockFile = -1;
  m_blockPrivate = false;
  m_blockChanged = false;
  UnmapWindowLocked();
  m_file.reset();
  // Needs m_path as it was when the share was taken; the flag is cleared afterwards so that a
  // second Release drops no further share.
  if (m_tempCopy) LetGoOfTempCopy(m_path);
  m_tempCopy = false;
  m_working.reset();
  m_onWorkingCopy = false;
  m_mapped = 0;
  m_writable = false;
  m_count = 0;
  m_allocCount = 0;
  m_usedCount = 0;
  m_dataEnd = 0;
  m_removedBytes = 0;
  m_openedSize = -1;
  m_openedTime = -1;
  m_readFailed = false;
}

int VirtualMemoryManage::Fd() const { return m_file ? m_file->Fd() : -1; }

bool VirtualMemoryManage::SetCount(std::int64_t count) {
  if (count < 0 || count > m_allocCount) return false;
  m_count = count;
  // A high-water mark: with 100 records allocated and used, SetCount(60) leaves m_usedCount at
  // 100, because records 60 to 99 may hold old data and cannot be taken as zero.
  m_usedCount = std::max(m_usedCount, count);
  return true;
}

// Either separator counts, whichever comes last: "a/b\c.wav" gives "c.wav", and a path ending in
// one gives an empty string.
std::string VirtualMemoryManage::GetFileName(const std::string& path) {
  std::string::size_type slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
