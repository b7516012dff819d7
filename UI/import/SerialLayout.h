#pragma once
// What the serial instrument log reader and the sample log reader share: the column-name
// tables of their layouts, the range and kind lines of their headers, the layout chosen by the
// column header, the fixed-width values of a data line and the position read from a data line.
//
// The labels a layout makes from its column header are copied into the read's own
// column-name table, so a read never relabels another open document.
#include <string>
#include <string_view>

#include "document/DateObject.h"
#include "import/ReaderSupport.h"

class FileRead;

namespace tarvex::readers {

// GbkContains with a plain byte search first: text that does not hold the bytes anywhere
// cannot hold them at a character start, and most lines are passed over that way.
inline bool GbkHas(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos && GbkContains(text, needle);
}

enum class LogFlavour {
  Serial,  // the serial instrument log (codes 14 and 24)
  Sample,  // the sample log (code 20)
};

// The line states (layouts of a data line).
enum LineState {
  kOctaveBands = 0,
  kOctaveSingle = 1,
  kThirdOctaveBands = 2,
  kThirdOctaveSingle = 3,
  kAllWeightings = 4,
  kAllWeightingsSingle = 5,
  kStatistics = 6,
};

// The range line ("R:", "Ts=", "Wei:"): the nine characters after "Ts=" become the
// elapsed-time text, the character after "Wei:" the weighting text and, with integration, the
// nine characters read as hh?mm?ss the integration time. False (nothing changed) without "R:"
// and "Ts=". Throws ReadAbort when the line ends less than nine characters after "Ts=".
bool ReadRangeLine(FileRead& read, std::string_view gbkLine, bool integration);

// The kind line ("<kind>-LOG ... Sample:<period>ms"): the measurement mode and the sample rate.
// A line without "-LOG" and "Sample", or without a period in ms, leaves the mode and gives the
// rate "not known".
void ReadKindLine(FileRead& read, std::string_view gbkLine);

// Sets up the layout of the data lines from the measurement mode (the kind) and the column
// header: column names, band count, selected band, column offset, measurement mode and, for
// the serial log, the file-type code. False when the kind matches no layout (then nothing is
// changed and state is kOctaveBands).
bool SetUpLayout(FileRead& read, std::string_view gbkHeader, LogFlavour flavour, int& state);

// Reads the values of one data line by the line state into work, raising the read's
// per-column extremes.
void ReadLineValues(FileRead& read, std::string_view gbkLine, int state, LogFlavour flavour,
                    CDateObject& work);

// Latitude, longitude and altitude from a data line whose column header holds "Lat"; a line
// without "N" changes nothing.
void ReadLinePosition(FileRead& read, std::string_view gbkLine);

}  // namespace tarvex::readers
