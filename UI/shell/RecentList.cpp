/*
 * Changes a bookmark file on disk by loading it, editing the copy in memory and renaming a new
 * file over the old one. ApplyToRecentList drives this: it notes the file's version, loads the
 * list, runs Apply for each change in order, writes a synced temporary file and compares versions
 * again before the rename. A version that moved meanwhile sends it back to the load, with the same
 * changes. No state is kept between calls, so what one call leaves for the next is in the file
 * itself. ReadRecentList goes the other way and turns the file into plain entries.
 */
#include "shell/RecentList.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tarvex::shell {
namespace {

struct BookmarkFree {
  void operator()(GBookmarkFile* f) const { g_bookmark_file_free(f); }
};
using Bookmarks = std::unique_ptr<GBookmarkFile, BookmarkFree>;

struct DateTimeUnref {
  void operator()(GDateTime* d) const { g_date_time_unref(d); }
};
using DateTime = std::unique_ptr<GDateTime, DateTimeUnref>;

// A time of 0 means "not given" and becomes the current time. The caller owns the result; a
// temporary passed with get() lives until the end of that call.
DateTime At(std::time_t t) { return DateTime(g_date_time_new_from_unix_utc(t ? t : std::time(nullptr))); }

// A missing time gives 0, which loses to a real one in the comparisons made in Apply. It takes no
// ownership of d.
std::time_t Seconds(GDateTime* d) { return d ? static_cast<std::time_t>(g_date_time_to_unix(d)) : 0; }

// What identifies a version of the file on disk: a writer that replaced it made a new inode,
// one that wrote into it a new time or size.
struct FileVersion {
  bool exists = false;
  dev_t dev = 0;
  // Inode numbers are unique only within one device, so dev is compared with it.
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileVersion& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileVersion VersionOf(const std::string& file) {
  FileVersion v;
  struct stat st {};
  // A failed stat leaves the fields at their defaults, so a file missing at both looks compares
  // equal and counts as unchanged.
  if (::stat(file.c_str(), &st) != 0) return v;
  v.exists = true;
  v.dev = st.st_dev;
  v.ino = st.st_ino;
  v.size = st.st_size;
  v.mtime = st.st_mtim;
  return v;
}

void SetApp(GBookmarkFile* list, const std::string& uri, const RecentApp& app, unsigned count, std::time_t stamp) {
  const DateTime when = At(stamp);
  g_bookmark_file_set_application_info(list, uri.c_str(), app.name.c_str(), app.exec.c_str(), static_cast<int>(count),
                                       when.get(), nullptr);
}

// The app's registration in the list: false when it has none.
bool AppInList(GBookmarkFile* list, const std::string& uri, const std::string& name, unsigned& count,
               std::time_t& stamp) {
  guint c = 0;
  // GLib lends this time out of the list, so it is not released here.
  GDateTime* when = nullptr;
  if (!g_bookmark_file_get_application_info(list, uri.c_str(), name.c_str(), nullptr, &c, &when, nullptr))
    return false;
  count = c;
  stamp = Seconds(when);
  return true;
}

void Apply(GBookmarkFile* list, const RecentChange& change) {
  const RecentEntry& e = change.entry;
  const char* uri = e.uri.c_str();
  if (change.kind == RecentChange::Kind::Remove) {
    // Removing an address the list does not hold only fails inside GLib, and that is ignored: the
    // result is the one asked for.
    g_bookmark_file_remove_item(list, uri, nullptr);
    return;
  }
  // Asked before the setters run, because they create the entry when it is missing and the answer
  // would then be true for a new one too.
  const bool known = g_bookmark_file_has_item(list, uri);
  const std::time_t now = std::time(nullptr);
  if (!known) {
    // Every field of a new entry as given; the times the entry has.
    if (!e.title.empty()) g_bookmark_file_set_title(list, uri, e.title.c_str());
    if (!e.description.empty()) g_bookmark_file_set_description(list, uri, e.description.c_str());
    g_bookmark_file_set_mime_type(list, uri, e.mimeType.empty() ? "application/octet-stream" : e.mimeType.c_str());
    g_bookmark_file_set_is_private(list, uri, e.isPrivate);
    g_bookmark_file_set_added_date_time(list, uri, At(e.added).get());
  } else if (!e.mimeType.empty() && change.kind == RecentChange::Kind::Use) {
    // A Use brings a newer type for a known entry; a Merge leaves the type in the list as it is.
    g_bookmark_file_set_mime_type(list, uri, e.mimeType.c_str());
  }
  // Groups are only added, so those that other programs gave the entry stay.
  for (const std::string& group : e.groups)
    if (!g_bookmark_file_has_group(list, uri, group.c_str(), nullptr)) g_bookmark_file_add_group(list, uri, group.c_str());
  // A Use adds one to the count in the list and ignores the count it carries: 3 becomes 4. A Merge
  // carries a total, so the larger wins: 3 in the list and 5 in the change give 5, and merging the
  // same change again still gives 5.
  for (const RecentApp& app : e.apps) {
    unsigned count = 0;
    std::time_t stamp = 0;
    const bool registered = AppInList(list, e.uri, app.name, count, stamp);
    if (change.kind == RecentChange::Kind::Use)
      SetApp(list, e.uri, app, registered ? count + 1 : 1, now);
    else
      SetApp(list, e.uri, app, registered ? std::max(count, app.count) : app.count,
             registered ? std::max(stamp, app.stamp) : app.stamp);
  }
  // Moves a time forward only: with 100 in the list, a Merge of 90 sets nothing and one of 120
  // sets 120. For a new entry the list's time counts as 0, so the entry's own time is set even
  // when it is old.
  const auto later = [&](GDateTime* (*get)(GBookmarkFile*, const char*, GError**),
                         void (*set)(GBookmarkFile*, const char*, GDateTime*), std::time_t mine) {
    const std::time_t theirs = known ? Seconds(get(list, uri, nullptr)) : 0;
    const std::time_t when = change.kind == RecentChange::Kind::Use ? now : (mine ? mine : now);
    if (when > theirs) set(list, uri, At(when).get());
  };
  later(g_bookmark_file_get_modified_date_time, g_bookmark_file_set_modified_date_time, e.modified);
  later(g_bookmark_file_get_visited_date_time, g_bookmark_file_set_visited_date_time, e.visited);
}

Bookmarks Load(const std::string& file) {
  Bookmarks list(g_bookmark_file_new());
  if (!g_bookmark_file_load_from_file(list.get(), file.c_str(), nullptr)) list.reset(g_bookmark_file_new());
  return list;
}

// One write may take only part of the data: of 5000 bytes it may accept 4096, and the next round
// goes on with the other 904. An interrupted call is repeated.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the rename itself last through a crash, since the new name is stored in the folder.
// Failure is not reported: the list has already been replaced by then.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Returns true once the new file is in place; on false, error says which step failed. The changes
// are taken as const because a further attempt applies them again to a freshly loaded list.
bool ApplyToRecentList(const std::string& file, const std::vector<RecentChange>& changes, std::string& error) {
  gchar* folderName = g_path_get_dirname(file.c_str());
  const std::string folder = folderName;
  g_free(folderName);
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    error = folder + ": " + std::strerror(errno);
    return false;
  }
  // The first four attempts start over when the file has changed; the fifth goes on to the rename
  // either way, so the loop ends.
  constexpr int kTries = 5;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // Taken before the load: a replacement that comes between the two then shows as a difference
    // later. Taken after it, the version could belong to a list that was not read.
    const FileVersion read = VersionOf(file);
    Bookmarks list = read.exists ? Load(file) : Bookmarks(g_bookmark_file_new());
    for (const RecentChange& change : changes) Apply(list.get(), change);
    gsize size = 0;
    gchar* data = g_bookmark_file_to_data(list.get(), &size, nullptr);
    if (!data) {
      error = "the list could not be written out";
      return false;
    }
    // In the same folder as the list, since a rename replaces a file atomically only within one
    // file system. mkostemp writes the real name over the X's, so temp is the path to use from
    // then on.
    std::string temp = folder + "/.recently-used.xbel.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
      g_free(data);
      error = temp + ": " + std::strerror(errno);
      return false;
    }
    // The contents must be synced before the rename, or a crash could leave the list's name on a
    // file without its data.
    const bool written = WriteAll(fd, data, size) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    g_free(data);
    ::close(fd);
    if (!written) {
      error = temp + ": " + std::strerror(errno);
      ::unlink(temp.c_str());
      return false;
    }
    // Another writer replaced the list since it was read: its entries would be lost under this
    // copy; the changes go onto the list it wrote.
    if (!(VersionOf(file) == read) && attempt + 1 < kTries) {
      ::unlink(temp.c_str());
      continue;
    }
    // Other programs see either the old list or the whole new one, never a part.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
      error = file + ": " + std::strerror(errno);
      ::unlink(temp.c_str());
      return false;
    }
    SyncFolder(folder);
    return true;
  }
  return false;
}

