#pragma once
// The display copy of one channel of the curve view: the channel's samples with its edit log
// applied, its view state (horizontal zoom as two cut-offs in pixels of a full scale, value-axis
// zoom, selection, cursor), the per-pixel-column minima and maxima of the visible samples, and
// the drawing of the channel's band. No toolkit here: drawing goes to a platform canvas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <initializer_list>
#include <vector>

#include "curveview/StoreFileReader.h"
#include "document/NoiseData.h"

class NoiseZipData;
class WavePlayer;
struct CurveRecording;
struct CurveLogSlot;

namespace tarvex::sync {
class SideBySidePool;
class ProgressSink;
}

namespace tarvex::canvas {
class Canvas;
}

// A rectangle in pixels of the view (left, top, right, bottom).
struct BandRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// The plot width of a band: right - left - 54.
inline int PlotWidthOf(const BandRect& r) { return r.right - r.left - 54; }

// The value range of a recording's copy with this many bytes per sample: -2^(8b-1)..2^(8b-1),
// shifted to 0..256 for unsigned one-byte samples; -256..256 for four-byte samples.
void WaveValueRange(int bytesPerSample, int& lo, int& hi);

// One column set: the maximum and minimum of each pixel column and the number of valid
// columns. Sized by the plot width (never a fixed 3000), so wide plots draw correctly; the
// arrays only grow, so rebuilding a set needs no allocation once the plot has its size.
template <typename T>
struct ColumnSet {
  std::vector<T> maxima;
  std::vector<T> minima;
  int count = 0;
  // Zeroes the set and makes room for at least `width` + 1 entries.
  void Reset(int width) {
    const std::size_t n = static_cast<std::size_t>(width > 0 ? width : 0) + 1;
    if (maxima.size() < n) {
      maxima.assign(n, T{});
      minima.assign(n, T{});
    } else {
      std::fill(maxima.begin(), maxima.end(), T{});
      std::fill(minima.begin(), minima.end(), T{});
    }
    count = 0;
  }
};

// One event range of the curve view's own list: first and last sample (-1: used up by an
// edit) and whether the user selected it.
struct ViewEvent {
  int start = -1;
  int end = -1;
  bool marked = false;
};

// The curve view's own list of event ranges, one record per event.
class ViewEventList {
 public:
  ViewEventList() = default;
  ViewEventList(std::initializer_list<ViewEvent> events) : m_events(events) {}

  std::size_t Size() const { return m_events.size(); }
  int Start(std::size_t e) const { return m_events[e].start; }
  int End(std::size_t e) const { return m_events[e].end; }
  bool Marked(std::size_t e) const { return m_events[e].marked; }
  // Every event's mark, 1 selected, in order.
  std::vector<int> Marks() const;
  std::vector<int> Starts() const;

  void Add(int start, int end, bool marked) { m_events.push_back({start, end, marked}); }
  // The last event ends at end (a run that goes on).
  void SetLastEnd(int end) { m_events.back().end = end; }
  void SetMark(std::size_t e, bool marked) { m_events[e].marked = marked; }
  // Moves an event by `by` samples (a cut before it).
  void Move(std::size_t e, int by) {
    m_events[e].start += by;
    m_events[e].end += by;
  }
  // An edit used the event: its range is unset and it is no longer selected.
  void UseUp(std::size_t e) { m_events[e] = ViewEvent{}; }
  void Clear() { m_events.clear(); }

 private:
  std::vector<ViewEvent> m_events;
};

// One segment of a playback: start sample, length, recording index and file name.
struct PlaySegment {
  unsigned start = 0;
  unsigned length = 0;
  unsigned channel = 0;
  std::string name;
};

// The segments of a playback, in playing order.
class PlaySegmentList {
 public:
  std::size_t Size() const { return m_segments.size(); }
  const PlaySegment& operator[](std::size_t k) const { return m_segments.at(k); }
  void Add(unsigned start, unsigned length, unsigned channel, const std::string& name) {
    m_segments.push_back({start, length, channel, name});
  }
  void Clear() { m_segments.clear(); }

 private:
  std::vector<PlaySegment> m_segments;
};

// Where a mapped copy keeps its integer samples: the file and the place of the channel's
// records in it (record i at headerOffset + (channel - 1 + i * channels) * recordSize).
struct MappedSamples {
  std::string path;
  std::int64_t headerOffset = 0;
  std::int64_t dataEnd = 0;  // file offset behind the last byte of data
  int channels = 1;
  int channel = 1;  // from 1
  int recordSize = 0;
  std::int64_t count = 0;
  bool isFloat = false;  // IEEE float records, scaled to integers by scale
  float scale = 1.0f;
};

