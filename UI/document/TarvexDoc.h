#pragma once
// The measurement document: one loaded measurement (its samples, header texts, per-column
// extremes and rate), the results computed on it (events, day figures, background levels,
// equivalent-level statistics, the DB31/470 evaluation), the display state its views share,
// and the event and day-period settings kept in the registry. Which views show it is the
// user interface's to know (shell/DocViewOwner.h); the document only tells its subscribers
// (AddView) of each change.
//
// A plain core class: the user interface is reached through document/DocServices.h.
//
// Threads. The reading thread (FillRead) fills the read in progress (document/FileRead.h),
// never the document, while the user interface waits behind the file-reading dialog; the
// read-done state (ReadDone, one event) tells when it has finished. The background-level worker
// (StartAverageWorker, after every change of the events) reads the samples and events under
// the document lock: whoever frees or changes the samples or events (m_data) while a worker
// may run must hold LockData() (TakeRead and every change of the events do). The settings it
// computes with (analysed column, period hours, threshold) are copied when it starts, so the
// user interface may change them while it runs.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "document/DB31470.h"
#include "document/DocMetrics.h"
#include "document/DateObject.h"
#include "document/SampleColumns.h"
#include "document/DocServices.h"
#include "document/EventObject.h"
#include "document/LeqObject.h"
#include "document/LeqStatisticInfo.h"
#include "document/NoiseData.h"
#include "document/ReadData.h"
#include "document/SampleRate.h"
#include "document/ReadCancel.h"
#include "platform/sync/ManualResetEvent.h"

class FileRead;
namespace tarvex::doc {
struct NoiseAnalysisResult;
}
namespace leq {
struct Result;
}
class ExcelWorkbook;
class IDataOpenUi;

// A colour value: red in the low byte, then green, then blue.
using ColorRef = std::uint32_t;

// The seconds of an elapsed-time text "HHhMMmSSs"; 0 for any other text.
int ElapsedTextSeconds(const std::string& text);

class CTarvexDoc {
 public:
  // The info texts' slots, the extremes' width and the constants of a read (document/ReadData.h).
  using InfoText = tarvex::doc::InfoText;
  using enum tarvex::doc::InfoText;
  static constexpr std::size_t kInfoTextBytes = tarvex::doc::kInfoTextBytes;
  static constexpr std::size_t kElapsedTextBytes = tarvex::doc::kElapsedTextBytes;
  static constexpr std::size_t kColumnNameBytes = tarvex::doc::kColumnNameBytes;
  static constexpr int kColumns = tarvex::doc::kColumns;
  static constexpr float kRateUnknown = tarvex::doc::kRateUnknown;

  // The registry key of the event and day-period settings (one subkey per setting, its
  // default value holding the text).
  static constexpr const char* kRegistryKey = "Software\\vorerovovoroz\\";

  CTarvexDoc();
  CTarvexDoc(const CTarvexDoc&) = delete;
  CTarvexDoc& operator=(const CTarvexDoc&) = delete;
  ~CTarvexDoc();

  // ---- Subscribers ---------------------------------------------------------------------------
  // Every document alive (the thread that owns the views), in the order they were made.
  static const std::vector<CTarvexDoc*>& OpenDocuments();
  // A view subscribes to the document's changes (IDocView::OnDocumentChange) and leaves.
  void AddView(IDocView* view);
  void RemoveView(IDocView* view);
  const std::vector<IDocView*>& GetViews() const { return m_views; }
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(const std::string& title) { m_title = title; }
  // The framework's path name of the document (set by File Save); the title becomes its file
  // name.
  const std::string& GetPathName() const { return m_pathName; }
  void SetPathName(const std::string& path);
  // File Save: the document serialises nothing. A file missing at path is created empty; a
  // file already there is never opened for writing (there are no bytes to put in it) and
  // keeps its contents. False (after a message saying why) when the file cannot be created;
  // the path is the caller's to take once this has succeeded.
  bool OnSaveDocument(const std::string& path);

