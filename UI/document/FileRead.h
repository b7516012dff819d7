#pragma once
// A read in progress: the data a reader builds from a file (or the maker's database) aside,
// with what the read needs to know and what the reading dialog watches. The readers fill it
// through the operations below and never see the document; the document that prepared it
// takes its data whole (the document's FinishRead) only when the read succeeded.
//
// Threads: the reading thread fills it; the user interface reads its progress and code and
// sets its cancel flag meanwhile (those are atomic or fixed when the read is made).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/DateObject.h"
#include "document/ReadCancel.h"
#include "document/ReadData.h"

class FileRead {
 public:
  using ReadInputs = tarvex::doc::ReadInputs;
  using ReadData = tarvex::doc::ReadData;
  using FileData = tarvex::doc::FileData;
  using ReadCancelled = tarvex::import::ReadCancelled;
  // The maker's database read's inputs: the day and point chosen, the points of the list read
  // from the database (only those name a table).
  struct DbSource {
    std::int64_t day = 0;
    std::string point;
    std::vector<std::string> pointList;
  };

  // A read of the file (or point) inputs name, with the code that chooses its reader, the
  // file's companion log and, for the maker's database, its point. Its rate is not known
  // (NaN) until a reader gives it or the rows tell it.
  FileRead(ReadInputs inputs, std::string logPath, DbSource db);
  explicit FileRead(ReadInputs inputs);
  FileRead(const FileRead&) = delete;
  FileRead& operator=(const FileRead&) = delete;

  // ---- What the read knows and has built so far ------------------------------------------
  const ReadData& Data() const { return m_data; }
  const std::string& Path() const { return m_data.path; }
  // The code as the read started (the dialog's, and the judge's of whether a file is read);
  // FileType() is the one the content gave since.
  int StartCode() const { return m_startCode; }
  int FileType() const { return m_data.fileType; }
  float SampleRate() const { return m_data.sampleRate; }
  const std::string& GetInfoText(int which) const { return m_data.infoText.at(which); }
  int BandCount() const { return m_data.bandCount; }
  int SelectedBand() const { return m_data.selectedBand; }
  int ColumnOffset() const { return m_data.columnOffset; }
  int RecordKind() const { return m_data.recordKind; }
  const CSampleColumns& Samples() const { return m_data.samples; }
  const DbSource& Db() const { return m_db; }

  // ---- Progress, cancel and the outcome ----------------------------------------------------
  long long ProgressPos() const { return m_progressPos.load(); }
  long long ProgressTotal() const { return m_progressTotal.load(); }
  void SetReadTotal(long long total) { m_progressTotal = total; }
  void SetReadProgress(long long pos) { m_progressPos = pos; }
  void AdvanceProgress(long long by) { m_progressPos += by; }
  // Set when the reading dialog was closed before the read ended: the readers look at it as
  // they go and end early, and a read cancelled at any time before it is taken is never taken
  // (Succeeded).
  void Cancel(bool cancel) { m_cancel = cancel; }
  // A look at the cancel. Every look of the reading thread goes through here: the readers',
  // the line readers' (CancelCheck) and every append's (AddSample).
  bool CancelRequested() const {
    if (m_looksWatch) m_looksWatch();
    return m_cancel.load(std::memory_order_relaxed);
  }
  // The cancel check, for the line reader a reader reads its file with.
  std::function<bool()> CancelCheck() const {
    return [this] { return CancelRequested(); };
  }
  // Told of each look at the cancel, on the reading thread, before the flag is read (set before
  // the read starts): a test closes the dialog at a chosen point of a read with it.
  void WatchCancelLooks(std::function<void()> watch) { m_looksWatch = std::move(watch); }
  // What the reader gave: whether it went to its end (not refused, not stopped).
  void Conclude(bool readerWentToEnd);
  // The read succeeded: its reader went to its end and gave samples, and no cancel came, before
  // the reader ended or since (the dialog can close as the read ends). Asked when the read is
  // taken, so a cancel at any point of a read drops it.
  bool Succeeded() const;
  // The reading thread has done with the read (the reading dialog closes).
  void MarkEnded() { m_ended = true; }
  bool Ended() const { return m_ended.load(); }
  // The data built, moved out whole (the document takes it).
  ReadData Release();

