#pragma once
// The one owner of what a curve view shows: which kind of data is open, the recordings and
// level logs with their overviews and display copies, the view's events, its settings and its
// play position. The window (CTarvexView) draws this state and turns input into changes of it;
// the property grid's rules, the main frame's openers and the test host read and edit it here,
// never the window's members. No toolkit here.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "curveview/CurveEdits.h"
#include "curveview/CurveStatistics.h"
#include "curveview/NoiseViewData.h"
#include "curveview/NoiseZipData.h"
#include "curveview/CurveRecording.h"
#include "curveview/DocDisplay.h"
#include "import/CurveSettings.h"
#include "document/NoiseData.h"

// What a curve view shows. The values are the view's mode numbers as stored and shown by the
// program (a state dump, the grid's content choice).
enum class CurveContent : int {
  kNothing = 0,     // an empty view, or one whose load failed
  kLogs = 2,        // the eight level-log slots, optionally with recordings aligned to them
  kRecording = 3,   // one recording on its own
  kDocData = 5,     // the document's sample records
  kDocDataAlt = 6,  // the same, opened by the second document-data request
};

// What a kind of content is, as the view, its commands, the grid and playback ask it. KindOf
// is the one place that tells the kinds apart; everything that behaves by kind asks one of
// these questions.
struct CurveKind {
  bool empty;         // nothing is open: an empty view, or one whose open failed
  bool levels;        // the log slots are drawn, with the recordings aligned beneath them
  bool waveforms;     // the recordings are drawn on their own
  bool documentData;  // the document's sample records are drawn
  bool documentInput; // the mouse, wheel, menus, grid, zoom-command state and analyses act on
                      // the document's records (the first request's view; the second's only
                      // shows them)
  // Curves drawn from display copies (levels or waveforms): zoomed, sized, played and edited
  // through the copies.
  constexpr bool Curves() const { return levels || waveforms; }
};

constexpr CurveKind KindOf(CurveContent content) {
  //                                  empty  levels waves  docData docInput
  switch (content) {
    case CurveContent::kLogs:        return {false, true,  false, false, false};
    case CurveContent::kRecording:   return {false, false, true,  false, false};
    case CurveContent::kDocData:     return {false, false, false, true,  true};
    case CurveContent::kDocDataAlt:  return {false, false, false, true,  false};
    case CurveContent::kNothing:     break;
  }
  return {true, false, false, false, false};
}

// What a change of the state asks of the window that shows it.
enum class CurveChange {
  kFacts,    // what the status panes and the property grid tell; the picture stays as drawn
  kPicture,  // the picture as well: the curves are drawn again
};

class CurveViewState {
 public:
  // ---- What is open ----
  CurveContent Shows() const { return m_viewMode; }
  void SetShows(CurveContent content) {
    if (content == m_viewMode) return;
    m_viewMode = content;
    Changed();
  }
  // What the kind shown is (see KindOf).
  CurveKind Kind() const { return KindOf(m_viewMode); }
  bool ShowsDocData() const { return Kind().documentData; }
  // Level logs read from path are shown.
  bool ShowsLogOf(const std::string& path) const;
  // Exactly the one recording read from path is shown on its own.
  bool ShowsRecordingOf(const std::string& path) const;
  // The first recording's path, else the log's path (empty when neither is open).
  std::string ShownFile() const;
  // How many level slots hold samples.
  int LevelChannelCount() const;

