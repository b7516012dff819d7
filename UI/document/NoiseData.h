#pragma once
// Channel records: one channel of level-time data or of a sound recording, with its names,
// sample format, timing and samples (in a paged sample store or in an in-memory array), and
// the edit log in which the curve view records the user's deletions and value changes.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/VirtualMemoryManage.h"

// WAV format codes of NoiseDataCore::m_formatTag.
constexpr int kWaveFormatPcm = 1;
constexpr int kWaveFormatIeeeFloat = 3;

// The plain part of a channel record. The loaders fill one as a template and initialise
// channels from it (NoiseData::InitFrom / InitPagedFrom). Movable, not copyable (it owns its
// sample store).
//
// The curve view's names for some fields: log flag = m_modeWord (non-zero for a level log);
// invalid-value marker = m_sampleFormat; WAV sensitivity in mV/Pa (grid "左通道灵敏度",
// "右通道灵敏度") = m_sensitivityInt; sample scale and waveform magnification (grid
// "波形放大倍数"; multiplies IEEE float samples) = m_sampleScale.
struct NoiseDataCore {
  NoiseDataCore() = default;
  NoiseDataCore(NoiseDataCore&&) noexcept = default;
  NoiseDataCore& operator=(NoiseDataCore&&) noexcept = default;
  NoiseDataCore(const NoiseDataCore&) = delete;
  NoiseDataCore& operator=(const NoiseDataCore&) = delete;

  int m_formatTag = 0;           // WAV format tag: 1 PCM, 3 IEEE float; not set for levels
  std::string m_quantityName;    // e.g. "时间"
  std::string m_columnName;      // the channel's name, e.g. "LAFi-1"
  std::string m_thirdName;       // empty in the loaders
  std::string m_unit;            // "dB" for level channels
  int m_modeWord = 0;            // copied with the record; the log flag of the curve view
  int m_sampleCount = 0;
  int m_sampleRate = 0;          // samples per second of a recording, 0 for levels
  int m_paged = 0;               // 1: samples in m_store, 0: in m_samples
  int m_bytesPerSample = 0;      // 4 for float levels, bits / 8 for recordings
  int m_sampleFormat = 0;        // 0 for 1-byte samples, 0xFFFF0000 for 2-byte samples;
                                 // the invalid-value marker of level channels
  int m_sensitivityInt = 0;      // whole-number sensitivity, mV/Pa
  int m_sampleScale = 0;         // the loaders' fixed constant (50000 / 10000)
  float m_sensitivity = 0.0f;    // mV/Pa
  int m_rawSensitivity = 0;      // as read from the recording's FACT chunk
  float m_modify = 0.0f;         // "Modify:" correction of the second WAV loader
  VirtualMemoryManage m_store;   // the samples when m_paged is 1
  std::int64_t m_startTime = 0;  // seconds since the epoch, first sample
  std::int64_t m_endTime = 0;
  float m_offset = 0.0f;         // s, shift of the first sample after the start time
  float m_interval = 0.0f;       // s, time between samples of a level channel
  std::int64_t m_duration = 0;   // s, end time - start time
  std::vector<std::int32_t> m_samples;  // the samples when m_paged is 0 (32-bit values)
  int m_tailWord = 0;            // copied with the record (the saved log's sampling time)
  // A recording whose samples are not one stretch of the clock (one saved beside a log that was
  // cut): from sample `sample` on, each sample was recorded as sample `recorded` and on. Empty:
  // every sample k was recorded as k.
  struct RecordedPiece {
    std::int64_t sample = 0;
    std::int64_t recorded = 0;
  };
  std::vector<RecordedPiece> m_recordedPieces;
  // The sample that sample k was recorded as.
  std::int64_t RecordedSample(std::int64_t k) const;

  bool IsFloatSamples() const { return m_formatTag == kWaveFormatIeeeFloat; }

