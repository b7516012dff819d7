#pragma once
// Octave analysis of recordings: the segments of a selection, the analysis block and the kept
// bands, the band levels of a block, and the three workers (spectrum, time domain, waterfall)
// that fill an OctResult from a channel's samples with SpectraCore's 1/X-octave analyser.
// No toolkit here: the curve view's window runs the workers behind its progress dialog and
// sends the results on.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "curveview/CurveViewState.h"
#include "curveview/NoiseViewData.h"
#include "curveview/StoreFileReader.h"

class NoiseData;

// When each entry of a result (a time-domain level, a waterfall row) was recorded: the time of
// its block's first sample. Piece k holds entries pieces[k].entry up to the next piece's, one
// block (`step` seconds of sound) apart from the piece's time on; a new piece begins where the
// recorded samples do not go on, e.g. where the copy analysed was cut.
struct OctEntryTimes {
  struct Piece {
    std::int64_t entry = 0;
    std::int64_t seconds = 0;  // s since 1970
    double fraction = 0.0;     // 0 <= fraction < 1
  };
  std::vector<Piece> pieces;
  double step = 0.0;  // s of sound an entry holds

  // Entries from 0 on, `step` seconds apart from one time.
  static OctEntryTimes Even(std::int64_t seconds, double fraction, double step);
  // Entry e's time, its fraction truncated to milliseconds ({0, 0} without pieces).
  NoiseViewData::RowTime At(std::int64_t e) const;
  // The seconds of recording left out between the entries (the gaps at the pieces' seams): what
  // the clock moved on beyond the sound.
  double GapSeconds() const;
};

// The result of one analysed segment, carried to a spectrum view. Arrays of bands hold the kept
// bands highest band first; bandNames holds every label lowest band first, so result index i
// belongs to label index (bandNames.size() - 1 - i).
struct OctResult {
  int kind = 0;    // 1 spectrum, 2 time domain, 3 waterfall, 0 nothing
  int showDb = 0;  // display unit of a view's copy: 1 dB, 0 pressure (Pa x 10)
  // Waterfall: rowCount rows of rowWidth band levels in one block, row b (block b) at
  // b * rowWidth. Filled by the analysis and never changed after: every copy of the result
  // shares it.
  std::shared_ptr<const std::vector<float>> rows;
  int rowCount = 0;
  int rowWidth = 0;
  // The rows held (at most rowCount), and row b's levels.
  int RowsHeld() const {
    return rows && rowWidth > 0 ? static_cast<int>(std::min<std::size_t>(std::size_t(rowCount), rows->size() / std::size_t(rowWidth))) : 0;
  }
  std::span<const float> Row(int b) const {
    return std::span<const float>(rows->data() + std::size_t(b) * std::size_t(rowWidth), std::size_t(rowWidth));
  }
  std::vector<float> levels;  // spectrum: equivalent level per band; time domain: per block
  std::vector<float> maxima;  // spectrum: highest block level per band
  std::vector<float> minima;  // spectrum: lowest block level per band
  std::vector<std::string> bandNames;
  std::string centreName;     // time domain: the analysed band's label
  int intervalMs = 0;
  // Time domain and waterfall: when each entry was recorded.
  OctEntryTimes entryTimes;
  std::int64_t startSeconds = 0;
  float startFraction = 0.0f;
  std::int64_t endSeconds = 0;
  float endFraction = 0.0f;
  std::string fileName;
  int cursorBand = 0;
  int fraction = 0;  // X of 1/X octave

  // The seconds of sound from the first sample to the last: the clock's span less the stretches
  // cut out between them.
  double SoundSeconds() const;
};

// The analysis kinds, numbered as OctResult::kind.
enum class OctKind { Spectrum = 1, TimeDomain = 2, Waterfall = 3 };

// One stretch of one recording: samples start..end (end exclusive for the block count) of WAV
// channel `channel`. 64-bit, so recordings of more than 2^31 samples are analysed correctly.
struct OctSegment {
  std::int64_t start = 0;
  std::int64_t end = 0;
  int channel = 0;
  std::string fileName;
};

// What a worker reads of the analysed channel: a copy taken on the UI thread, so the worker
// never touches the channel record itself.
struct OctChannelSettings {
  int sampleRate = 0;
  std::int64_t startTime = 0;  // s, calendar time of sample 0
  float startOffset = 0.0f;    // s
  int sensitivityInt = 0;      // as normalised by NormaliseOctSensitivity
  float sensitivity = 0.0f;    // mV/Pa
  float levelOffset = 0.0f;    // dB
  bool floatSamples = false;
  int bytesPerSample = 2;

  static OctChannelSettings From(const NoiseData& left);
};

// Reads samples of one channel as the analyser takes them. A source serves one thread.
class OctSampleSource {
public:
  virtual ~OctSampleSource() = default;
  // Samples first..first+count-1 into out; false when they cannot all be read.
  virtual bool Read(std::int64_t first, int count, float* out) = 0;
};

