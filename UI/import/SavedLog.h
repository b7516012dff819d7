#pragma once
// The saved log: the program's own text file of the level channels of a curve view. GBK text,
// every line ended by a lone carriage return: 17 lines of view settings, 10 lines describing
// the reference channel (the last display channel with samples), the channel-name line, the
// unit line, then one row per sample with the values of up to eight channels.
//
// The curve view writes and reads it through SaveLogFile, SaveLogToFolder, SaveWavCopies and
// OpenSavedLog below. The view hands over a SavedLogView, so this code needs no window; a read
// goes into a value aside (SavedLogRead) that the view takes whole.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/NoiseData.h"
#include "import/CurveSettings.h"

namespace tarvex::sync {
class ProgressSink;
}

// One recording of the view: its channel record and the path it was opened from.
struct SavedLogWav {
  const NoiseData* channel = nullptr;
  std::string path;
  // The recording as the view shows it, its edits applied (null: the record itself). A
  // recording whose shown copy holds no sample is not shown, and is not saved.
  const NoiseDataCore* shown = nullptr;
  // Where the view places the first sample shown (s since 1970), on the time line of the
  // levels written beside it: the saved copy's start.
  std::int64_t start = 0;
};

// The eight channel records a log is written from, one per slot, slot order Fi-1 .. eqt-2
// (null: none is written from that slot). The writer only reads them.
class SavedLogChannels {
 public:
  SavedLogChannels() = default;
  // Eight records side by side (null: none).
  SavedLogChannels(const NoiseData* eight);
  // The record of each slot wherever it is held.
  explicit SavedLogChannels(const std::array<const NoiseData*, 8>& slots) : m_slots(slots) {}
  const NoiseData* operator[](int slot) const { return m_slots[std::size_t(slot)]; }

 private:
  std::array<const NoiseData*, 8> m_slots{};
};

// What the document needs of a curve view.
struct SavedLogView {
  std::string frameTitle;            // the title of the view's frame window
  CurveSettings settings;            // the view's settings; the first lines keep part of them
  // Part of the data was taken out before it reached the edit log (a saved log that said so
  // when it was opened): written as deleted data whatever the edit log holds.
  bool dataDeleted = false;
  SavedLogChannels logSlots;         // the eight channel records
  // The eight channels as the view shows them, its edits applied: what is written. A null
  // entry writes the record of its slot itself.
  std::array<const NoiseDataCore*, 8> shown{};
  // The channel's row that row a of the shown channels was recorded as (empty: row a itself):
  // a cut takes rows out, and the rows behind it keep their times.
  std::function<std::int64_t(std::int64_t)> recordedRow;
  std::vector<SavedLogWav> wavs;     // the recordings, in the view's order
};

// Results of reading.
enum SavedLogResult {
  kSavedLogCancelled = 0,  // the user closed the progress display; the slots are cleared
  kSavedLogRead = 1,
  kSavedLogNotSavedLog = 2,  // an instrument log: nothing touched
  kSavedLogBroken = 3,       // header lines missing or unusable; told to the user
};

// What the view needs of a saved log read aside: the result (SavedLogResult), the eight slots
// and the settings read, and whether the file says data was deleted. Only a kSavedLogRead
// result holds slots.
struct SavedLogRead {
  int result = kSavedLogBroken;
  std::array<NoiseData, 8> slots;
  CurveSettings settings;
  bool deleted = false;
};

// Reads a saved log aside behind the progress display: kSavedLogRead, kSavedLogNotSavedLog
// (an instrument log, nothing read), kSavedLogCancelled or kSavedLogBroken (after a message
// saying why). A settings line the file does not give keeps its value of current.
SavedLogRead OpenSavedLog(const std::string& path, const CurveSettings& current);
// Writes the saved log at path; false (after the file-error message) when it cannot.
bool SaveLogFile(const std::string& path, const SavedLogView& view);
// Writes the saved log and copies of the view's recordings into a new folder (the frame
// title and the local time now) inside folder; false when a file cannot be written.
bool SaveLogToFolder(const std::string& folder, const SavedLogView& view);
// Copies the view's recordings beside the saved log at logPath; false at the first failure.
bool SaveWavCopies(const std::string& logPath, const SavedLogView& view);

// Writes a recording as the view shows it, its edits applied, to path, with start as the
// start text of its header (the one start a recording is read back with): the shown channel's
// store when it maps a copy of the recording, else the record's own store. False, after the
// file-error message, when it cannot be written; a file already at path is then kept as it
// was. A recording whose file another program changed since it was opened is not saved (it
// would be saved short, or of other samples): false, after a message naming it.
bool SaveShownRecording(const std::string& path, const NoiseDataCore* shown, const NoiseData& record,
                        std::int64_t start);

namespace tarvex::import {

// The eight slot names' kinds: index of "Fi", "Si", "Ii", "eqt" for a channel name, -1 when
// the name is of none ("LAFi", "LCSi", "LZeqt", ... by their first four or five characters;
// "Leqt" is an "eqt" too).
int SavedLogKind(const std::string& name);

// Writes the file's lines to path (through a temporary file beside it that replaces path only
// when everything was written). False with error set when it cannot be written or when the
// reference channel's interval is not above 0. sink gets the percent of rows written. Each
// slot's channel is written from shown when that gives one, else from the slot's record; the
// deleted-data flag is set when the reference slot's edit log takes samples out (a deletion,
// or keeping only some ranges) or dataDeleted says so.
// Each row carries the time it was recorded at: the start plus its recorded row (recordedRow,
// when given) times the interval. Where rows were cut out the times jump, and the sample count
// is that of the rows the times span, so that a reader which fills a gap in the times with
// zero rows still reaches the last row.
bool WriteSavedLog(const std::string& path, const CurveSettings& settings,
                   const SavedLogChannels& slots, tarvex::sync::ProgressSink& sink, std::string& error,
                   const std::array<const NoiseDataCore*, 8>& shown = {},
                   const std::function<std::int64_t(std::int64_t)>& recordedRow = {}, bool dataDeleted = false);

// Reads path into the eight slots and settings; deleted gets the deleted-data flag. message
// gets the text for the user of a kSavedLogBroken result.
// A file that says data was deleted tells by its rows' times where it was cut: each row goes to
// the slot row of its time, and the stretches between them are the file's own cut, a group of
// kept ranges (kFileCutGroup) in every filled slot's edit log, so that the shown channels hold
// the rows of the file and each tells when it was recorded. Other files fill a gap in the
// times with zero samples.
int ReadSavedLog(const std::string& path, NoiseData* slots, CurveSettings& settings,
                 int& deleted, tarvex::sync::ProgressSink& sink, std::string& message);

// The folder name of SaveLogToFolder: title + "_%y_%m_%d_%H_%M_%S" of the local time now.
std::string SavedLogFolderName(const std::string& title, std::int64_t now);

}  // namespace tarvex::import