  // The same fields under the curve view's names.
  int& LogFlag() { return m_modeWord; }
  int LogFlag() const { return m_modeWord; }
  int& InvalidValueMarker() { return m_sampleFormat; }
  int InvalidValueMarker() const { return m_sampleFormat; }
  int& WavSensitivity() { return m_sensitivityInt; }
  int WavSensitivity() const { return m_sensitivityInt; }
  int& WaveMagnification() { return m_sampleScale; }
  int WaveMagnification() const { return m_sampleScale; }
};

// One record of a channel's edit log.
struct Data_Operate {
  int m_kind = 0;       // 0 set a range to a value, 1 delete a range, 2 set the values outside
                        // the group's ranges, 3 keep only the group's ranges
  int m_start = 0;      // first sample index of the range
  int m_end = 0;        // last sample index of the range (included)
  float m_value = 0.0f; // value of a value-setting operation
  int m_group = 0;      // the records of one user command share a group number
  float m_shift = 0.0f; // s, time shift applied behind a deleted range
};
static_assert(sizeof(Data_Operate) == 24, "an edit record is 24 bytes");

constexpr int kEditDeleteRange = 1;
constexpr int kEditKeepRanges = 3;
// The group of the records a file brought with it (the cut a saved log kept): the user's own
// commands have groups from 1 on, and neither undo nor restoring the original takes these out.
constexpr int kFileCutGroup = 0;

class NoiseData : public NoiseDataCore {
public:
  NoiseData() = default;
  NoiseData(NoiseData&&) noexcept = default;
  NoiseData& operator=(NoiseData&&) noexcept = default;
  virtual ~NoiseData();

  // Copies from the template the names, start and end time, tail word, offset, sample format,
  // whole-number and raw sensitivity, bytes per sample, sample rate, paged flag, sample count,
  // mode word, format tag, sample scale and sensitivity (not the interval, duration or
  // "Modify:" value). Paged: sets up a memory-mode store of sample count records of bytes
  // per sample with the rate as tag and returns whether that worked; otherwise releases the
  // store, sizes the in-memory array to the sample count and returns true.
  bool InitFrom(const NoiseDataCore& tmpl);

  // Copies the same fields and the "Modify:" value, then opens the store read-only over the
  // file at path (channel `channel` of `channels` interleaved, records after headerOffset).
  // True when the store opened.
  bool InitPagedFrom(const NoiseDataCore& tmpl, const std::string& path,
                     std::int64_t headerOffset, int channels, int channel);

  // Releases the samples (store or in-memory array) when there are any and empties the edit
  // log; count 0. True. InitFrom and InitPagedFrom empty the edit log as well.
  bool ClearSamples();
  // Empties the edit log. True.
  bool ClearEditLog();

  // True when edit record r deletes a range (kind 1) and base + start <= index <= base + end.
  // Throws std::out_of_range for an r the log does not hold.
  bool IsInDeletedRange(int index, int r, int base) const;

  // count = the records from r to the end of the log that share r's group, minus 1. Then,
  // from r on while the group stays r's: false as soon as base + start <= index <= base + end
  // for a record; true at a record of another group or the end of the log. Throws
  // std::out_of_range for an r the log does not hold.
  bool IsOutsideEditGroup(int index, int r, int& count, int base) const;

  // The WAV time offset, ms, -1000..1000.
  int WaveOffsetMs() const { return m_waveOffsetMs; }
  void SetWaveOffsetMs(int ms) { m_waveOffsetMs = ms; }

  // The edit log: the edits made to the samples, in the order made.
  const std::vector<Data_Operate>& EditLog() const { return m_editLog; }
  void AddEdit(const Data_Operate& edit) { m_editLog.push_back(edit); }
  // Takes out every edit of the group.
  void RemoveEditGroup(int group);
  // Keeps only the edits of the group.
  void KeepEditGroup(int group);
  // The log replaced whole (a saved log read back, an undo's snapshot).
  void SetEditLog(std::vector<Data_Operate> log) { m_editLog = std::move(log); }

private:
  int m_waveOffsetMs = 0;
  std::vector<Data_Operate> m_editLog;

  void CopyHeader(const NoiseDataCore& tmpl);
};