// Samples first..first+n-1 of a mapped copy as integers, as the copy's own integer reading
// gives them, read by `reader` into `buffer` (so that a worker with a reader and buffer of its
// own can read a copy that is read elsewhere meanwhile). False when the range leaves the
// samples or the file cannot be read there (or, read as StoreRead::InMemoryOnly, when they
// are not all in the system's memory).
bool ReadMappedInts(StoreFileReader& reader, std::vector<unsigned char>& buffer, const MappedSamples& source,
                    std::int64_t first, int n, std::int32_t* values, StoreRead how = StoreRead::Waiting);
// The n integer samples of source's channel from bytes read of its file: first is the first
// byte of the first sample, the next ones follow a frame apart.
void DecodeMappedInts(const unsigned char* first, const MappedSamples& source, int n, std::int32_t* values);

// What the drawers read of the curve view itself.
struct CurveViewSettings {
  int m_curveKind = 1;   // 1 polyline, 2 fitted curve
  int m_xAxisMode = 0;   // 0 absolute (clock) time, else relative
  const ViewEventList* m_events = nullptr;
};

class NoiseViewData {
public:
  // Column reduction thins a column of this many samples or more to every 11th sample.
  static constexpr std::int64_t kThinColumnSamples = 10000;
  // Above this many visible samples a recording with an overview is drawn from the overview
  // (reading more samples than this would make a column set take longer than a frame).
  static constexpr std::int64_t kOverviewVisibleSamples = 2000000;
  // A narrower window of a recording of at least as many samples as its overview has entries
  // is drawn from the overview too when each column spans at least this many entries: a
  // column then reaches at most one entry into its neighbours' samples.
  static constexpr std::int64_t kOverviewColumnEntries = 8;
  // A column of a first picture reads at most this many samples, in kCoarsePieces runs
  // spread over the column.
  static constexpr std::int64_t kCoarseColumnSamples = 2048;
  static constexpr int kCoarsePieces = 4;
  // A first picture's columns are read in up to kCoarseParts parts side by side, of at least
  // kCoarsePartColumns columns each: copies are best built one after the other.
  static constexpr int kCoarseParts = 8;
  static constexpr int kCoarsePartColumns = 128;
  // Levels held in memory keep the extremes of each run of this many samples, so that a wide
  // window's float columns read the runs a column covers whole instead of their samples.
  static constexpr std::int64_t kLevelRunSamples = 64;
  // Columns of at least this many samples are reduced through the runs.
  static constexpr std::int64_t kLevelRunColumnSamples = 4 * kLevelRunSamples;

  NoiseViewData();
  virtual ~NoiseViewData();
  NoiseViewData(const NoiseViewData&) = delete;
  NoiseViewData& operator=(const NoiseViewData&) = delete;
  NoiseViewData(NoiseViewData&&) noexcept = default;
  NoiseViewData& operator=(NoiseViewData&&) noexcept = default;

  // ---- data side ----
  // Rebuilds the copy from a channel and replays its edit log. False when the sample store
  // cannot be created.
  bool SetData(NoiseData& source);
  // Fills the column set of the given kind (0 integer, 1 float) for the visible window of a
  // band. True.
  bool BuildColumnData(const BandRect& band, int kind);
  // BuildColumnData of several copies side by side (a copy's column build touches nothing
  // but that copy), as ForEachSideBySide.
  // Builds reading fewer samples than kSideBySideReads in all run one after the other.
  static void BuildColumnDataOf(tarvex::sync::SideBySidePool& pool, const std::vector<NoiseViewData*>& views,
                                const BandRect& band, int kind);
  static constexpr std::int64_t kSideBySideReads = 2000000;
  // About how many samples BuildColumnData(band, kind) reads.
  std::int64_t ColumnReads(const BandRect& band, int kind) const;
  // Runs build on every copy listed (null entries and repeats skipped), side by side on the
  // caller's pool (the view that shows the copies keeps one) and the caller's thread, and
  // returns when all are done; for work that touches nothing but its copy. The first
  // exception of a build is thrown again here.
  static void ForEachSideBySide(tarvex::sync::SideBySidePool& pool, const std::vector<NoiseViewData*>& views,
                                const std::function<void(NoiseViewData&)>& build);
  // The number of visible samples of a band. True.
  bool GetVisibleSampleCount(const BandRect& band, int& count) const;
  // The sample range of the visible window, narrowed to the selection when there is one;
  // last is included and never past the last sample. True.
  bool GetSelectionRange(int& first, int& last) const;