  // ---- Taking what an open read whole ----
  // Each road that changes what the view shows reads its files aside and hands them over
  // here whole; nothing of what was shown before stays (the log slots, the recordings with
  // their overview files, the events, the files' names), and a read that failed never gets
  // here, so the view then shows what it showed.
  // The eight slots of a log read whole, each channel with its display copy (a channel without
  // samples has none). False when a copy could not be made.
  static bool MakeLogSlots(std::array<NoiseData, 8> channels, std::array<CurveLogSlot, 8>& slots);
  // Shows a log read from path (caption its name) whole: its slots, the recordings opened with
  // it (their copies made against those slots), where it came from (-1 a file on disk),
  // whether it was asked for as a saved log, and the settings that came with it (a saved
  // log's; none: the view's stay). The opener draws what it took.
  void TakeLog(const std::string& path, const std::string& caption, std::array<CurveLogSlot, 8> slots,
               std::vector<CurveRecording> recordings, int source, bool savedLog,
               const std::optional<CurveSettings>& settings = std::nullopt);
  // Shows one recording read whole (caption its file's name) on its own, its copies made (a
  // list of that one: the copies are made where they stay).
  void TakeRecording(const std::string& caption, std::vector<CurveRecording> recording, int source);
  // Shows the document's records (kDocData or kDocDataAlt).
  void ShowDocument(CurveContent mode);

  // ---- The files opened ----
  // The log read last (empty when none was), and the name of the log or recording opened last.
  const std::string& LogPath() const { return m_logPath; }
  const std::string& FileCaption() const { return m_fileCaption; }
  // The instrument what is shown came from, -1 a file on disk.
  int SourceDevice() const { return m_sourceDevice; }
  // The last log request was the saved-log road.
  bool LogOpenedAsSavedLog() const { return m_logOpenedAsSavedLog; }
  // A log that the instrument's disk could not give is being fetched from its flash into an
  // empty view: the view is named after the log (its path and caption) until the fetched log
  // is taken (nothing of a file shown before would stay).
  void BeginFetch(const std::string& path, const std::string& caption);
  // The log request taken (the saved-log road or an instrument log's).
  void TakeLogRequest(bool savedLog) {
    if (savedLog == m_logOpenedAsSavedLog) return;
    m_logOpenedAsSavedLog = savedLog;
    Changed();
  }
  // What is shown came from instrument (-1 a file on disk).
  void TakeSource(int instrument) {
    if (instrument == m_sourceDevice) return;
    m_sourceDevice = instrument;
    Changed();
  }

  // ---- Recordings ----
  // The recordings open, in the order they were found, read only. Their number, files and
  // channels change only through the takes and FreeWaveData; their copies through the steps
  // below (the window's view of them, the edits, the grid's offset and gain).
  std::span<const CurveRecording> Recordings() const { return m_recordings; }
  bool HasRecordings() const { return !m_recordings.empty(); }
  // The recordings carry second channels (all of them, or none).
  bool HasSecondChannels() const { return !m_recordings.empty() && m_recordings.front().right.has_value(); }
  // Takes the recordings opened, read whole: a second channel is kept on every one when any
  // holds samples on it, else on none. The chosen recording stays when it is still open.
  void TakeRecordings(std::vector<CurveRecording> recordings);
  int GetChannelCount() const { return int(m_recordings.size()); }
  int GetFirstChannelRate() const {
    return m_recordings.empty() ? 0 : m_recordings.front().left.samples.m_sampleRate;
  }
  // Closes the recordings whose files another program changed since they were opened
  // (CurveRecording::FileChanged), with their copies and overview files, and returns their
  // files in order (none: nothing changed). The others stay, the chosen one with them when it
  // does; a recording's view that loses its recording shows nothing. A picture change.
  std::vector<std::string> CloseChangedRecordings();
  // The recording listed under fileName while its copy holds other than all its samples;
  // -1 otherwise.
  int FindChannelByFileName(const std::string& fileName) const;
  // What a player of recording `recording` reads: the first channel as shown, its copy's
  // samples where they map the file (the view's edits taken out), else its samples as read;
  // null when there is no such recording.
  const NoiseDataCore* PlayedChannel(std::size_t recording) const;
  // Opens player on PlayedChannel(recording): length bytes from its first sample, the format
  // from the file at path (as WavePlayer::Open). False when there is no such recording.
  bool OpenPlayer(std::size_t recording, WavePlayer& player, std::int64_t length, const std::string& path);

