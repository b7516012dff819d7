#pragma once
// The min/max overview of one recording channel: a file of entries of two signed 32-bit
// integers (maximum, minimum), each over a run of consecutive samples, in the program's
// private temporary folder. Single entries are reached through one mapped window of one
// allocation granularity; bulk reads go through a read-only mapping of the whole file and a
// small in-memory summary of blocks of entries, the few entries at a range's ends through reads.
// Every copy out of or into a mapping is guarded (foundation/GuardedCopy.h): a write the file
// system has no room for, or a page that cannot be read, fails the overview (Failed) instead
// of ending the program, and its users then drop it and draw from the recording's samples.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "curveview/NoiseViewData.h"

class NoiseZipData {
public:
  // Entries of a full overview.
  static constexpr std::int64_t kEntries = 6000000;
  // Entries per block of the in-memory summary.
  static constexpr std::int64_t kSummaryBlock = 64;
  // Blocks of one level of the summary per block of the level above it.
  static constexpr std::int64_t kSummaryFan = 16;

  NoiseZipData();
  virtual ~NoiseZipData();
  NoiseZipData(const NoiseZipData&) = delete;
  NoiseZipData& operator=(const NoiseZipData&) = delete;
  NoiseZipData(NoiseZipData&& other) noexcept;
  NoiseZipData& operator=(NoiseZipData&& other) noexcept;

  // Creates the overview file for channel `channel` of the recording wavFile: a new file with
  // a name of its own (recording, channel and purpose, plus a unique part) in the private
  // temporary folder, sized for `entries` entries at once. Any earlier file of this object is
  // removed. False when the file cannot be made.
  bool Create(const std::string& wavFile, int channel, std::int64_t entries = kEntries);
  // Closes and removes the file (the overview is dropped); the failure is forgotten.
  void Close();
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& GetPath() const { return m_path; }
  std::int64_t GetFileSize() const { return m_fileSize; }

  // One entry's maximum (part 0) or minimum (part 1). False for an index outside the entries
  // and, failing the overview, when the file cannot be read or written there.
  bool ReadEntry(std::int64_t index, std::int32_t& value, int part);
  bool WriteEntry(std::int64_t index, std::int32_t value, int part);
  // A write or read of the file failed (no room in the temporary folder, a page that cannot be
  // had) since it was made: its entries cannot be trusted, and the overview is to be dropped.
  // Set from any thread that writes the entries; the owner closes the overview.
  bool Failed() const { return m_failed.load(); }
  std::int64_t GetEntryCount() const { return m_entryCount; }
  // Also grows the file when it is too small for the entries.
  void SetEntryCount(std::int64_t count);

  // Writes entries first..first+n-1 from pairs (maximum, minimum each). False when the range
  // leaves the entries or the write fails (the overview has then failed).
  bool WriteEntries(std::int64_t first, std::int64_t n, const std::int32_t* pairs);
  // The largest maximum and smallest minimum of entries first..first+n-1 (n > 0). False when
  // the range leaves the entries or the file cannot be read (the overview has then failed).
  bool RangeMinMax(std::int64_t first, std::int64_t n, std::int32_t& hi, std::int32_t& lo);

  // Fills the copy's integer columns from the overview when the visible window holds at least
  // as many entries as the band's plot has columns. False when the overview has failed (the
  // columns are then not to be shown).
  bool CopyOverviewWindow(const BandRect& band, NoiseViewData& view);

  // The summary: the extremes (maximum, minimum) of each block of kSummaryBlock entries, set
  // by the overview builder once every entry has been written; empty while it does not
  // describe the whole file. Setting it also makes its levels above (blocks kSummaryFan times
  // larger at each level), so that a range's extremes read at most a few values of each level
  // and the entries of two partial blocks.
  void SetSummary(std::vector<std::int32_t> blocks);
  void ClearSummary() { m_levels.clear(); }
  // The blocks of kSummaryBlock entries (pairs of maximum, minimum); empty when unset.
  const std::vector<std::int32_t>& Summary() const;

private:
  // Marks the overview failed; false.
  bool Fail();
  bool MapWindow(std::int64_t offset, bool forReading);
  void Unmap();
  const std::int32_t* FullMap();