  // ---- Settings and display members called by the property grid -----------------------
  void SetTimeDay(int hour);
  void SetTimeEvening(int hour);
  void SetTimeNight(int hour);
  void SetEventTs(float seconds);
  void SetEventMinValue(int decibels);
  // A band in 0..band count becomes the selected band; analysed events (measured on the band
  // before, listed by the events view) are emptied, otherwise the figures follow the new column.
  void SetLinePoint(int band);
  void SetCalcStandard(int choice);  // 0 "CAAC", other "GB"
  // The Ts of the equivalent-level statistics (property "积分时间(s)"): a positive value is
  // taken, limited to the elapsed time when that is known ("HHhMMmSSs"); 0 or less changes
  // nothing. The statistics follow. Returns the value kept.
  int SetIntegrationTime(int seconds);
  bool IsGbStandard() const { return m_noyTable != 1; }
  // Refuses (the grid is rebuilt) a rate that IsUsableSampleRate does not accept.
  void SetSampleRate(float rate);
  void SetElapsedTime(const std::string& text);
  // The colours the views draw the document with.
  void SetPageColor(ColorRef c) { SetColour(m_pageColor, c); }
  void SetCurveColor(ColorRef c) { SetColour(m_curveColor, c); }
  void SetOverBackgroundColor(ColorRef c) { SetColour(m_overBackgroundColor, c); }
  void SetUnderBackgroundColor(ColorRef c) { SetColour(m_underBackgroundColor, c); }
  ColorRef GetPageColor() const { return m_pageColor; }
  ColorRef GetCurveColor() const { return m_curveColor; }
  ColorRef GetOverBackgroundColor() const { return m_overBackgroundColor; }
  ColorRef GetUnderBackgroundColor() const { return m_underBackgroundColor; }

  // ---- Samples and texts -----------------------------------------------------------------
  int GetSampleCount() const { return static_cast<int>(m_data.samples.size()); }
  const std::string& GetInfoText(int which) const { return m_data.infoText.at(which); }
  const std::vector<std::string>& GetColumnNames() const { return m_data.columnNames; }
  // Name of column k, empty outside the table.
  std::string GetColumnName(int k) const;
  // The analysed column (selected band + column offset); its values live in slot column + 1.
  int AnalysedColumn() const { return m_data.selectedBand + m_data.columnOffset; }
  // The label of the analysed column: the column-name entry at the selected band (the names
  // are listed by band; the offset only places the band among the record's values).
  std::string AnalysedColumnName() const { return GetColumnName(m_data.selectedBand); }
  // Index of the last sample whose time is not after time; -1 without samples or when time
  // lies before the first or after the last sample.
  int TimeToIndex(std::int64_t time) const;
  // The day period of an hour: 0 day, 1 evening, 2 night.
  int PeriodOfHour(int hour) const { return tarvex::doc::PeriodOfHour(hour, {m_timeDay, m_timeEvening, m_timeNight}); }
  // Whether event eventIndex's detection maximum lies more than 20 dB above the background
  // level of its period (tarvex::doc::ExceedsBackground); false (after a message) for an index
  // outside the list.
  bool CalcDiff(int eventIndex) const;

  using SampleArray = CSampleColumns;
  // The settings the background levels are computed with (document/DocMetrics.h).
  using AverageSettings = tarvex::doc::AverageSettings;
  AverageSettings CurrentAverageSettings() const;

