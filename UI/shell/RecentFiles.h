// The desktop's list of recently used files (GTK's recent manager, the file that the file
// managers, file choosers and other programs read): a file the program opened is added to it,
// so that it shows there beside the user's other recent files.
#pragma once

#include <string>

namespace tarvex::shell {

// Adds path (made absolute) to the desktop's recent files; the toolkit writes the list later,
// from the main loop. Nothing happens for a path that is no file URI.
void AddToRecentFiles(const std::string& path);

}  // namespace tarvex::shell
