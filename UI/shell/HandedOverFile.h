// A file that the desktop hands over (named on the command line, by a second start or dropped
// on the window) opens by what it holds, not by its name: the file types the program installs
// give its types to files by their first bytes, whatever their names, and the desktop then
// hands such a file to this program. The rules here read the same bytes as those of the
// installed types (UI/res/desktop/org.tarvex.Tarvex.mime.xml).
#pragma once

#include <string>

namespace tarvex::shell {

enum class HeldContent {
  LevelLog,   // an instrument's log (its column line) or a log the program saved
  Recording,  // an instrument's WAV recording (its FACT chunk with the start year)
  RunHeader,  // a run's header file (a .NX name, its second line "开始:"): no levels of its own
  RunLog,     // an instrument's run log ("Name:", then the run's start "Run@")
  Other       // none of these: the name tells (a data file, a workbook) or nothing does
};

// What the first bytes of path hold (Other for a file that cannot be read); a run's header
// only under a .NX name (the installed types give every .NX to the program by its name alone).
HeldContent HeldContentOf(const std::string& path);

// The log a run's header belongs to: the one ".log" file in the header's folder with the
// header's modification time (as the instrument leaves them, and as the log finds its header).
// Empty when there is none, or more than one.
std::string LogOfRunHeader(const std::string& headerPath);

}  // namespace tarvex::shell