  // ---- Reading (UI/import) -----------------------------------------------------------------
  // A read is one change. It never writes this document while it runs: it fills a FileRead of
  // its own (made by PrepareRead with the read's inputs; the readers see nothing else), and
  // the UI thread then lets this document take its data whole (FinishRead). A read that is
  // refused, damaged, over its budget, cancelled or that gives no sample is dropped: this
  // document and its views stay as they were.
  // What a read starts from and what it gives, whole (document/ReadData.h). TakeRead swaps
  // it in.
  using ReadInputs = tarvex::doc::ReadInputs;
  using FileData = tarvex::doc::FileData;
  using ReadData = tarvex::doc::ReadData;
  // Takes the read's data whole and starts every figure and view from it: the display range
  // is every sample, the results of the previous data go (their views close), the figures
  // follow the new events and the views are told.
  void TakeRead(ReadData read);
  // A copy of the data the document holds now, as a read would give it (without the run
  // log's channel, which is not copied).
  ReadData DataSnapshot() const;
  // Makes the read that follows, with the read's inputs and the database point this document
  // chose (the UI thread, before the reading thread starts), and gives it.
  FileRead& PrepareRead(ReadInputs inputs);
  // The UI thread, once the reading thread has ended: a read that succeeded is taken whole
  // (true) and every figure and view follows, as after any change; any other read is dropped
  // (false, nothing changed).
  bool FinishRead();
  // Takes a read whole: run fills the read in progress (PrepareRead's) between the read-done
  // state's reset and its set (the file-reading dialog runs the reading thread), and a read that
  // succeeded is taken (true); any other is dropped, nothing changed.
  bool TakeReadBy(const std::function<void(FileRead&)>& run) { return TakeReadRunBy(run, true); }
  // The reading thread's part of a read: run fills the read in progress (PrepareRead's, else
  // one of this document's path and code) between the read-done state's reset and its set,
  // also after an exception; the UI thread then takes it or drops it (FinishRead).
  void FillRead(const std::function<void(FileRead&)>& run) { TakeReadRunBy(run, false); }
  // The maker's database read (code 23) of point on day, points being the list read from the
  // database (only those name a table): the document keeps the choice for the next time, and
  // gives the read, made as PrepareRead makes it.
  FileRead& PrepareDbRead(std::int64_t day, const std::string& point, std::vector<std::string> points);
  // A read of path (a plain level log, which no code selects) that continues this document's
  // header: its texts, rate, bands, column table and code where the file gives none of its own.
  FileRead& PrepareContinuedRead(const std::string& path);

  // ---- The event list ----------------------------------------------------------------------
  // Read by everyone; changed only by the members below (and the identification and editing
  // members further down). Each change brings every figure derived from the events up to
  // date (the DB31/470 list and figures, the background levels on their worker, the day
  // figures, the equivalent-level statistics once computed) and tells the open views.
  const std::vector<CEventObject>& Events() const { return m_data.events; }
  // Replaces the whole list (an analysis' result, a file's events).
  void SetEvents(std::vector<CEventObject> events);
  // Empties the event list (a new read, another analysed column).
  void ClearEvents();
  // Sets each event's included flag from the check states (more states than events: throws
  // std::invalid_argument, nothing changed). The figures follow; sender (the list that was
  // clicked) is not asked to rebuild itself.
  void SetEventsIncluded(const std::vector<bool>& checked, IDocView* sender = nullptr);
  // Removes the events at these list positions (ascending); positions outside the list are
  // skipped.
  void DeleteEventsAt(const std::vector<int>& positions);