// A file that cannot be loaded gives an empty result, with no error reported.
std::vector<RecentEntry> ReadRecentList(const std::string& file) {
  std::vector<RecentEntry> entries;
  Bookmarks list(g_bookmark_file_new());
  if (!g_bookmark_file_load_from_file(list.get(), file.c_str(), nullptr)) return entries;
  gsize n = 0;
  gchar** uris = g_bookmark_file_get_uris(list.get(), &n);
  for (gsize i = 0; i < n; ++i) {
    RecentEntry e;
    e.uri = uris[i];
    // Borrowed from uris, which is therefore freed only after the loop.
    const char* uri = uris[i];
    // The text getters return copies that must be freed, while the times further down are lent by
    // the list and must not be.
    if (gchar* t = g_bookmark_file_get_title(list.get(), uri, nullptr)) e.title = t, g_free(t);
    if (gchar* m = g_bookmark_file_get_mime_type(list.get(), uri, nullptr)) e.mimeType = m, g_free(m);
    e.isPrivate = g_bookmark_file_get_is_private(list.get(), uri, nullptr);
    gsize ng = 0;
    if (gchar** groups = g_bookmark_file_get_groups(list.get(), uri, &ng, nullptr)) {
      for (gsize g = 0; g < ng; ++g) e.groups.emplace_back(groups[g]);
      g_strfreev(groups);
    }
    gsize na = 0;
    if (gchar** apps = g_bookmark_file_get_applications(list.get(), uri, &na, nullptr)) {
      for (gsize a = 0; a < na; ++a) {
        RecentApp app;
        app.name = apps[a];
        gchar* exec = nullptr;
        guint count = 0;
        GDateTime* when = nullptr;
        if (g_bookmark_file_get_application_info(list.get(), uri, apps[a], &exec, &count, &when, nullptr)) {
          app.exec = exec ? exec : "";
          app.count = count;
          app.stamp = Seconds(when);
        }
        // Still null when the lookup failed, which g_free accepts; the application is then listed
        // with its name alone.
        g_free(exec);
        e.apps.push_back(app);
      }
      g_strfreev(apps);
    }
    e.added = Seconds(g_bookmark_file_get_added_date_time(list.get(), uri, nullptr));
    e.modified = Seconds(g_bookmark_file_get_modified_date_time(list.get(), uri, nullptr));
    e.visited = Seconds(g_bookmark_file_get_visited_date_time(list.get(), uri, nullptr));
    entries.push_back(std::move(e));
  }
  g_strfreev(uris);
  return entries;
}

}  // namespace tarvex::shell