  // ---- The level-log slots ----
  // The eight slots, each its channel as read and its display copy, read only. The channels
  // change only through TakeLog, TakeLogChannels, the edits (EditData) and FreeLogData; the
  // copies through those and the steps below.
  std::span<const CurveLogSlot, 8> LogSlots() const { return m_logSlots; }
  // The channels as read, slot by slot, and the display copies (read only).
  auto LogChannels() const {
    return std::views::transform(m_logSlots, [](const CurveLogSlot& s) -> const NoiseData& { return s.channel; });
  }
  auto LogCopies() const {
    return std::views::transform(m_logSlots, [](const CurveLogSlot& s) -> const NoiseViewData& { return s.copy; });
  }
  // The clipboard's texts of the levels (see SelectionText.h): the selected rows of the first
  // level copy, and the marked events' rows. A copy reads its store as it goes.
  int SelectedLevelsText(std::string& text);
  int MarkedEventsText(std::string& text);
  // Runs command with an editor over the level slots, the recordings and the events (the
  // data edits, undo and restore: a cut changes the channels' edit logs, the copies and the
  // events together). When command throws, all of them go back to what they were before and
  // the exception goes on. The copies' own changes are the window's to draw.
  void EditData(int& groupCounter, const BandRect& band, const CurveEditor::Hooks& hooks,
                const std::function<void(CurveEditor&)>& command);
  // The first slot holding samples, -1 when none does.
  int FirstLogSlot() const;
  // Takes the eight channels of a log read whole, each with a display copy made from it (a
  // channel without samples has no copy). False when a copy could not be made: the slots
  // then stay as they were.
  bool TakeLogChannels(std::array<NoiseData, 8> channels);

  // ---- The picture of the document's records ----
  const DocDisplay& DocRange() const { return m_docDisplay; }
  // The document has taken readCount reads and holds count records: a read not seen before
  // starts the picture over.
  void FollowDocRead(int readCount, int count);
  // The picture of count records drawn over width columns: the step fitted to them at the
  // magnification, and the step that shows them all.
  void FitDocPicture(int count, int width) {
    m_docDisplay.FitStep(count, width);
    m_docDisplay.SetFullViewStep(count, width);
  }
  // The picture scrolled to begin at record index.
  void ScrollDocPicture(int index) { m_docDisplay.SetBegin(index); }
  // The picture's magnification changed by steps (the wheel), the step fitted again.
  void ZoomDocPicture(int steps, int count, int width) { m_docDisplay.Zoom(steps, count, width); }
  // Records begin..end of count shown over width columns (a rectangle dragged).
  void ShowDocRecords(int begin, int end, int count, int width) { m_docDisplay.ShowRange(begin, end, count, width); }
  // The magnification the user typed (the grid's 放大倍数) for count records.
  void SetDocMagnification(int magnification, int count) { m_docDisplay.SetLineStep(magnification, count); }

  // ---- The view's events (starts, ends, highlight marks) ----
  const ViewEventList& Events() const { return m_events; }
  // The events found on a level channel take the place of those the view had.
  void TakeEvents(ViewEventList events);
  // The highlight mark of event eventNo (1-based); -1 when the event has no mark.
  int EventMark(int eventNo) const;
  // Highlights event eventNo or takes its highlight off; false (nothing changed) when the
  // event has no mark. The window draws the highlight where it sets it, and neither the status
  // panes nor the grid tell it: no change is signalled.
  bool MarkEvent(int eventNo, bool marked);

  // The time the picture shows, as it draws it: the window of its time axis (of the first
  // level copy holding samples, or of the recording shown on its own; s since 1970 and its
  // length), nothing while no copy holds samples.
  std::optional<NoiseViewData::TimeSpan> TimeWindowShown() const;
  // Each recording open, in order: its file's name and where its trace lies in time as drawn.
  std::vector<std::pair<std::string, NoiseViewData::TimeSpan>> RecordingSpansShown() const;

  // The time labels shown: relative where the user chose them or where rows were taken out of
  // the levels shown (the copies' state, which is never kept as the user's choice).
  bool ShowsRelativeTime() const;
  // The status text of the time labels shown ("绝对时间" or "相对时间").
  std::string TimeAxisText() const;

