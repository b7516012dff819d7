// The desktop's list of recently used files (GTK's recent manager, the file that the file
// managers, file choosers and other programs read): a file the program opened is added to it,
// so that it shows there beside the user's other recent files.
#pragma once

#include <string>

namespace tarvex::shell {

// Adds path (made absolute) to the desktop's recent files; a worker writes the list, so the
// caller never waits for the disk. Nothing happens for a path that is no file URI, or when the
// desktop keeps no recent files.
void AddToRecentFiles(const std::string& path);

}  // namespace tarvex::shell