// The samples of a display copy (its store or its in-memory array), decoded by the channel's
// format. A store mapped on a file is read with positioned reads of the file (the store's
// window stays where it is); a store in memory through its locked block read. Keeps its own
// descriptor and buffers, so it serves the one worker that owns it.
class StoreOctSampleSource : public OctSampleSource {
public:
  StoreOctSampleSource(const NoiseViewData& view, const OctChannelSettings& settings);
  bool Read(std::int64_t first, int count, float* out) override;

private:
  NoiseDataCore& m_data;
  bool m_float;
  int m_bytes;
  StoreFileReader m_reader;
  std::vector<unsigned char> m_bytesBuffer;
};

// The worker's request. `status` is -1 while the worker runs and 0 when it has finished.
struct OctThreadParam {
  int fraction = 3;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t block = 0;
  int bandCount = 0;
  int channel = 0;
  int timeDomainBand = 0;  // the chosen band, counted from the highest (time domain)
  OctChannelSettings settings;
  OctSampleSource* source = nullptr;
  OctResult* result = nullptr;
  // Called with the whole percent after a block when it has grown (any thread).
  std::function<void(int)> progress;
  int status = -1;

  std::int64_t Blocks() const { return block > 0 ? (end - start + 1) / block : 0; }
};

// ---- level maths ----
// The integer sensitivity as the workers read it: a negative value v (dB) becomes
// (int)(10^(v/20) x 1000), 0 becomes 15, a positive value stays.
int NormaliseOctSensitivity(int v);
// The level (dB) of a band whose analyser output is r, without the level offset.
float OctBandLevel(float r, float sensitivity);
// A raw record of w bytes (little-endian, zero-extended) as the analyser's sample: two's
// complement, and 16-bit samples divided by 134.897.
float DecodeOctSample(std::uint32_t raw, int bytes);
// Samples per analysis block: interval x fs / 1000, truncated.
std::int64_t OctBlockSize(int intervalMs, int sampleRate);
// The number of labels, from the highest band downwards, whose leading integer reaches the
// threshold (stops at the first that does not).
int CountKeptBands(const std::vector<std::string>& labels, float threshold);
// The slot of m_timeDomainBand for X (1, 3, 6, 12, 24, 48 -> 0..5; anything else 0).
int OctBandSlot(int fraction);
// The calendar time of sample k of a recording read from its start: whole seconds and the
// fraction truncated to milliseconds.
void OctSampleTime(std::int64_t k, int sampleRate, std::int64_t startTime, float startOffset,
                   std::int64_t& seconds, float& fraction);
// A recorded time as a result carries it: whole seconds and the fraction truncated to
// milliseconds.
void OctTimeStamp(const NoiseViewData::RowTime& t, std::int64_t& seconds, float& fraction);

// ---- segments ----
// The sample range of a recording copy's visible window narrowed to its selection (last
// included), in 64-bit arithmetic. False for a copy without samples.
bool GetOctSelectionRange(const NoiseViewData& view, std::int64_t& first, std::int64_t& last);

// ---- planning and running one segment ----
// The outcome of preparing a segment: ok, or the message that refuses it.
struct OctPlanError {
  int stringId = 0;      // a string-table text, 0 when literal
  std::string literal;   // a literal text
  bool Ok() const { return stringId == 0 && literal.empty(); }
};

// The segments to analyse (every runner's first step). In a recording view: the
// selection of the first display copy, on recording 0. In a log view: every recording that
// overlaps the selection of the first log slot holding samples. Ok with no segments ends the
// command without a message; a view or selection that names no recording is refused with
// 4165 "无法分析，没有选中wav数据".
OctPlanError FindOctSegments(OctKind kind, CurveContent shows, std::span<const CurveRecording> recordings,
                             std::span<const CurveLogSlot> logSlots,
                             std::vector<OctSegment>& segments);

// Checks the block against the segment, counts the kept bands with an analyser set up for the
// channel's rate, sizes the result's arrays and fills the request. intervalMs is the view's
// analysis interval; timeDomainBand the chosen band of the bandwidth.
OctPlanError PlanOctSegment(OctKind kind, int fraction, const OctSegment& segment,
                            const OctChannelSettings& settings, int intervalMs,
                            int timeDomainBand, OctResult& result, OctThreadParam& param);

// The workers: analyse every whole block of the request into its result, then set status 0.
void OctSpectrumThreadProc(OctThreadParam& param);
void OctTimeDomainThreadProc(OctThreadParam& param);
void OctWaterfallThreadProc(OctThreadParam& param);
void RunOctWorker(OctKind kind, OctThreadParam& param);

// After the worker: time stamps, X, the file name, the interval and the kind. The time stamps
// (the first and last sample's, and each entry's) are when those samples were recorded: as the
// display copy the samples were read from tells it (edits take samples out of it, and it may
// begin inside its recording), or, without one, of the recording read from its start with the
// request's settings.
void FinishOctResult(OctKind kind, const OctThreadParam& param, int intervalMs,
                     const std::string& fileName, OctResult& result, const NoiseViewData* copy = nullptr);