  std::string m_path;
  int m_fd = -1;
  std::int64_t m_fileSize = 4000000;
  std::int64_t m_entryCount = 0;
  std::int64_t m_granularity = 0;
  std::int64_t m_windowOffset = -1;
  std::int64_t m_windowLength = 0;
  unsigned char* m_window = nullptr;
  void* m_full = nullptr;
  std::int64_t m_fullLength = 0;
  // The summary's levels from blocks of kSummaryBlock entries up, each pairs of extremes.
  std::vector<std::vector<std::int32_t>> m_levels;
  std::atomic<bool> m_failed{false};
};

// What the overview worker is given.
struct OverviewRequest {
  BandRect band;
  NoiseZipData* zip = nullptr;
  NoiseViewData* view = nullptr;
  int status = -1;
};

namespace tarvex::sync {
class ProgressSink;
class SideBySidePool;
}

// Fills the overview from every sample of the copy and, in the same pass, the copy's
// full-width integer columns; reports percent to sink. Sets the status to 0 at the end.
void OverviewThreadProc(OverviewRequest& request, tarvex::sync::ProgressSink& sink);

// Builds the overviews of recording copies in the background, on up to one worker per core but one,
// while the copies are shown from first pictures (BuildCoarseColumns). The workers read the
// copy's file with readers of their own and fill an overview and a column set of the job's
// own: they touch nothing of the copy, so the copy may be read, zoomed and drawn meanwhile. The
// columns are read first and may be taken over before the overview is done (the exact picture
// of the whole copy); both are taken over on the caller's thread and equal what BuildOverview
// gives.
class BackgroundOverviews {
public:
  // A recording of at least as many samples as an overview has entries is read in this many
  // parts of its entries, side by side on up to one worker per core.
  static constexpr std::int64_t kOverviewParts = 64;
  // One worker a core but one: the UI thread keeps a core for the user's steps meanwhile.
  static unsigned DefaultWorkers();

  BackgroundOverviews();
  ~BackgroundOverviews();
  BackgroundOverviews(const BackgroundOverviews&) = delete;
  BackgroundOverviews& operator=(const BackgroundOverviews&) = delete;

  // Adds the copy as job `key`, for the full-width columns of band. False, with nothing
  // added, when the copy cannot be read by a reader of its own (not a mapped file) or the
  // overview file cannot be made.
  bool Add(int key, const NoiseViewData& view, const BandRect& band, const std::string& wavFile,
           int channel);
  bool Empty() const { return m_jobs.empty(); }
  bool Has(int key) const;
  // Starts up to `workers` workers (at least one) for the jobs added. They read each job's
  // full-width columns first (the exact picture of the whole copy) and then make its
  // overview. `columnsReady` is called once, on a worker's thread, when every job's columns
  // have been read (Columns then hands them over while the overviews are still being made),
  // and `finished` once when every job has ended; neither once Stop came first.
  void Start(std::function<void()> columnsReady, std::function<void()> finished, unsigned workers = DefaultWorkers());
  void Start(std::function<void()> finished, unsigned workers = DefaultWorkers()) {
    Start(nullptr, std::move(finished), workers);
  }
  // A copy of job `key`'s full-width columns and the band they were made for, once every
  // job's columns have been read; the job and its workers go on. False before, and when its
  // columns could not be read.
  bool Columns(int key, ColumnSet<std::int32_t>& columns, BandRect& band) const;
  // Asks the workers to stop and waits for them; the jobs stay (a stopped job is incomplete).
  void Stop();
  // Stops and forgets every job.
  void Clear();
  // Takes over job `key` after its worker ended: the overview into zip, the columns into
  // columns, and the band they were made for. False when the job's overview is incomplete
  // (stopped, or its file could not be read); the job is forgotten either way.
  bool Take(int key, NoiseZipData& zip, ColumnSet<std::int32_t>& columns, BandRect& band);

private:
  struct Job;
  std::vector<std::unique_ptr<Job>> m_jobs;
  std::unique_ptr<tarvex::sync::SideBySidePool> m_pool;  // the workers, from Start to Stop
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_running{0};
  std::atomic<bool> m_columnsDone{false};  // every job's columns read (columnsReady called)
};
