#pragma once
// The curve view's own event recognition and its data edits with undo: the edits act on the
// marked events of the view's event list, are written to the edit log of every channel they
// touch and applied to the display copies at once; undo and restore rebuild the copies from
// the loaded samples and the logs. No toolkit here: what needs the window (redrawing the
// recordings' columns behind a progress dialog) comes in through hooks.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "curveview/NoiseViewData.h"
#include "curveview/CurveRecording.h"
#include "document/NoiseData.h"

// Strings of recognition and editing.
constexpr unsigned kStrNoDataToRecognize = 4064;  // "数据不存在，无法进行事件识别"
constexpr unsigned kStrRelativeTime = 4088;       // "相对时间"
constexpr unsigned kStrPartDeleted = 4090;        // "部分数据已删除，时间坐标自动转换为相对坐标"

// The smallest number of consecutive samples that make an event: the minimum duration over
// the sample interval, rounded up, and at least one sample.
int MinEventSamples(int minDurationSeconds, float interval);

// Finds the runs of at least `minSamples` consecutive samples at or above `threshold` in the
// copy's samples and puts them into `events` (emptied first), unmarked, first to last sample.
// A run still open at the last sample ends there. Samples the store cannot read count as
// below the threshold.
void RecognizeEvents(NoiseViewData& copy, float threshold, int minSamples, ViewEventList& events);

// What the edits work on: the view's eight level slots (loaded channels and display copies),
// its recordings (left and right channels with their copies) and its event list.
struct CurveEditData {
  std::array<CurveLogSlot, 8>* logSlots = nullptr;
  std::span<CurveRecording> recordings;
  ViewEventList* events = nullptr;
};

// Everything an edit changes, kept so that a failed command can put it back.
struct CurveEditSnapshot {
  std::array<std::vector<Data_Operate>, 8> logs;
  std::vector<std::vector<Data_Operate>> left;
  std::vector<std::vector<Data_Operate>> right;
  ViewEventList events;
  std::array<int, 8> showEvents{};
  std::array<int, 8> timeAxisModes{};
};

class CurveEditor {
 public:
  // groupCounter: the view's counter of edit groups (only grows). A deletion makes the copies'
  // time axes relative (their m_timeAxisMode), which is the data's state: the user's choice of
  // time labels is not the editor's to change.
  CurveEditor(const CurveEditData& data, int& groupCounter, const BandRect& band);

  // What the window does for the editor; each may be left empty.
  struct Hooks {
    // The recordings' column data after their copies changed (default: integer columns of
    // each copy for the band).
    std::function<void()> refreshRecordings;
    // The status texts of a deletion (the relative-time notice).
    std::function<void()> deletionNotice;
  };
  Hooks hooks;

  // The slot whose events are shown: the first of the eight copies with the events flag, -1
  // when none.
  int ShownSlot() const;

  // The marked events' samples of the shown copy set to value. False when no slot shows
  // events or no event is marked (nothing changed).
  bool SetSelectedData(float value);
  // Every non-zero sample outside the marked events set to value.
  bool SetUnselectedData(float value);
  // The marked events deleted from every level copy that holds samples and from the
  // recordings at the same times.
  bool DeleteSelectedData();
  // Only the marked events kept, in the level copies and the recordings.
  bool DeleteUnselectedData();
  // Takes back the newest command: every record of its group leaves every log, the copies
  // are rebuilt from their channels. The event list is emptied and hidden.
  void UndoEdit();
  // Every log emptied, every copy rebuilt from its channel; the event list emptied and hidden.
  void RestoreOriginal();

  // The state before a command, and back to it (logs, events and flags restored, copies
  // rebuilt from their channels).
  CurveEditSnapshot Snapshot() const;
  void Rollback(const CurveEditSnapshot& snapshot);

 private:
  NoiseData& Log(int k) { return (*m_data.logSlots)[std::size_t(k)].channel; }
  NoiseViewData& View(int k) { return (*m_data.logSlots)[std::size_t(k)].copy; }
  ViewEventList& Events() { return *m_data.events; }
  // The recordings, left ones then right ones, with their copies.
  template <class F>
  void ForEachRecording(F&& f);
  int ReferenceSlot() const;
  // The group of a new command: one above the counter and above every group in the logs.
  int NextGroup();
  bool AnyMarked() const;
  void RefreshRecordings();
  void DeletionNotice(NoiseViewData& copy);
  void RebuildLevelCopy(int k);
  // Rebuilds every copy from its channel and log (recordings first), then the time axis
  // modes from the logs.
  void RebuildAll(bool keepRecordingStart);

  CurveEditData m_data;
  int& m_groupCounter;
  BandRect m_band;
};

// ---- Adding an event to the document by hand ----

// What the view does with a result of the document's range check when the user added an
// event with the mouse (typed false) or by typed times (typed true): the message to show
// (empty: none) with its caption (empty: the program's), whether the add-event dialog is shown
// before adding, and whether the event is added (at once, or when the dialog is confirmed).
struct AddEventReaction {
  std::string message;
  std::string caption;
  bool showDialog = false;
  bool add = false;
};
AddEventReaction ReactToEventRange(int result, bool typed);

// The local time of the date (year, month, day) of `date` and the time of day of `time`, both
// seconds since 1970 read in local time; daylight saving as the system decides.
std::int64_t CombineDateAndTime(std::int64_t date, std::int64_t time);