  // ---- The recording chosen in the view-properties grid ----
  // The chosen recording (0-based): one of those open, 0 when none is.
  int CurrentRecording() const { return m_currentWav; }
  // Chooses recording index when it is one of those open; false (nothing changed) otherwise.
  bool ChooseRecording(int index);
  // The chosen recording's offset against the log, in ms (0 when none is open).
  int ChosenRecordingOffsetMs() const;
  // Moves the chosen recording (both its channels' copies) to ms of offset against the log,
  // kept within ±1000 ms; false when no recording copy is open.
  bool ShiftChosenRecording(int ms);
  // Stores the sensitivity of one channel (0 the first, 1 the second) of every recording: n,
  // or 1 for n <= 0.
  void SetSensitivity(int channel, int n);
  // The waveform gain of every recording and of its display copy, whose columns are built
  // again for the band rect: n, or 100 for n <= 0.
  void SetWaveGain(int n, const BandRect& rect);

  // ---- What the display copies show: the window's steps on them ----
  // The window lays its curves out in band (its client area) and draws what these steps
  // leave: each changes the copies of what is shown (the levels with the recordings under
  // them, or the recordings on their own) and builds again the columns it moved, on the
  // window's pool. None is signalled: the window draws where it takes the step.
  // A zoom step: the time window narrowed (a tenth cut off each side) or widened again, the
  // value axis widened (a level up) or narrowed (NoiseViewData::ZoomX, ZoomY).
  enum class CopyZoom { kNarrowTime, kWidenTime, kWidenValues, kNarrowValues };
  // One zoom step of every shown copy holding samples.
  void ZoomShown(CopyZoom zoom, const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The wheel turned by delta with the pointer at x: the levels and the recordings under them
  // scroll together; recordings on their own as well.
  void WheelShown(int x, int delta, const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // Every shown copy holding samples zoomed to its selection. False at the first one without
  // a selection (those before it stay zoomed; a level copy's columns are built, a recording's
  // wait for the next step that builds them) and when neither levels nor recordings are shown.
  bool ZoomShownToSelections(const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The zoom's return: every shown copy holding samples shows its whole time span again, the
  // levels' value axes fitted to it, the recordings' at the value range of their samples.
  void ShowWholeSpans(const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The mouse pressed at x, y: every shown copy holding samples takes the press
  // (NoiseViewData::PlotMouseDown) and those it moved build their columns. The answer of the
  // last copy (0 when none took it).
  int PressShown(int x, int y, const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // A double click at x, y: as a press, nothing built. The answer of the last copy; slot: the
  // last level slot that took it (-1 none).
  int DoublePressShown(int x, int y, const BandRect& band, int& slot);
  // The mouse moved to x, y with keys (NoiseViewData::PlotMouseMove), as a press.
  int DragShown(int x, int y, unsigned keys, const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The recordings' first channels select start..end (s since 1970), a range marked
  // elsewhere.
  void SelectRecordingsByTime(std::int64_t start, std::int64_t end);
  // The mouse let go: no copy drags or selects any more.
  void EndDrags();
  // The copies laid out for band at a new size, the shown ones' columns built for it.
  void FitShown(const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The event ranges shown on level slot `slot` (a slot outside 0..7: on none).
  void ShowEventsOn(int slot);
  // Events recognised on level slot `slot` at the settings' threshold and shortest duration
  // take the place of those the view had, shown on that slot.
  void RecognizeEventsOn(int slot);

  // ---- Showing what an open took ----
  // The log just taken shown afresh for band: its recordings' copies at the value range of
  // their samples with their columns (overviews for long ones, behind a progress display from
  // five recordings on), the level copies' value axes fitted to their whole span.
  void ShowLogAfresh(const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The recording just taken shown afresh for band (levelMeter: read by the level meter's
  // loader, whose first channel keeps the signed range of its samples): a long channel's
  // overview goes to overviews to be built in the background, its picture to come (or is built
  // here when a worker cannot read it); a short one's columns are built.
  void ShowRecordingAfresh(const BandRect& band, bool levelMeter, BackgroundOverviews& overviews);
  // The first pictures of the channels whose overviews are being built and that show no
  // columns yet: from part of their samples (BuildFirstPictureFromMemory), read in parts side
  // by side on pool, and only when those samples are in the system's memory. False when none
  // was built.
  bool BuildFirstPictures(const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The exact full-width columns the overview workers read first taken by the first
  // recording's channels that still show their first picture of the whole span in band (the
  // overviews follow); false when none took them (the picture stays as it is). None are taken
  // from a recording that another program changed.
  bool ShowOverviewColumns(const BackgroundOverviews& overviews, const BandRect& band);
  // The recordings' columns built again for band after their copies changed (an open, an
  // edit): a long copy's overview with them; behind a progress display from five recordings on.
  void BuildRecordingColumns(const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // The overviews built in the background taken over by the first recording's channels (one
  // stopped or unreadable is built here), their columns built again for band unless made for
  // it at the whole span. False when the picture stays as it was (its exact columns were
  // shown already).
  bool TakeOverviews(BackgroundOverviews& overviews, const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // No recording's overview is being built any more.
  void DropPendingOverviews();
  // A recording's overview is being built in the background.
  bool OverviewsPending() const;
  // True once since a recording's overview could not be made or was dropped (no room in the
  // temporary folder): the picture is then drawn from the recording itself, and the view says
  // why it is slower.
  bool TakeOverviewLost() { return std::exchange(m_overviewLost, false); }

  // ---- Pictures of the copies ----
  // The levels' picture (with the recordings aligned under them) into dc over r. False, with
  // nothing drawn, when the divided display has no band to show.
  bool DrawLevels(tarvex::canvas::Canvas& dc, const BandRect& r, const CurveViewSettings& s);
  // The recording's picture (one band a channel) into dc over r.
  void DrawRecordings(tarvex::canvas::Canvas& dc, const BandRect& r, const CurveViewSettings& s);
  // The selection or cursor line of the first shown copy is there to draw, and its drawing.
  bool HasSelectionOverlay() const;
  void DrawSelectionOverlay(const BandRect& band, tarvex::canvas::Canvas& dc);
  // The cursor's read-outs and line over the shown bands (snap: to the nearest column).
  void DrawCursorOverlay(bool snap, const BandRect& r, const CurveViewSettings& s, tarvex::canvas::Canvas& dc);
  // Event eventNo (1-based) of level slot `slot` highlighted, into plot.
  void HighlightEvent(int slot, int eventNo, const BandRect& plot, const CurveViewSettings& s,
                      tarvex::canvas::Canvas& dc);
  // The play line at sample of recording `recording` over the shown picture.
  void DrawPlayPosition(std::size_t recording, std::int64_t sample, const BandRect& band, tarvex::canvas::Canvas& dc);

  // ---- Analyses of the copies ----
  // The statistics of count rows of level slot `slot` from row first.
  StatisticsRecord SlotStatistics(int slot, std::int64_t first, std::int64_t count,
                                  const StatisticsSettings& settings);
  // A recording's first channel takes the sensitivity the octave analysis normalises it to
  // (NormaliseOctSensitivity); the grid shows it when next built.
  void NormaliseRecordingSensitivity(std::size_t recording);

  // ---- Settings ----
  const CurveSettings& Settings() const { return m_settings; }
  // The settings chosen (the settings file read, a saved log's, the grid's edits).
  void ChangeSettings(const CurveSettings& settings);
  // The view's event threshold follows the one its document took.
  void FollowEventThreshold(int level) {
    m_settings.m_eventMinLevel = level;
    Changed();
  }
  // The time labels switched between absolute and relative (the axis's menu).
  void ToggleTimeLabels() {
    m_settings.m_xAxisMode = m_settings.m_xAxisMode == 0 ? 1 : 0;
    Changed(CurveChange::kPicture);
  }
  // The playback volume, kept within 0..100.
  void SetVolume(int volume);

  // What holds between any two steps, for the tests to ask after each: each recording has
  // its file, every recording has a second channel or none does, the chosen recording is one
  // of them, a log slot's copy holds rows only while its channel holds samples; what is held
  // fits the kind shown (levels only behind a log's view, at most one recording and no levels
  // behind a recording's, no file's data behind the document's records or an empty view,
  // events only with levels); each event not used up by an edit has its first and last sample
  // within the level rows (those of the copy that shows the events), its last not before its
  // first, and begins after the event before it ends. Empty when the state is whole, else
  // what is broken.
  std::string CheckInvariants() const;

  // ---- The change signal ----
  // listener is called after each operation that changed what the view shows (what is open,
  // the files, the recordings, the recording chosen, the settings, the events let go of;
  // setting what the state already holds is no change); the window that shows the state
  // listens, and its status panes and the property grid follow from there. kPicture asks for
  // the curves to be drawn again: the settings the picture is drawn with (colours, display
  // mode, curve kind, time labels), the waveform gain, and a recording moved against the levels
  // shown. What opening a file changes is drawn by the opener once its copies are built, and
  // changes the window makes to the channels' copies themselves (zoom, selection, edits) are
  // its own and are drawn where it makes them.
  void OnChange(std::function<void(CurveChange)> listener) { m_onChange = std::move(listener); }

  // Lets go of the log slots and their copies (their edit logs and time-axis state with them)
  // and of the view's events.
  void FreeLogData();
  // Lets go of the recordings, their copies, their overview files (closed and removed) and
  // their file names; the next recording opened starts as the chosen one.
  void FreeWaveData();
  void FreeEventData();

 private:
  // The first level copy holding samples (levels shown) or the first recording's first
  // channel: the one whose selection and cursor are drawn; null when there is none.
  NoiseViewData* SelectionCopy();
  const NoiseViewData* SelectionCopy() const;
  // The recordings' columns built again for band after a zoom, scroll or size: from their
  // overviews where open; from five recordings on behind a progress display, a long copy's
  // overview built with them for kind 1.
  void RebuildRecordingColumns(const BandRect& band, int kind, tarvex::sync::SideBySidePool& pool);
  // Those builds of every recording behind a progress display: kind 0 the columns from the
  // overviews, 1 a long copy's overview with its columns.
  void RunRecordingBuilds(const BandRect& band, int kind, tarvex::sync::SideBySidePool& pool);
  // A press or drag on every shown copy holding samples (step answers 1 when the copy moved):
  // the copies that moved get their columns for band again; the last copy's answer.
  int StepShown(const std::function<int(NoiseViewData&)>& step, const BandRect& band,
                tarvex::sync::SideBySidePool& pool);
  // A recording channel's columns for band from its overview while it has one; an overview that
  // cannot be read is dropped there, and noted.
  void RebuildWave(RecordingChannel& c, const BandRect& band, tarvex::sync::SideBySidePool& pool);
  // An overview build's outcome: one that failed is noted (TakeOverviewLost).
  void NoteOverviewBuilt(bool built) {
    if (!built) m_overviewLost = true;
  }
  // The recordings' bands under logBands of totalBands level bands.
  void DrawRecordingBands(tarvex::canvas::Canvas& dc, const BandRect& rect, int logBands, int totalBands);
  // Lets go of everything of the files shown (no change signalled).
  void LetGoOfShown();
  void ReleaseRecordings();
  void Changed(CurveChange change = CurveChange::kFacts) {
    if (m_onChange) m_onChange(change);
  }

  std::function<void(CurveChange)> m_onChange;
  int m_sourceDevice = -1;
  std::vector<CurveRecording> m_recordings;
  std::array<CurveLogSlot, 8> m_logSlots;
  std::string m_logPath;
  std::string m_fileCaption;
  bool m_logOpenedAsSavedLog = false;
  ViewEventList m_events;
  DocDisplay m_docDisplay;
  int m_docReadsSeen = 0;
  CurveContent m_viewMode = CurveContent::kNothing;
  CurveSettings m_settings;
  int m_currentWav = 0;
  bool m_overviewLost = false;  // an overview failed since TakeOverviewLost
};
