// The desktop's recently used files as a file (the XBEL bookmark file that the toolkits share):
// changes applied to the list on disk, never to a copy of it that may be older.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace tarvex::shell {

// One program's registration of an entry: its name, the command that opens the entry, how many
// times it registered it and when it last did.
struct RecentApp {
  std::string name;
  std::string exec;
  unsigned count = 1;
  std::time_t stamp = 0;
};

struct RecentEntry {
  std::string uri;
  std::string title;        // empty: none
  std::string description;  // empty: none
  std::string mimeType;     // empty: none known (the list's own is kept)
  bool isPrivate = false;
  std::vector<std::string> groups;
  std::vector<RecentApp> apps;
  std::time_t added = 0, modified = 0, visited = 0;  // 0: now
};

struct RecentChange {
  enum class Kind {
    // The program used the entry now: added when the list lacks it; each of its apps registers
    // it once more (its count goes up by one, its stamp is now), as the toolkit's own add does.
    Use,
    // An entry as another copy of the list holds it (the file dialog's): added when the list
    // lacks it, else merged: the larger count and the later time of each app, the later times
    // of the entry, its groups added; the list's MIME type, title and description are kept.
    Merge,
    // The entry leaves the list.
    Remove,
  };
  Kind kind = Kind::Use;
  RecentEntry entry;
};

// Applies the changes, in order, to the list at file (made, with its folder, when there is
// none) and replaces the file atomically: written beside it, synced, renamed over it, the
// folder synced. The list is read just before and looked at again just before the rename: a
// file that another writer replaced meanwhile is read again and the changes applied to it
// (a few times at most). A file that is no list (unreadable XML) is replaced by a new list.
// False with error set when the file cannot be written.
bool ApplyToRecentList(const std::string& file, const std::vector<RecentChange>& changes, std::string& error);

// The entries of the list at file (for the tests and the diagnostics): empty when it cannot be
// read.
std::vector<RecentEntry> ReadRecentList(const std::string& file);

}  // namespace tarvex::shell
