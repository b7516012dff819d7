// The desktop's list of recently used files (recently-used.xbel in the user's data folder, the
// file that the file managers, file choosers and other programs read): a file the program
// opened is added to it, so that it shows there beside the user's other recent files.
//
// The list is written on a worker of its own, never on the UI thread: each write reads the list
// as it is on disk, applies the changes asked for, and replaces the file atomically (a file
// written beside it, synced and renamed over it); a list that another program replaced while
// it was being changed is read again and the changes applied to the new one, so that another
// program's entries are never lost under this one's.
//
// The toolkit's recent managers (the file dialog makes one and keeps it) would write the whole
// list from the main loop, a copy that may be older than the file, each time they are changed
// or think they are: KeepToolkitRecentListsOffTheUiThread makes them keep their list in memory
// only and hands what changed in it (an entry added, updated or removed, by the file dialog
// itself) to the worker.
#pragma once

#include <functional>
#include <string>

namespace tarvex::shell {

// Once, before the first file dialog: the toolkit's recent managers write nothing themselves
// from then on; what changes in their lists is written by the worker.
void KeepToolkitRecentListsOffTheUiThread();

// Adds path (made absolute) to the desktop's recent files: on the worker, and to the toolkit's
// manager in memory when the program has one (the file dialog's "recent" place lists it at
// once). Nothing happens for a path that is no file URI. Touches no file on the calling thread.
void AddToRecentFiles(const std::string& path);

// Runs the program's main loop (loop) one level inside the toolkit's outermost: the toolkit
// writes its recent manager's whole list (with a sync, on this thread) each time its outermost
// level ends, and the window system's loop ends that level as each modal dialog closes (the
// file dialog, the questions of an open). Inside, it ends once, at the program's end, after
// the worker's last write and with the list read again from disk: the same list is written.
int RunMainLoopAboveTheToolkitsOwn(const std::function<int()>& loop);

// Waits (up to timeoutMs) until every change asked for so far is on disk: at the program's end.
void FinishRecentFileWrites(int timeoutMs = 3000);

}  // namespace tarvex::shell