  // The play segments of the recordings (their first channels' copies and files).
  bool GetWavePlaySegment(std::span<const CurveRecording> recordings, PlaySegmentList& list) const;
  bool GetLogPlaySegments(std::span<const CurveRecording> recordings, PlaySegmentList& list) const;
  bool GetSelectedWaveSegments(std::span<const CurveRecording> recordings, PlaySegmentList& list) const;
  // Recordings saved beside a log that was cut lie on the shown rows' clock, the stretches cut
  // out closed up. Where `log` holds a cut of its file's own (its kFileCutGroup ranges), each
  // recording gets the pieces that say when its samples behind each seam were recorded; a log
  // without one leaves the recordings one stretch of the clock.
  static void TakeFileCut(NoiseData& wav, const NoiseData& log);
  // Makes a recording channel's copy from its samples, clipped to the time span of the first
  // of the first four log copies that holds samples. False when there is none or a store fails.
  static bool ClipWaveToLogRange(NoiseViewData& copy, NoiseData& wav, std::span<const CurveLogSlot> logSlots);
  // Maps log samples first..last onto this recording copy's samples.
  bool MapLogRangeToWave(int logFirst, int logLast, const NoiseViewData& log, int& first,
                         int& end, float& shift);

  // Edit operations (false for indices outside the channel).
  bool SetRangeValue(int first, int last, float value);
  bool DeleteRange(int first, int last);
  bool DeleteLogRange(int first, int last);
  bool KeepEventRanges(const ViewEventList& events);
  bool KeepRangesOfGroup(const NoiseData& source, int group);
  bool SetValueOutsideEvents(ViewEventList& events, float value);

  bool ReleaseSamples();
  bool IsInEventRange(int index, const std::vector<int>& starts, const std::vector<int>& ends,
                      int count) const;

  // ---- the time each row was recorded ----
  // Every text, list, caption and export that tells when a row of the copy was recorded asks
  // here: edits take rows out and a recording's copy may begin inside the recording, so the
  // start plus the row's place in the copy is not its time.
  // The channel's row that row `row` of the copy was recorded as.
  std::int64_t RecordedRow(std::int64_t row) const;
  // Where row `row` lies on the channel's clock: its channel row, or the sample that row was
  // recorded as where the channel's own samples are not one stretch of the clock. Rows one
  // apart here were recorded one interval (one sample) apart.
  std::int64_t ClockRow(std::int64_t row) const { return m_data.RecordedSample(RecordedRow(row)); }
  // When row `row` was recorded: whole seconds since 1970 and the part of a second after them
  // (0 <= fraction < 1). A level row's time is the channel's start plus its row times the
  // interval; a recording's sample's adds the recording's offset to its start.
  struct RowTime {
    std::int64_t seconds = 0;
    double fraction = 0.0;
  };
  RowTime RecordedTime(std::int64_t row) const;
  // The copy's row that shows the channel's row `recorded`; -1 when the edits took it out.
  std::int64_t ShownRow(std::int64_t recorded) const;
  // Where a recording's copy is placed under the levels shown (s since 1970, whole seconds):
  // its start and offset, which cuts of the levels move with the rows they take out.
  std::int64_t PlacedStart() const {
    return m_data.m_startTime + static_cast<std::int64_t>(std::floor(m_data.m_offset));
  }

  // ---- the view window, one reset per meaning ----
  // A copy shown afresh (a file just opened): its whole time span at the first value zoom,
  // nothing selected, no cursor, no drag under way, and no value range until the opener gives
  // it one (SetValueRange, FitLevelRange).
  void ShowAfresh();
  // Its whole time span again at the first value zoom, no drag under way; the selection, the
  // cursor and the value range stay (the zoom's return, a recording after an edit).
  void ShowWholeSpan();
  // The value axis of a recording's samples: lo..hi.
  void SetValueRange(int lo, int hi) {
    m_yMinExtent = lo;
    m_yMaxExtent = hi;
  }
  // The value axis of levels fitted to what the band shows: the float columns built for band
  // from an empty range (200..0), then the range widened to whole 10 dB (RoundLevelRange); a
  // copy without samples keeps 200..0.
  void FitLevelRange(const BandRect& band);
  // FitLevelRange of several copies, their columns built side by side (BuildColumnDataOf).
  static void FitLevelRanges(tarvex::sync::SideBySidePool& pool, const std::vector<NoiseViewData*>& views,
                             const BandRect& band);
  // A level range widened outward to whole 10 dB; a range of one value becomes 5 dB either
  // side of it.
  static void RoundLevelRange(int& lo, int& hi);