  // ---- Event identification, editing and evaluations (EventIdentify.cpp, SimpleMethod.cpp,
  //      PreciseMethod.cpp, EventEditing.cpp, LeqStatistics.cpp, DB31470.cpp) ----
  // The noise-analysis command (32859 "噪声分析"): runs the identification
  // (tarvex::doc::IdentifyEvents, document/EventIdentify.h) and the background levels of its
  // events on one worker, then takes the columns' layout the method chose, the events, their
  // figures and the background levels and sets m_eventsAnalysed, as one change announced once.
  // An analysis that does not run (the method dialog cancelled, the record refused, the progress
  // window closed, a failure) changes nothing; the user is told why where there is a reason.
  void OnCalculateEvent1();
  // Event editing by hand (the curve view): validate and trim a range (1 ok, 0 empty,
  // -1 covers an event, -2 no 10 dB drop, -3 too short, -4 below the threshold), insert it
  // measured (tarvex::doc::MeasureSimpleRange / MeasurePreciseRange), delete the event around
  // a sample.
  int AdjustEventRange(int& start, int& end) const;
  int AddEvent(int start, int end);
  void OnDelEvent(int index);
  // Equivalent-level statistics (32851 "等效声级分析"): true when they were computed (the
  // user did not close the progress window and the data gave a stretch to compute them on).
  // Every outcome that changes the statistics is announced once (DocChange::Leq).
  bool OnCalculateLeq();
  // The DB31/470 entry of an event measured over [start, end]: the event with its span cut to
  // the samples around its detection maximum that lie within 10 dB of it.
  CEventObject Db31470Span(const CEventObject& event, int start, int end) const;
  // Takes the entries at these list positions (ascending) out of the DB31/470 list: their
  // events stay, marked as left out, so the list made again keeps them out. Evaluates again.
  void DeleteDb31470Entries(const std::vector<int>& selected);
  // Command 32852 "DB31/470": the DB31/470 list from the document's events, evaluated; false
  // (the reason shown) when there is nothing to evaluate or it cannot be evaluated. The list
  // is the document's: every change of the event list makes it again, so views only show it.
  bool OnDb31470();

  // ---- The document's data, read only ------------------------------------------------------
  // Everything below changes only through the document's named operations: a read taken whole
  // (TakeRead), the settings of the property grid, the analyses and the event editing.
  // The file read into the document.
  bool EventsAnalysed() const { return m_eventsAnalysed; }
  const std::string& Path() const { return m_data.path; }
  const std::string& FileName() const { return m_data.fileName; }
  const std::string& LogPath() const { return m_data.logPath; }
  const std::string& RunLogPath() const { return m_data.runLogPath; }
  int FileType() const { return m_data.fileType; }
  int SelectedBand() const { return m_data.selectedBand; }
  int ColumnOffset() const { return m_data.columnOffset; }
  int BandCount() const { return m_data.bandCount; }
  int RecordKind() const { return m_data.recordKind; }
  float SampleRate() const { return m_data.sampleRate; }
  const SampleArray& Samples() const { return m_data.samples; }
  const std::array<std::string, kInfoTextCount>& InfoTexts() const { return m_data.infoText; }
  std::span<const float, kColumns> ColumnMax() const { return std::span<const float, kColumns>(m_data.colMax); }
  std::span<const float, kColumns> ColumnMin() const { return std::span<const float, kColumns>(m_data.colMin); }
  float ListMax() const { return m_listMax; }
  float ListMin() const { return m_listMin; }
  const NoiseData& Channel() const { return m_data.channel; }
  // No read of this document is under way (a read in progress writes nothing of the document:
  // its views draw what it holds meanwhile).
  bool ReadDone() const { return m_readDoneEvent.IsSet(); }
  // The settings (registry) the figures are computed with.
  int TimeDay() const { return m_timeDay; }
  int TimeEvening() const { return m_timeEvening; }
  int TimeNight() const { return m_timeNight; }
  float EventTs() const { return m_event_ts; }
  float EventMinValue() const { return m_event_mindB; }
  int IntegrationTime() const { return m_data.integrationTime; }
  int NoyTable() const { return m_noyTable; }
  // The figures derived from the data and the events (document/DocMetrics.h).
  using DayFigures = tarvex::doc::DayFigures;
  const DayFigures& Figures() const { return m_day; }
  const db31470::Result& Db31470Figures() const { return m_db31; }
  const std::vector<CEventObject>& Db31470Events() const { return m_db31470Events; }
  std::span<const float, 3> Background() const { return std::span<const float, 3>(m_background); }
  const CLeqStatisticInfo& LeqStatistics() const { return m_leqStatistics; }
  const std::vector<CLeqObject>& LeqList() const { return m_leqList; }
  // The maker's database read: the day and point chosen, the points of its list.
  std::int64_t SearchTime() const { return m_searchTime; }
  int SearchChoice() const { return m_searchChoice; }
  std::int64_t DbDay() const { return m_dbDay; }
  const std::string& DbPoint() const { return m_dbPoint; }
  const std::vector<std::string>& DbPointList() const { return m_dbPointList; }

