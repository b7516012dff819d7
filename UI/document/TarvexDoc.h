#pragma once
// The measurement document: one loaded measurement (its samples, header texts, per-column
// extremes and rate), the results computed on it (events, day figures, background levels,
// equivalent-level statistics, the DB31/470 evaluation), the display state its views share,
// the event and day-period settings kept in the registry, and the views that show it.
//
// A plain core class: the user interface is reached through document/DocServices.h.
//
// Threads. The reading thread (FillRead) fills the read in progress (document/FileRead.h),
// never the document, while the user interface waits behind the file-reading dialog;
// m_readDone / m_readDoneEvent tell when it has finished. The background-level worker
// (StartAverageWorker) reads the samples and events under the document lock: whoever frees or
// changes the samples or events (m_data) while a worker may run must hold LockData() (RemoveAllmData and
// ClearEvents do). The settings it computes with (analysed column, period hours, threshold)
// are copied when it starts, so the user interface may change them while it runs.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "document/DB31470.h"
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

class EventAnalysis;
class FileRead;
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

  // ---- Views -----------------------------------------------------------------------------
  // Every document alive (the thread that owns the views), in the order they were made.
  static const std::vector<CTarvexDoc*>& OpenDocuments();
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
  // A band in 0..band count becomes the selected band; with the event list open the events
  // (measured on the band before) are emptied, otherwise the figures follow the new column.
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
  // Deletes every sample, empties the work list. Takes the document lock.
  void RemoveAllmData();
  // Zeroes the included-event and period counts and gives the mean LEPN, LWECPN and both
  // LAeq,T "no value" (the read sequence of an open runs it).
  void ResetDayFigures();
  // Appends a sample to the document's own samples (a document built by hand; a read fills
  // its FileRead instead): the values of row with that time, and its label when it has one.
  void AddSample(const CDateObject& row, std::int64_t time, int hundredths) {
    m_data.samples.Append(row, time, hundredths);
  }
  void AddSample(const CDateObject& row, std::int64_t time, int hundredths, std::string_view label) {
    m_data.samples.AppendLabelled(row, time, hundredths, label);
  }
  // A whole record: its time, and its label when it has one.
  void AddSample(const CDateObject& row) {
    if (row.m_timeLabel[0] == '\0') AddSample(row, row.m_time, row.m_hundredths);
    else AddSample(row, row.m_time, row.m_hundredths, row.m_timeLabel);
  }
  int GetSampleCount() const { return static_cast<int>(m_data.samples.size()); }
  // Stores an info text, cut to its slot (9 ANSI bytes for the elapsed time, 255 otherwise).
  void SetInfoText(int which, const std::string& text);
  const std::string& GetInfoText(int which) const { return m_data.infoText.at(which); }
  // The column-name table (each name at most 9 ANSI bytes; longer names are cut).
  void SetColumnNames(const std::vector<std::string>& names);
  const std::vector<std::string>& GetColumnNames() const { return m_data.columnNames; }
  // Name of column k, empty outside the table.
  std::string GetColumnName(int k) const;
  // The analysed column (selected band + column offset); its values live in slot column + 1.
  int AnalysedColumn() const { return m_data.selectedBand + m_data.columnOffset; }
  // The label of the analysed column: the column-name entry at the selected band (the names
  // are listed by band; the offset only places the band among the record's values).
  std::string AnalysedColumnName() const { return GetColumnName(m_data.selectedBand); }
  // Sets the maxima of columns first..first+count-1 to 0 and the minima to 1000.
  void ResetColumnExtremes(int first = 0, int count = kColumns);
  // Raises the maximum and lowers the minimum of a column with value.
  void NoteColumnValue(int column, float value);

  // Re-stamps every sample from the first sample's time and the sample rate.
  void RebuildSampleTimes();
  // Index of the last sample whose time is not after time; -1 without samples or when time
  // lies before the first or after the last sample.
  int TimeToIndex(std::int64_t time);

  // ---- Views of results -------------------------------------------------------------------
  int FindCOctView(int key1, int key2);
  // A spectrum view opened for this document (the main frame's show command).
  void AddOctView(IOctView* view) { m_octViews.push_back(view); }
  // The event-detail view of event n (the main frame's show command); ignored outside the
  // event list.
  void SetEventDetailView(int n, IDocView* view) {
    if (n >= 0 && n < static_cast<int>(m_eventDetailViews.size())) m_eventDetailViews[std::size_t(n)] = view;
  }
  void ResetLeqStatistics();
  void FormatLeqStatistics();

  // ---- Event and day metrics -----------------------------------------------------------------
  using SampleArray = CSampleColumns;
  void ZAircraftLamax(const SampleArray& samples, int a, int b, float& maximum, int& maxIndex,
                      float& minimum);
  void ZAircraftLdmax(const SampleArray& samples, int a, int b, float& maximum, int& maxIndex,
                      float& minimum);
  float ZAircraftTd(const SampleArray& samples, int a, int b, unsigned char flag, float& maximum,
                    int& maxIndex, float& minimum, int& duration, int& leftOffset,
                    int& rightOffset);
  void OnCalculateLae(int start, int end, int column, float& lae, float maxLevel, int maxIndex,
                      int& count);
  void OnCalculateLae15(int start, int end, int column, float& lae, float maxLevel, int maxIndex,
                        int& count);
  void OnCalculateAvgLepn();
  void OnCalculateAvgwecpn();
  void OnCalculateAvgLaeqT();
  void OnCalculateAvgLaeqT15();
  // The day period of an hour: 0 day, 1 evening, 2 night.
  int PeriodOfHour(int hour) const;

  // ---- Background levels -----------------------------------------------------------------
  // The settings the background levels are computed with.
  struct AverageSettings {
    int column = 0;           // the analysed column
    int day = 7;              // start hours of the day, evening and night periods
    int evening = 16;
    int night = 19;
    float emptyLevel = 65.0f;  // the average of a period without samples (m_event_mindB)
  };
  AverageSettings CurrentAverageSettings() const;
  // Starts the background-level worker (after a noise analysis) with the current settings; an
  // earlier worker is waited for first.
  void StartAverageWorker();
  // Waits for the background-level worker to end (cancelling its computation).
  void StopAverageWorker();
  static void AverageWorkerProc(CTarvexDoc* doc, AverageSettings settings);
  // Computes the background levels with the current settings, or with the given ones.
  void CalcAvg();
  void CalcAvg(const AverageSettings& settings);
  bool CalcDiff(int eventIndex);
  // The document lock (guards the background levels and whatever the worker reads).
  std::unique_lock<std::mutex> LockData() { return std::unique_lock<std::mutex>(m_docLock); }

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
  // A read begins: the read-done state is cleared (views hold off drawing) until it ends.
  void MarkReadStarted();
  void MarkReadEnded();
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
  // Appends events to the list without any figure or view (a document built by hand; a file's
  // events come with its read, FileRead::TakeFileEvents).
  void TakeFileEvents(std::vector<CEventObject> events);

  // ---- Event identification, editing and evaluations (EventIdentify.cpp, SimpleMethod.cpp,
  //      PreciseMethod.cpp, EventEditing.cpp, LeqStatistics.cpp, DB31470.cpp) ----
  // The noise-analysis command (32859 "噪声分析"): sets m_eventsAnalysed, runs the
  // identification and refreshes the views.
  void OnCalculateEvent1();
  // Asks for the method where the measurement offers both, re-interprets the columns for it,
  // runs the variant of the file-type code, then brings the background levels, the day
  // figures and the views up to date. The variant runs by the modal-wait pattern (a worker
  // behind the progress window) and is applied on the calling thread; false when the user
  // closed the progress window: the document is then as it was before the call.
  bool RunEventIdentification();
  // The variant of file-type code `code` into out, reading the document only (any thread);
  // false when it does not run or fails (after a message). Throws AnalysisStopped when out's
  // progress window was closed.
  bool IdentifyVariant(int code, EventAnalysis& out);
  bool IdentifySimple(EventAnalysis& out);
  bool RemeasureSimple(EventAnalysis& out);
  bool IdentifyPreciseVariant(int code, EventAnalysis& out);
  bool RemeasurePrecise(EventAnalysis& out);
  // Writes a run's samples and makes its events the event list (stops the background worker
  // first). The thread that owns the views.
  void ApplyEventAnalysis(EventAnalysis&& analysis);
  // out = path with its last three characters replaced by "wav"; returns true.
  bool GetWavFileName(const std::string& path, std::string& out);
  // Simple method: identification (codes 21, 24, 27), re-measuring the stored events
  // (code 22) and measuring one range (manual addition; returns 1, 0 when refused).
  void CheckEvents_3140_jiayi();
  void CheckEvents_3570_OCT();
  int CalculateEvent_Jianyi(CEventObject& event, int start, int end);
  // Precise method: identification (codes 10 and 12, 14, 17), re-measuring the stored events
  // (code 11) and measuring one range (returns 1, 0 when refused).
  void CheckEvents_3140_jinmi();
  void CheckEvents_3140Plus_jinmi();
  void CheckEvents_3580_jinmi();
  void CheckEvents_3570();
  int CalculateEvent_Jinmi(CEventObject& event, int start, int end);
  // True when the document holds every spectrum column the precise method reads for
  // file-type code `code` with `bandCount` columns.
  static bool HasPreciseSpectrum(int code, int bandCount);
  // Event editing by hand (the curve view): validate and trim a range (1 ok, 0 empty,
  // -1 covers an event, -2 no 10 dB drop, -3 too short, -4 below the threshold), insert it,
  // delete the event around a sample.
  int AdjustEventRange(int& start, int& end);
  int AddEvent(int start, int end);
  void OnDelEvent(int index);
  // Equivalent-level statistics (32851 "等效声级分析"): true when they were computed (the
  // user did not close the progress window and the data gave a stretch to compute them on).
  bool OnCalculateLeq();
  // The DB31/470 evaluation of m_db31470Events.
  void ReCalculateDb31470();
  // The DB31/470 entry of an event measured over [start, end]: the event with its span cut to
  // the samples around its detection maximum that lie within 10 dB of it.
  CEventObject Db31470Span(const CEventObject& event, int start, int end) const;
  // The DB31/470 list made from the events (one entry each, in event order), without those
  // the user took out of it. The document keeps the list: every change of the event list
  // makes it again (UpdateEventFigures), so views only show it.
  void BuildDb31470Events();
  // The DB31/470 figures of m_db31470Events, without messages or view updates; false when
  // they cannot be evaluated (no samples, no usable sample rate or analysed column).
  bool EvaluateDb31470();
  // The list made again from the events and evaluated, without messages or view updates.
  void SyncDb31470();
  // Takes the entries at these list positions (ascending) out of the DB31/470 list: their
  // events stay, marked as left out, so the list made again keeps them out. Evaluates again.
  void DeleteDb31470Entries(const std::vector<int>& selected);
  // Command 32852 "DB31/470": the DB31/470 list from the document's events, evaluated; false
  // (the reason shown) when there is nothing to evaluate or it cannot be evaluated.
  bool OnDb31470();
  // ---- end of event identification, editing and evaluations ----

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
  // The read-done state (views test it before drawing).
  bool ReadDone() const { return m_readDone.load(); }
  const tarvex::sync::ManualResetEvent& ReadDoneEvent() const { return m_readDoneEvent; }
  // The settings (registry) the figures are computed with.
  int TimeDay() const { return m_timeDay; }
  int TimeEvening() const { return m_timeEvening; }
  int TimeNight() const { return m_timeNight; }
  float EventTs() const { return m_event_ts; }
  float EventMinValue() const { return m_event_mindB; }
  int IntegrationTime() const { return m_data.integrationTime; }
  int NoyTable() const { return m_noyTable; }
  // The figures derived from the data and the events.
  struct DayFigures {
    int includedEvents = 0;
    int periodEvents[3] = {0, 0, 0};  // included events in the day, evening, night
    float laeqT = 0;                  // LAeq,T from LAE(10)
    float laeqT15 = 0;                // LAeq,T from LAE(15)
    float avgLepn = 0;                // mean LEPN
    float lwecpn = 0;                 // LWECPN
    // "No value": true while the mean LEPN, LWECPN or LAeq,T have none (no included events).
    bool avgLepnValid = false;
    bool lwecpnValid = false;
    bool laeqTValid = false;
    bool laeqT15Valid = false;
  };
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

  // ---- The registry of open views --------------------------------------------------------
  // The single-view slots: at most one view of each kind per document.
  enum class ViewSlot {
    Events, Leq, Db31470, Base, Airport, MonitorPoint, FightEvents, FlightInfo, FlightDetail,
    FlightEventDetail, Report, Count
  };
  IDocView* SlotView(ViewSlot slot) const { return m_slotViews[std::size_t(slot)]; }
  // A view took its slot (it is the one shown for the slot's kind from now on).
  void SlotViewOpened(ViewSlot slot, IDocView* view) { m_slotViews[std::size_t(slot)] = view; }
  // A view is going: its slot empties when it holds that view.
  void SlotViewClosed(ViewSlot slot, IDocView* view) {
    if (m_slotViews[std::size_t(slot)] == view) m_slotViews[std::size_t(slot)] = nullptr;
  }
  // The spectrum views of this document (AddOctView, RemoveOctView) and the event-detail views
  // by event (SetEventDetailView).
  const std::vector<IOctView*>& OctViews() const { return m_octViews; }
  void RemoveOctView(IOctView* view);
  const std::vector<IDocView*>& EventDetailViews() const { return m_eventDetailViews; }
  // An event-detail view is going: its slot empties.
  void EventDetailViewClosed(IDocView* view);

  // ---- Invariants ------------------------------------------------------------------------
  // What holds between the document's data, its figures and its open views after every
  // operation: empty when all hold, else the first that does not, in words.
  std::string CheckInvariants() const;

  // How many reads the document took whole: a view of its records starts over when it grows.
  int ReadCount() const { return m_readCount; }

 private:
  // Tests that draw results of given figures set them through it (document/tests).
  friend struct CTarvexDocTestAccess;

  // ---- The document's data (see the accessors above) --------------------------------------
  // What the last read taken gave, as one value (the events in time order; the samples as
  // columns, document/SampleColumns.h): TakeRead replaces it whole.
  ReadData m_data;
  bool m_eventsAnalysed = false;
  std::atomic<bool> m_readDone{true};
  std::vector<CEventObject> m_db31470Events;
  std::vector<IDocView*> m_eventDetailViews;
  int m_timeDay = 7;
  int m_timeEvening = 16;
  int m_timeNight = 19;
  float m_background[3] = {0, 0, 0};  // day, evening, night (dB)
  DayFigures m_day;
  db31470::Result m_db31;
  tarvex::sync::ManualResetEvent m_readDoneEvent{true};
  int m_noyTable = 0;  // 1: the CAAC noy table
  std::int64_t m_searchTime = 0;
  int m_searchChoice = 0;
  std::int64_t m_dbDay = 0;
  std::string m_dbPoint;
  std::vector<std::string> m_dbPointList;  // the points read from the database's point list
  std::array<IDocView*, std::size_t(ViewSlot::Count)> m_slotViews{};
  float m_event_ts = 8.0f;
  float m_event_mindB = 65.0f;
  float m_listMax = 0;
  float m_listMin = 1000;
  CLeqStatisticInfo m_leqStatistics;
  std::vector<CLeqObject> m_leqList;
  std::vector<IOctView*> m_octViews;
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

  // Brings every figure derived from the events up to date (see Events()).
  void UpdateEventFigures();
  // The event list changed: its figures follow and the change is announced.
  void EventsChanged();
  // A setting the derived figures are computed with changed: they follow, and the views hear.
  void SettingsChanged();
  // The equivalent-level statistics of the data as it stands (the last event, or every
  // sample): 0 computed, else the string id of why not (the statistics are then reset).
  unsigned ComputeLeqStatistics();
  // Keeps statistics computed on samples first..last as the document's, and formats them.
  void TakeLeqResult(int first, int last, leq::Result&& result);

  void ReadRegistry();
  // Writes one setting; a failure is reported in a message box. True when written.
  bool WriteRegistry(const char* subkey, const std::string& text);
  void RefuseSetting();
  // A day-period start hour from the property grid: refused outside 0..24; otherwise stored,
  // written to the registry under subkey and the day figures recomputed. True when taken.
  bool SetPeriodStart(int hour, int& member, const char* subkey);
  void Lae(int start, int end, int column, float& lae, float maxLevel, int maxIndex, int& count,
           float below);
  float LaeqT(bool use15);
  void ComputeAverages(const AverageSettings& settings);

  // The equivalent-level statistics were asked for (command 32851) on the data loaded now:
  // they follow the events from then on.
  bool m_leqComputed = false;
  std::string m_title;
  std::string m_pathName;
  std::vector<IDocView*> m_views;
  std::mutex m_docLock;
  std::mutex m_workerMutex;  // guards m_averageWorker
  std::thread m_averageWorker;
  std::atomic<bool> m_cancelAverage{false};
  // Lives as long as the document: what the worker posts to the UI thread runs only while it
  // does (both the post's run and the document's end are on the UI thread).
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  // The read in progress (PrepareRead to FinishRead).
  std::unique_ptr<FileRead> m_reading;
};