  // ---- zoom, scroll and selection state ----
  int HitTestPlotZone(int x, int y, const BandRect& band) const;
  int PlotMouseDown(const BandRect& band, int x, int y);
  int PlotMouseMove(int x, int y, const BandRect& band, unsigned keys);
  bool PlotMouseWheel(int x, const BandRect& band, int delta);
  int ZoomX(const BandRect& band, int direction);
  int ZoomY(int down);
  bool ZoomToSelection(const BandRect& band);
  void ResizePlot(const BandRect& band);
  void SetSelectionByTime(std::int64_t start, std::int64_t end);
  void GetEventPixelRanges(int plotLeft, int plotRight, const ViewEventList& events,
                           std::vector<int>& x1, std::vector<int>& x2) const;
  int HitTestEvent(int plotLeft, int plotRight, int x, const ViewEventList& events) const;
  // The pointer shape the last mouse call asked for: 0 none, 4027 scroll strip, 4028 drag.
  int PointerShape() const { return m_pointerShape; }

  // ---- overview ----
  // Fills the overview from every sample, and the full-width integer columns with it, on a
  // modal-wait worker. False when the overview cannot be made or written (no room in the
  // temporary folder): it is then closed, and the columns come from the samples alone.
  bool BuildOverview(const BandRect& band, NoiseZipData& zip, const std::string& wavFile,
                     int channel);
  // The integer columns of a recording's band: from the overview when the recording has one
  // and more than kOverviewVisibleSamples samples are visible (or its columns span at least
  // kOverviewColumnEntries entries each, for a recording of at least as many samples as the
  // overview has entries), else from the samples (while
  // the overview is still being built, m_overviewPending, from part of them as
  // BuildCoarseColumns, on pool). An overview whose file cannot be read is closed, and the
  // columns come from the samples. True.
  bool BuildWaveColumns(const BandRect& band, NoiseZipData* zip, tarvex::sync::SideBySidePool& pool);
  // The integer columns of a first picture: a window of up to kOverviewVisibleSamples samples
  // exactly as BuildColumnData; for a longer one each column holds the extremes of at most
  // kCoarseColumnSamples of its samples, read in kCoarsePieces runs spread over the column,
  // so that a long recording shows without reading all of it; a copy of a mapped file reads
  // its columns in parts side by side on pool. True.
  bool BuildCoarseColumns(const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The columns of BuildCoarseColumns read only from samples in the system's memory: a copy of
  // a mapped file reads each run without waiting for the disk, and a run it cannot read so (not
  // all in memory, or the file unreadable there) gives the picture up (a first picture read
  // from the disk at spread places waits on a seek per read; the overview workers' reading in
  // file order brings the exact picture sooner). False
  // when given up, the columns left as they were; a copy held in memory, or a window short
  // enough to be read whole, always builds.
  bool BuildFirstPictureFromMemory(const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The samples a plot of w columns shows (visible, before any minimum) and the first of them,
  // from the zoom's cuts.
  void ColumnWindow(int w, float& visible, std::int64_t& first) const;
  // Set while an overview of this copy is being built in the background.
  bool OverviewPending() const { return m_overviewPending; }
  // A copy whose overview is set pending shows no exact picture until its columns are built.
  void SetOverviewPending(bool pending) {
    m_overviewPending = pending;
    if (pending) m_coarseColumns = true;
  }
  // The columns shown are a first picture from part of the samples (BuildCoarseColumns), or
  // none yet, while the overview is being built: the exact picture is still to come.
  bool ShowsFirstPicture() const { return m_overviewPending && m_coarseColumns; }
  // Where the samples lie, for a reader of its own; false for a copy that is not a mapped
  // file of records of 1 to 4 bytes.
  bool GetMappedSamples(MappedSamples& out) const;
  // The bytes this copy has read from its file so far.
  std::int64_t FileBytesRead() const { return m_reader.BytesRead() + m_partBytesRead; }
  // The WAV trace's columns: the part first..last of this recording over the share
  // startFraction, widthFraction of the plot.
  bool CopyZipWindowToColumns(NoiseZipData& zip, float startFraction, float widthFraction,
                              std::int64_t first, std::int64_t last, const BandRect& plot);

  // ---- drawing ----
  bool DrawBandBackground(const BandRect& band, tarvex::canvas::Canvas& dc);
  bool DrawChannelBand(const BandRect& band, const CurveViewSettings& view,
                       tarvex::canvas::Canvas& dc);
  bool DrawChannelBandOverlay(const BandRect& band, const CurveViewSettings& view,
                              tarvex::canvas::Canvas& dc);
  bool DrawCaptionedPlot(BandRect rect, const CurveViewSettings& view, tarvex::canvas::Canvas& dc);
  // The mark of a picture drawn from part of a recording's samples (a first picture whose
  // overview is still being built): "图形显示处理中" at the right of the strip over the
  // band's plot, until the exact picture is drawn in its place.
  static void DrawPreviewMark(const BandRect& band, tarvex::canvas::Canvas& dc);
  // A recording's band under a log: the plot frame and value axis, then the trace.
  bool DrawWaveOverLog(NoiseZipData* zip, const BandRect& rect, std::span<const CurveLogSlot> logSlots,
                       tarvex::canvas::Canvas& dc);
  // Only the trace, into plot (a plot that another recording's band has drawn), placed at its
  // time within the window of the first log copy that holds samples.
  bool DrawWaveTraceAligned(NoiseZipData* zip, const BandRect& plot, std::span<const CurveLogSlot> logSlots,
                            tarvex::canvas::Canvas& dc);
  bool DrawScrollBar(const BandRect& strip, tarvex::canvas::Canvas& dc);
  bool DrawPlotFrame(const BandRect& rect, tarvex::canvas::Canvas& dc);
  bool DrawValueAxis(const BandRect& axis, int plotLeft, tarvex::canvas::Canvas& dc);
  // The time window the time axis labels: origin seconds after the channel's start to origin
  // plus seconds (the window the curves draw; the whole span before the copy was laid out).
  struct AxisWindow {
    double origin = 0.0;
    double seconds = 0.0;
  };
  AxisWindow TimeAxisWindow() const;
  // Where a copy's trace lies in time as drawn under the levels: its start moved by its
  // offset (s since 1970), for its samples' length in seconds.
  struct TimeSpan {
    double start = 0.0;
    double seconds = 0.0;
  };
  TimeSpan PlacedSpan() const;
  bool DrawTimeAxis(const BandRect& axis, const CurveViewSettings& view,
                    tarvex::canvas::Canvas& dc);
  bool DrawIntCurve(const BandRect& plot, const CurveViewSettings& view,
                    tarvex::canvas::Canvas& dc);
  bool DrawFloatCurve(const BandRect& plot, const CurveViewSettings& view,
                      tarvex::canvas::Canvas& dc);
  bool HighlightEvent(const BandRect& plot, const CurveViewSettings& view, int eventNo,
                      tarvex::canvas::Canvas& dc);
  // The cursor's read-out (of the column set the copy's m_sampleKind draws) and its line.
  bool DrawCursor(const BandRect& band, const CurveViewSettings& view, bool snap,
                  tarvex::canvas::Canvas& dc);
  bool DrawCursorReadout(const BandRect& plot, const CurveViewSettings& view, bool snap,
                         tarvex::canvas::Canvas& dc);
  // The time axis and the cursor read-out tell clock times (else times relative to the
  // window's left edge): never after rows were taken out, nor when the view asks for relative
  // times.
  bool ShowsClockTime(const CurveViewSettings& view) const;
  // The text of the last read-out drawn (lines separated by '\n'); empty when the cursor lay
  // outside the plot or there was nothing to read.
  const std::string& ReadoutText() const { return m_readoutText; }
  // A text the last drawing showed, with the rectangle its text covers.
  struct DrawnLabel {
    std::string text;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
  };
  const std::vector<DrawnLabel>& TimeLabels() const { return m_timeLabels; }    // of the last time axis drawn
  const std::vector<DrawnLabel>& ValueLabels() const { return m_valueLabels; }  // of the last value axis drawn
  // The vertical channel name of the last captioned plot.
  const DrawnLabel& Caption() const { return m_caption; }
  bool DrawCursorLine(const BandRect& band, tarvex::canvas::Canvas& dc);
  // The plot x of the cursor in a band.
  int CursorPlotX(const BandRect& band) const;
  bool DrawSelection(const BandRect& band, tarvex::canvas::Canvas& dc);
  // Whether DrawSelection draws anything (a selection or the cursor line).
  bool HasSelectionOverlay() const { return m_selStart != m_selEnd || m_cursorPos > 0.0f; }
  bool DrawPlayPosition(const BandRect& band, std::int64_t start, std::int64_t end,
                        std::int64_t now, float fraction, tarvex::canvas::Canvas& dc);

  // Value-axis tick step: result 5 or 2, the step and the final spacing n (in/out).
  static int CalcValueTickStep(int pixels, int& spacing, int span, int& step);
  // Time-axis tick step over left..right for a span in seconds: false when a slot is under 2
  // pixels or the span is not positive.
  static bool CalcTimeTickStep(int left, int right, double span, int slots, double& step,
                               int& labelInterval);
  // Control points C0..Cn+1 of the uniform cubic B-spline through points.
  struct IntPoint {
    int x = 0;
    int y = 0;
  };
  static std::vector<IntPoint> ComputeSplineControlPoints(const std::vector<IntPoint>& points);
  // The elapsed-time label of a time-axis tick.
  static std::string FormatElapsedLabel(double elapsed, double step, double span);
  // The clock-time label of a time-axis tick `at` seconds after `start`: "%H:%M:%S", with the
  // decimals of a second that the step needs when it is under a second.
  static std::string FormatClockLabel(std::int64_t start, double at, double step);

  // The recording's time offset, ms, -1000..1000 (its own copy's, shown and edited here).
  int WaveOffsetMs() const { return m_waveOffsetMs; }
  void SetWaveOffsetMs(int ms) { m_waveOffsetMs = ms; }

  // ---- what the copy shows, read ----
  int ChannelNo() const { return m_channelNo; }
  const NoiseDataCore& Data() const { return m_data; }
  // The band's top, bottom and the base line of its value labels, as laid out last.
  int BandTop() const { return m_yTop; }
  int BandBottom() const { return m_yBottom; }
  int LabelBase() const { return m_yLabelBase; }
  // Which column set draws the trace: 0 integer samples, 1 float levels.
  int SampleKind() const { return m_sampleKind; }
  // The horizontal zoom: the window's cut-offs left and right in pixels of a full scale
  // of ZoomScale() pixels (0: no zoom yet).
  float CutLeft() const { return m_cutLeft; }
  float CutRight() const { return m_cutRight; }
  int ZoomScale() const { return m_plotWidth; }
  // The value axis: ValueMin()..ValueMax() and the value zoom's level.
  int ValueMax() const { return m_yMaxExtent; }
  int ValueMin() const { return m_yMinExtent; }
  int ValueZoom() const { return m_yZoomLevel; }
  bool Dragging() const { return m_dragging; }
  bool Selecting() const { return m_selecting; }
  float DragAnchor() const { return m_dragAnchorX; }
  // The selection's ends and the cursor, in pixels of the full scale (cursor 0: none).
  float SelStart() const { return m_selStart; }
  float SelEnd() const { return m_selEnd; }
  float CursorPos() const { return m_cursorPos; }
  const ColumnSet<std::int32_t>& IntColumns() const { return m_intColumns; }
  const ColumnSet<float>& FloatColumns() const { return m_floatColumns; }
  std::uint32_t CurveColour() const { return m_curveColour; }
  // 1 when the band marks its event ranges.
  int ShowEvents() const { return m_showEvents; }
  // 0 clock times, 1 times relative to the window (rows were taken out).
  int TimeAxisMode() const { return m_timeAxisMode; }

  // ---- what the copy shows, changed ----
  // The channel of the file the copy maps (from 1).
  void SetFileChannel(int channel) { m_channelNo = channel; }
  // The band's layout, as the view lays its bands out; TakeBandLayout shares another copy's
  // band (a recording drawn in the band of another).
  void SetBandLayout(int top, int bottom, int labelBase) {
    m_yTop = top;
    m_yBottom = bottom;
    m_yLabelBase = labelBase;
  }
  void TakeBandLayout(const NoiseViewData& from) { SetBandLayout(from.m_yTop, from.m_yBottom, from.m_yLabelBase); }
  // The trace drawn from the integer (0) or float (1) columns, in colour.
  void ShowSamplesAs(int kind) { m_sampleKind = kind; }
  void SetCurveColour(std::uint32_t colour) { m_curveColour = colour; }
  // The horizontal window: cut-offs left and right in pixels of a full scale of `scale`
  // pixels (a window the user zoomed or scrolled to).
  void ShowWindow(float cutLeft, float cutRight, int scale) {
    m_cutLeft = cutLeft;
    m_cutRight = cutRight;
    m_plotWidth = scale;
  }
  void SetZoomCuts(float cutLeft, float cutRight) { ShowWindow(cutLeft, cutRight, m_plotWidth); }
  // The selection from start to end (equal: none) and the cursor, in pixels of the full scale.
  void Select(float start, float end) {
    m_selStart = start;
    m_selEnd = end;
  }
  void PlaceCursor(float x) { m_cursorPos = x; }
  void SetValueZoom(int level) { m_yZoomLevel = level; }
  // The point a drag of the window started from.
  void SetDragAnchor(float x) { m_dragAnchorX = x; }
  // The mouse let go: no drag or selection under way.
  void EndDrag() { m_dragging = m_selecting = false; }
  void ShowEventRanges(bool show) { m_showEvents = show ? 1 : 0; }
  void SetTimeAxisMode(int mode) { m_timeAxisMode = mode; }
  // The integer columns an overview kept for the band's width, with no float columns.
  void TakeOverviewColumns(ColumnSet<std::int32_t> columns, int width) {
    m_intColumns = std::move(columns);
    m_floatColumns.Reset(width);
    m_coarseColumns = false;
  }
  // Where the copy lies in time: its start (s since 1970) and its offset (s) behind it; a
  // recording's copy is moved by its time offset and by cuts of the levels it lies under.
  void SetStartTime(std::int64_t start) { m_data.m_startTime = start; }
  void SetOffset(float offset) { m_data.m_offset = offset; }
  void ShiftOffset(float by) { m_data.m_offset += by; }
  // The channel taken whole as the copy (its description, counts, rate, times, format and any
  // samples it holds; no edit log), for a copy laid out before or without a channel to copy:
  // the samples' level runs and the rows' recorded times start over with it.
  void TakeChannel(NoiseDataCore channel);
  // The waveform gain (percent) the copy's samples are drawn with; the columns drawn with the
  // old one are the caller's to build again.
  void SetWaveMagnification(int percent) { m_data.m_sampleScale = percent; }
  // The copy's samples are its recording's file itself, mapped, with the copy's edits.
  bool MapsFile() const { return m_data.m_paged && m_data.m_store.IsMapped(); }
  // Opens player on the copy's mapped samples: length bytes from the first, the format from
  // the file at path (as WavePlayer::Open).
  bool OpenPlayer(WavePlayer& player, std::int64_t length, const std::string& path);

  // Samples held (the store's record count when paged, else the in-memory array's size).
  std::int64_t StoreCount() const;
  // The samples a second of the trace holds (a paged copy's store tells its rate).
  double SamplesPerSecond() const { return m_data.m_paged ? m_data.m_store.GetTag() : m_data.m_sampleRate; }
  // Reads sample i as an integer (integer reading, IEEE float scaled) or as a float level.
  bool ReadInt(std::int64_t i, std::int32_t& value);
  bool ReadFloat(std::int64_t i, float& value);
  bool WriteFloat(std::int64_t i, float value);
  // Calls fn(first index, values, count, valid) for blocks of samples first..first+count-1
  // read by integer reading; valid is null when every value of the block was read, else one
  // flag per value. Reads by blocks, never one record at a time.
  void ForEachIntBlock(std::int64_t first, std::int64_t count,
                       const std::function<void(std::int64_t, const std::int32_t*, int,
                                                const unsigned char*)>& fn);
  void ForEachFloatBlock(std::int64_t first, std::int64_t count,
                         const std::function<void(std::int64_t, const float*, int,
                                                  const unsigned char*)>& fn);

private:
  // BuildCoarseColumns' columns, built aside and taken whole; a mapped copy's runs read as
  // `how` says. False (nothing taken) when a run read only from memory would have waited.
  bool BuildCoarseColumnsReading(const BandRect& band, tarvex::sync::SideBySidePool& pool, StoreRead how);

  // The channel's description and samples, with the copy's edits.
  NoiseDataCore m_data;
  // The overview of a recording fills the copy's integer columns from its entries.
  friend class NoiseZipData;
  friend void OverviewThreadProc(struct OverviewRequest& request, tarvex::sync::ProgressSink& sink);
  int m_channelNo = 0;
  int m_yTop = 0;
  int m_yBottom = 0;
  int m_yLabelBase = 0;
  int m_sampleKind = 0;
  float m_cutLeft = 0.0f;
  float m_cutRight = 0.0f;
  int m_plotWidth = 0;
  int m_yMaxExtent = 0;
  int m_yMinExtent = 0;
  int m_yZoomLevel = 0;
  bool m_dragging = false;
  bool m_selecting = false;
  float m_dragAnchorX = 0.0f;
  float m_selStart = 0.0f;
  float m_selEnd = 0.0f;
  float m_cursorPos = 0.0f;
  BandRect m_bandRect;
  ColumnSet<std::int32_t> m_intColumns;
  ColumnSet<float> m_floatColumns;
  std::uint32_t m_curveColour = 0xFF000000u;
  int m_showEvents = 0;
  int m_timeAxisMode = 0;
  int m_pointerShape = 0;
  bool m_overviewPending = false;
  bool m_coarseColumns = false;  // the integer columns were read from part of the samples
  std::string m_readoutText;
  std::vector<DrawnLabel> m_timeLabels;
  std::vector<DrawnLabel> m_valueLabels;
  DrawnLabel m_caption;
  int m_waveOffsetMs = 0;
  void CopyHeaderFrom(const NoiseDataCore& source);
  bool ReadRaw(std::int64_t i, std::uint32_t& raw);
  bool WriteRaw(std::int64_t i, std::uint32_t raw);
  std::int32_t RawToInt(std::uint32_t raw) const;
  // Removes records first..last of the store (memory stores move the records behind them).
  void RemoveRecords(std::int64_t first, std::int64_t last);
  void SetCounts(std::int64_t n);
  void UpdateExtents(float v);
  // Sets the log's duration and end time from its count (with the 0.4 s rounding).
  void UpdateLogDuration();
  bool ReadRawBlock(std::int64_t first, int n, std::uint32_t* raw, unsigned char* valid,
                    bool& allValid);
  // Reads bytes of a mapped store's file straight from the file (positioned reads, no
  // window remapping); false when the file cannot be read there.
  bool ReadStoreBytes(std::int64_t offset, std::int64_t length, unsigned char* dest);
  // The float columns of a wide window through the level runs: the same extremes and extents
  // as reading every sample. False (nothing changed) where the runs cannot stand in for the
  // samples: levels not held in memory, columns under kLevelRunColumnSamples or thinned, a
  // NaN or a negative zero among the levels (their extremes depend on the reading order).
  bool BuildFloatColumnsFromRuns(const std::vector<std::int64_t>& bounds, int w);
  // The levels as 4-byte records in memory and their number, or null.
  const unsigned char* LevelRecords(std::int64_t& count) const;
  // Brings the runs up to date with the samples; false when they cannot be used.
  bool UpdateLevelRuns(const unsigned char* records, std::int64_t count);
  // Samples from index first on have changed (or moved): runs that reach them are made again
  // when next needed.
  void SamplesChanged(std::int64_t first);
  // Per run of kLevelRunSamples: the largest and smallest level, and the largest trunc + 1
  // and smallest trunc - 1 of its levels other than the invalid marker (INT_MIN / INT_MAX
  // when it has none), as the extents take them.
  std::vector<float> m_runHi;
  std::vector<float> m_runLo;
  std::vector<int> m_runExtentHi;
  std::vector<int> m_runExtentLo;
  std::int64_t m_runsValid = 0;  // leading runs that hold their samples' extremes
  const unsigned char* m_runRecords = nullptr;  // the records the runs were made from
  int m_runMarker = 0;           // the invalid marker they were made with
  std::int64_t m_firstBadRun = -1;  // the first valid run with a NaN or negative zero, or -1
  // Where the copy's rows were recorded: piece k holds rows m_rowPieces[k].shown up to the
  // next piece's, recorded as rows m_rowPieces[k].recorded and on. Always one piece at least.
  struct RowPiece {
    std::int64_t shown = 0;
    std::int64_t recorded = 0;
  };
  std::vector<RowPiece> m_rowPieces{RowPiece{}};
  // The recorded time of the channel's row 0 (as RecordedTime splits it), taken from the
  // channel when the copy is made, before any edit moves the copy's start or offset.
  std::int64_t m_recordedStart = 0;
  double m_recordedOffset = 0.0;
  // The copy's rows from now on are the channel's rows from `first` on.
  void ResetRowPieces(std::int64_t first);
  // Rows first..last of the copy are gone; the rows behind them move up.
  void RemoveRowPieces(std::int64_t first, std::int64_t last);
  // Appends to out the pieces of rows from..to of `old` (to may lie past the copy's end),
  // shown from row `at` on.
  static void AppendRowPieces(const std::vector<RowPiece>& old, std::int64_t from, std::int64_t to,
                              std::int64_t at, std::vector<RowPiece>& out);
  StoreFileReader m_reader;
  std::int64_t m_partBytesRead = 0;  // read by readers of the copy's parts (BuildCoarseColumns)
  std::vector<std::uint32_t> m_rawBuffer;
  std::vector<unsigned char> m_validBuffer;
  std::vector<std::int32_t> m_intBuffer;  // ForEachIntBlock's values
  std::vector<unsigned char> m_byteBuffer;
};

// The largest and smallest of values[0..n-1] (n > 0), eight lanes at a time.
template <typename T>
inline void RunMinMax(const T* v, int n, T& hi, T& lo) {
  int q = 0;
  T h = v[0];
  T l = v[0];
  if (n >= 16) {
    T hs[8];
    T ls[8];
    for (int k = 0; k < 8; ++k) hs[k] = ls[k] = v[k];
    for (q = 8; q + 8 <= n; q += 8) {
      for (int k = 0; k < 8; ++k) {
        hs[k] = v[q + k] > hs[k] ? v[q + k] : hs[k];
        ls[k] = v[q + k] < ls[k] ? v[q + k] : ls[k];
      }
    }
    for (int k = 0; k < 8; ++k) {
      h = hs[k] > h ? hs[k] : h;
      l = ls[k] < l ? ls[k] : l;
    }
  }
  for (; q < n; ++q) {
    h = v[q] > h ? v[q] : h;
    l = v[q] < l ? v[q] : l;
  }
  hi = h;
  lo = l;
}

// When sample k of a recording of `rate` samples a second whose sample 0 was recorded at
// start + offset (s since 1970) was recorded; whole seconds are taken apart in integers, so a
// sample far beyond 2^24 keeps its fraction. The start itself for a rate of 0.
NoiseViewData::RowTime RecordingSampleTime(std::int64_t k, int rate, std::int64_t start, double offset);

// Reads a value of the given kind and flags from raw record bits.
std::int32_t DecodeIntSample(std::uint32_t raw, int bytesPerSample);
