// The recently used files as a file: changes go onto the list on disk, whoever wrote it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "shell/RecentList.h"

namespace {

using tarvex::shell::ApplyToRecentList;
using tarvex::shell::ReadRecentList;
using tarvex::shell::RecentApp;
using tarvex::shell::RecentChange;
using tarvex::shell::RecentEntry;

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-recent-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

RecentEntry Entry(const std::string& uri, const std::string& app, unsigned count, std::time_t stamp) {
  RecentEntry e;
  e.uri = uri;
  e.mimeType = "text/plain";
  e.apps.push_back(RecentApp{app, app + " %u", count, stamp});
  e.added = e.modified = e.visited = stamp;
  return e;
}

const RecentEntry* Find(const std::vector<RecentEntry>& list, const std::string& uri) {
  for (const RecentEntry& e : list)
    if (e.uri == uri) return &e;
  return nullptr;
}

const RecentApp* App(const RecentEntry& e, const std::string& name) {
  for (const RecentApp& a : e.apps)
    if (a.name == name) return &a;
  return nullptr;
}

// A list made where there is none (its folder too), then each kind of change on a list that
// another program wrote: its entries stay, a use registers the program once more, a merge
// keeps the larger count and the later time, a removal takes the entry alone.
TEST(RecentList, ChangesGoOntoTheListOnDisk) {
  Folder folder;
  const std::string file = (folder.path / "data" / "recently-used.xbel").string();
  std::string error;
  const std::time_t t0 = 1700000000;
  ASSERT_TRUE(ApplyToRecentList(file, {{RecentChange::Kind::Merge, Entry("file:///a", "other", 3, t0)},
                                       {RecentChange::Kind::Merge, Entry("file:///b", "other", 1, t0)}},
                                error))
      << error;
  ASSERT_TRUE(ApplyToRecentList(file, {{RecentChange::Kind::Use, Entry("file:///a", "tarvex", 1, 0)},
                                       {RecentChange::Kind::Use, Entry("file:///a", "tarvex", 1, 0)},
                                       {RecentChange::Kind::Merge, Entry("file:///a", "other", 2, t0 + 60)},
                                       {RecentChange::Kind::Use, Entry("file:///c", "tarvex", 1, 0)},
                                       {RecentChange::Kind::Remove, Entry("file:///b", "", 0, 0)}},
                                error))
      << error;
  const std::vector<RecentEntry> list = ReadRecentList(file);
  ASSERT_EQ(list.size(), 2u);
  const RecentEntry* a = Find(list, "file:///a");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(App(*a, "tarvex"), nullptr);
  EXPECT_EQ(App(*a, "tarvex")->count, 2u);
  ASSERT_NE(App(*a, "other"), nullptr);
  EXPECT_EQ(App(*a, "other")->count, 3u);           // the larger count
  EXPECT_EQ(App(*a, "other")->stamp, t0 + 60);      // the later time
  EXPECT_EQ(a->mimeType, "text/plain");             // the list's own
  EXPECT_EQ(a->added, t0);
  EXPECT_GT(a->modified, t0);
  EXPECT_EQ(Find(list, "file:///b"), nullptr);
  ASSERT_NE(Find(list, "file:///c"), nullptr);
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Nothing is left beside the list.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path / "data"), {}), 1);
}

// A file that is no list is replaced by a list of the changes.
TEST(RecentList, AFileThatIsNoListIsReplaced) {
  Folder folder;
  const std::string file = (folder.path / "recently-used.xbel").string();
  std::ofstream(file) << "<xbel version=\"1.0\"><bookmark";
  std::string error;
  ASSERT_TRUE(ApplyToRecentList(file, {{RecentChange::Kind::Use, Entry("file:///a", "tarvex", 1, 0)}}, error)) << error;
  const std::vector<RecentEntry> list = ReadRecentList(file);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].uri, "file:///a");
}

}  // namespace
