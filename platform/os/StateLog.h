#pragma once
// The program's log in the per-user state folder: one file a day ("log_YYYY_MM_DD.txt"), each
// entry a line break, the local time "YYYY-MM-DD hh:mm:ss", a line break and the text. Appended
// with one write, so that it may be called from any thread, also while the process ends.
#include <filesystem>
#include <string>

namespace tarvex::os {

// Today's log file.
std::filesystem::path StateLogPath();
// Appends an entry; false when the file cannot be written (the entry is lost).
bool AppendStateLog(const std::string& text);

}  // namespace tarvex::os
