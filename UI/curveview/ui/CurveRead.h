#pragma once
// What an open of a curve view reads, read aside before any view is chosen or changed. Each
// reader is a free function that reaches no view: it asks its questions (the log open-mode
// dialog, the instrument pane for a recording on an instrument), reads the files behind their
// progress displays and makes the display copies, and hands back the whole of it or nothing.
// The view that is to show it takes it whole (CTarvexView::TakeRead); a file refused never
// gets that far, so nothing of any view or tab has changed (its reader has said why).
#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "curveview/CurveRecording.h"
#include "curveview/CurveViewState.h"
#include "document/NoiseData.h"
#include "import/CurveSettings.h"

// A log read whole: its eight slots with their display copies, the recordings found for it
// (their copies made against its slots), where it came from (-1 a file on disk), whether it
// was asked for as a saved log, and a saved log's settings.
struct CurveLogRead {
  std::string path;
  std::array<CurveLogSlot, 8> slots;
  std::vector<CurveRecording> recordings;
  int instrument = -1;
  bool savedLog = false;
  std::optional<CurveSettings> settings;
};

// One recording read whole on its own, its copies made (a list of that one), read by the
// sound level meter's loader when levelMeter.
struct CurveRecordingRead {
  std::string path;
  std::vector<CurveRecording> recording;
  int instrument = -1;
  bool levelMeter = false;
};

// A log that the instrument's disk could not give: the view fetches it from the instrument's
// flash and takes it once every page is read.
struct CurveFetchRead {
  std::string path;
  int instrument = -1;
};

// The document's sample records (kDocData or kDocDataAlt): the document has taken its read.
struct CurveDocRead {
  CurveContent mode = CurveContent::kDocData;
};

// A recording that the instrument pane fetches over the USB link: its copy opens by a message
// of its own once fetched, and nothing is shown now.
struct CurveFetchedElsewhere {};

using CurveRead = std::variant<CurveLogRead, CurveRecordingRead, CurveFetchRead, CurveDocRead, CurveFetchedElsewhere>;

// The readers. instrument is -1 for a file on disk, else the instrument the file is read from;
// settings are those of the view that is to show the file (a saved log's lines are read over
// them). Nothing when the file was refused.
// An instrument log, with the matching recordings the user opens with it; savedLog: asked for
// on the saved-log road.
std::optional<CurveRead> ReadInstrumentLog(const std::string& path, int instrument, bool savedLog);
// A log this program saved (its settings and cuts with it), else an instrument log.
std::optional<CurveRead> ReadSavedLog(const std::string& path, int instrument, const CurveSettings& settings);
// A log's channels read whole elsewhere (an instrument's flash) made a log read: its copies and
// its recordings. fileCut: the file's rows have a cut in them.
std::optional<CurveRead> ReadLoadedLog(const std::string& path, std::array<NoiseData, 8> channels, int instrument,
                                       bool savedLog, const CurveSettings* settings = nullptr, bool fileCut = false);
// One recording; levelMeter reads it with the sound level meter's loader.
std::optional<CurveRead> ReadRecording(const std::string& path, int instrument, bool levelMeter);