  // ---- Invariants ------------------------------------------------------------------------
  // What holds between the document's data and its figures after every operation: empty when all hold, else the first that does not, in words.
  std::string CheckInvariants() const;

  // How many reads the document took whole: a view of its records starts over when it grows.
  int ReadCount() const { return m_readCount; }

 private:
  // Tests that draw results of given figures set them through it, and the tests of the
  // background-level worker's threads drive the worker through it (document/tests).
  friend struct CTarvexDocTestAccess;

  // ---- The document's data (see the accessors above) --------------------------------------
  // What the last read taken gave, as one value (the events in time order; the samples as
  // columns, document/SampleColumns.h): TakeRead replaces it whole.
  ReadData m_data;
  bool m_eventsAnalysed = false;
  std::vector<CEventObject> m_db31470Events;
  int m_timeDay = 7;
  int m_timeEvening = 16;
  int m_timeNight = 19;
  float m_background[3] = {0, 0, 0};  // day, evening, night (dB)
  DayFigures m_day;
  db31470::Result m_db31;
  // The read-done state: set while no read is under way; a worker waits on it for a read's end.
  tarvex::sync::ManualResetEvent m_readDoneEvent{true};
  int m_noyTable = 0;  // 1: the CAAC noy table
  std::int64_t m_searchTime = 0;
  int m_searchChoice = 0;
  std::int64_t m_dbDay = 0;
  std::string m_dbPoint;
  std::vector<std::string> m_dbPointList;  // the points read from the database's point list
  float m_event_ts = 8.0f;
  float m_event_mindB = 65.0f;
  float m_listMax = 0;
  float m_listMin = 1000;
  CLeqStatisticInfo m_leqStatistics;
  std::vector<CLeqObject> m_leqList;
  ColorRef m_pageColor = 0xFFFFFF;
  ColorRef m_curveColor = 0x9F9EF0;
  ColorRef m_overBackgroundColor = 0xB4BF9A;
  ColorRef m_underBackgroundColor = 0xFF0000;

  int m_readCount = 0;
  // The one dispatcher of the document's changes: the owner of the views closes what went,
  // every view but sender follows (UpdateAllViews), the owner opens what the change calls for.
  // Each operation calls it once, naming what it changed.
  void Announce(DocChange what, IDocView* sender = nullptr);
  void UpdateAllViews(DocChange what, IDocView* sender);
  void SetColour(ColorRef& member, ColorRef c);
  // On the UI thread, after the worker has computed new background levels: the change is
  // announced.
  void BackgroundLevelsComputed();
  // The events replaced by an analysis' result, without announcing it.
  void ReplaceEvents(std::vector<CEventObject> events);
  // The read in progress: the prepared one, else one made now from this document's path and
  // code.
  FileRead& ReadTarget();
  // The read in progress (ReadTarget) run by run between the read-done state's reset and its
  // set; with take, then taken when it succeeded (FinishRead): true when taken.
  bool TakeReadRunBy(const std::function<void(FileRead&)>& run, bool take);

  // Brings every figure derived from the events up to date (see Events()): the background
  // levels given are taken (computed beside the change, DocChange::Background), else their
  // worker starts. Gives DocChange::Leq too when that changed the equivalent-level statistics
  // (once computed, they follow).
  DocChange UpdateEventFigures(std::optional<std::array<float, 3>> background = std::nullopt);
  // The event list changed: its figures follow and the change is announced.
  void EventsChanged();
  // A setting the derived figures are computed with changed: they follow, and the views hear.
  void SettingsChanged();
  // The equivalent-level statistics of the data as it stands (the last event, or every
  // sample): 0 computed, else the string id of why not (the statistics are then reset).
  unsigned ComputeLeqStatistics();
  // Keeps statistics computed on samples first..last as the document's, and formats them.
  void TakeLeqResult(int first, int last, leq::Result&& result);