  // ---- The readers' operations --------------------------------------------------------------
  // A read that continues a document's header (its texts, rate, bands, code and Ts) where
  // the file gives none of its own.
  void ContinueHeader(const FileData& from);
  // Appends a sample: the values of row with that time, and the label the file gave when
  // there is one. An append past the cell budget throws CellBudgetExceeded; an append after
  // the read was cancelled throws ReadCancelled (for the parser that reads no lines of ours).
  void AddSample(const CDateObject& row, std::int64_t time, int hundredths) {
    if (CancelRequested()) throw ReadCancelled{};
    m_data.samples.Append(row, time, hundredths);
  }
  void AddSample(const CDateObject& row, std::int64_t time, int hundredths, std::string_view label) {
    if (CancelRequested()) throw ReadCancelled{};
    m_data.samples.AppendLabelled(row, time, hundredths, label);
  }
  // The samples read so far go (a reader starting over, a refused file).
  void ClearSamples() { m_data.samples.clear(); }
  // Samples gathered aside, taken whole.
  void TakeSamples(CSampleColumns samples) { m_data.samples = std::move(samples); }
  // The samples x value columns the read may hold (CSampleColumns::kNoBudget: no limit).
  void SetCellBudget(std::int64_t budget) { m_data.samples.SetCellBudget(budget); }
  // The read has ended: no budget from now on, the samples' spare room given back.
  void CloseSamples();
  // Re-stamps every sample from the first sample's time and the sample rate.
  void RebuildSampleTimes();
  // An info text, cut to its slot (9 ANSI bytes for the elapsed time, 255 otherwise).
  void SetInfoText(int which, const std::string& text);
  // The column-name table (each name at most 9 ANSI bytes).
  void SetColumnNames(const std::vector<std::string>& names);
  // The column table: names listed by band, the band count, the band chosen.
  void SetColumnTable(const std::vector<std::string>& names, int bands, int selected);
  // The band count, the band chosen and where the bands lie among a record's values.
  void SetBandLayout(int bands, int selected, int columnOffset);
  void PlaceBands(int columnOffset) { m_data.columnOffset = columnOffset; }
  void SetFileRate(float rate) { m_data.sampleRate = rate; }
  void SetFileIntegrationTime(int seconds) { m_data.integrationTime = seconds; }
  void SetRecordKind(int kind) { m_data.recordKind = kind; }
  // A code the content corrects.
  void RetypeFile(int code) { m_data.fileType = code; }
  // Sets the maxima of columns first..first+count-1 to 0 and the minima to 1000.
  void ResetColumnExtremes(int first, int count);
  // Raises the maximum and lowers the minimum of a column with value.
  void NoteColumnValue(int column, float value);
  // Appends the events a file holds beside its samples.
  void TakeFileEvents(std::vector<CEventObject> events);
  // Every event that came without a detection maximum gets it from the samples: the highest
  // level of the analysed column over the event's samples and the index of its first sample
  // at that level.
  void SetMissingEventMaxima();
  // A run log's channel spans the run: from its start to the last sample.
  void SetRunSpan(std::int64_t start, std::int64_t end);
  // The workbook File Open has read already, for the reader of that path to take instead of
  // reading the file again.
  std::shared_ptr<ExcelWorkbook> TakeOpenedWorkbook() { return std::move(m_openedWorkbook); }

 private:
  ReadData m_data;
  const int m_startCode;
  DbSource m_db;
  std::shared_ptr<ExcelWorkbook> m_openedWorkbook;
  std::atomic<bool> m_cancel{false};
  std::atomic<long long> m_progressTotal{0};  // bytes or rows, by reader
  std::atomic<long long> m_progressPos{0};
  bool m_gaveData = false;  // the reader went to its end and gave samples
  std::function<void()> m_looksWatch;
  std::atomic<bool> m_ended{false};
};