  // ---- Internal steps ----------------------------------------------------------------------
  // Samples and texts kept by the operations above.
  void SetInfoText(int which, const std::string& text);
  void SetColumnNames(const std::vector<std::string>& names);
  // Zeroes the included-event and period counts and gives the mean LEPN, LWECPN and both
  // LAeq,T "no value".
  void ResetDayFigures();
  // The day figures of the events as they stand (tarvex::doc::ComputeDayFigures).
  void ComputeDayFigures();
  void ResetLeqStatistics();
  void FormatLeqStatistics();
  // The statistics were reset and the change is announced (DocChange::Leq, once).
  void LeqStatisticsRefused();
  // A read begins: the read-done state is cleared until it ends.
  void MarkReadStarted();
  void MarkReadEnded();
  // The background-level worker: started with the current settings after each change of the
  // events (an earlier worker is waited for first), stopped before the samples or events
  // change (cancelling its computation).
  void StartAverageWorker();
  void StopAverageWorker();
  static void AverageWorkerProc(CTarvexDoc* doc, AverageSettings settings);
  // Computes the background levels with the current settings, or with the given ones.
  void CalcAvg();
  void CalcAvg(const AverageSettings& settings);
  // The document lock (guards the background levels and whatever the worker reads).
  std::unique_lock<std::mutex> LockData() const { return std::unique_lock<std::mutex>(m_docLock); }
  // Asks for the method where the measurement offers both and lays the columns out for it,
  // runs the variant of the file-type code with that layout and the background levels of its
  // events behind the progress window (the modal-wait pattern), and applies the result on the
  // calling thread: true when applied. False when the user cancelled the method dialog or closed
  // the progress window, or the record refused the method: the document is then as it was
  // before the call (an exception, too, leaves it so).
  bool RunEventIdentification();
  // Takes a noise analysis' result whole: the columns' layout, the run's samples and events,
  // the background levels, and the events analysed; announced once. Stops the background
  // worker first. The thread that owns the views.
  void ApplyNoiseAnalysis(tarvex::doc::NoiseAnalysisResult&& result);
  // The DB31/470 evaluation of m_db31470Events, with its messages and the change announced.
  void ReCalculateDb31470();
  // The DB31/470 list made from the events (one entry each, in event order), without those
  // the user took out of it.
  void BuildDb31470Events();
  // The DB31/470 figures of m_db31470Events, without messages or view updates; false when
  // they cannot be evaluated (no samples, no usable sample rate or analysed column).
  bool EvaluateDb31470();
  // The list made again from the events and evaluated, without messages or view updates.
  void SyncDb31470();

  void ReadRegistry();
  // Writes one setting; a failure is reported in a message box. True when written.
  bool WriteRegistry(const char* subkey, const std::string& text);
  void RefuseSetting();
  // A day-period start hour from the property grid: refused outside 0..24; otherwise stored,
  // written to the registry under subkey and the day figures recomputed. True when taken.
  bool SetPeriodStart(int hour, int& member, const char* subkey);
  void ComputeAverages(const AverageSettings& settings);

  // The equivalent-level statistics were asked for (command 32851) on the data loaded now:
  // they follow the events from then on.
  bool m_leqComputed = false;
  std::string m_title;
  std::string m_pathName;
  std::vector<IDocView*> m_views;
  mutable std::mutex m_docLock;
  std::mutex m_workerMutex;  // guards m_averageWorker
  std::thread m_averageWorker;
  std::atomic<bool> m_cancelAverage{false};
  // Lives as long as the document: what the worker posts to the UI thread runs only while it
  // does (both the post's run and the document's end are on the UI thread).
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  // The read in progress (PrepareRead to FinishRead).
  std::unique_ptr<FileRead> m_reading;
};
