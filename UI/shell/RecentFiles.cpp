#include "shell/RecentFiles.h"

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/RecentList.h"

namespace tarvex::shell {
namespace {

// The worker that writes the list: changes wait in a queue; each turn takes all that wait and
// applies them in one write.
class RecentListWriter {
 public:
  void Post(std::vector<RecentChange> changes) {
    if (changes.empty()) return;
    std::lock_guard lock(m_mutex);
    for (RecentChange& c : changes) m_pending.push_back(std::move(c));
    ++m_posted;
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    m_wake.notify_one();
  }

  void Finish(int timeoutMs) {
    std::unique_lock lock(m_mutex);
    const unsigned long long posted = m_posted;
    m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_written >= posted; });
  }

 private:
  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return !m_pending.empty(); });
      std::vector<RecentChange> changes(std::make_move_iterator(m_pending.begin()),
                                        std::make_move_iterator(m_pending.end()));
      m_pending.clear();
      const unsigned long long upTo = m_posted;
      lock.unlock();
      std::string error;
      const std::string file = std::string(g_get_user_data_dir()) + "/recently-used.xbel";
      for (RecentChange& c : changes) {
        // The MIME type of a file the program used: from its name (the type database is read
        // here, not on the UI thread).
        if (c.kind == RecentChange::Kind::Use && c.entry.mimeType.empty()) {
          gchar* name = g_filename_from_uri(c.entry.uri.c_str(), nullptr, nullptr);
          gchar* type = name ? g_content_type_guess(name, nullptr, 0, nullptr) : nullptr;
          gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
          if (mime) c.entry.mimeType = mime;
          g_free(mime);
          g_free(type);
          g_free(name);
        }
      }
      if (!ApplyToRecentList(file, changes, error))
        std::fprintf(stderr, "The recently used files were not written: %s\n", error.c_str());
      lock.lock();
      m_written = upTo;
      m_done.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::deque<RecentChange> m_pending;
  unsigned long long m_posted = 0, m_written = 0;
  std::thread m_thread;
};

RecentListWriter& Writer() {
  // Never destroyed: the process may end with _exit, and a write under way ends with it.
  static auto* writer = new RecentListWriter;
  return *writer;
}

// What tells one version of an entry from another in a manager's list.
struct Signature {
  std::time_t modified = 0, visited = 0;
  unsigned registrations = 0;
  bool operator==(const Signature&) const = default;
};

RecentEntry EntryOf(GtkRecentInfo* info) {
  RecentEntry e;
  e.uri = gtk_recent_info_get_uri(info);
  if (const char* t = gtk_recent_info_get_display_name(info)) e.title = t;
  if (const char* d = gtk_recent_info_get_description(info)) e.description = d;
  if (const char* mime = gtk_recent_info_get_mime_type(info)) e.mimeType = mime;
  e.isPrivate = gtk_recent_info_get_private_hint(info);
  gsize n = 0;
  if (gchar** groups = gtk_recent_info_get_groups(info, &n)) {
    for (gsize g = 0; g < n; ++g) e.groups.emplace_back(groups[g]);
    g_strfreev(groups);
  }
  if (gchar** apps = gtk_recent_info_get_applications(info, &n)) {
    for (gsize a = 0; a < n; ++a) {
      const gchar* exec = nullptr;
      guint count = 0;
      time_t stamp = 0;
      if (gtk_recent_info_get_application_info(info, apps[a], &exec, &count, &stamp))
        e.apps.push_back({apps[a], exec ? exec : "", count, stamp});
    }
    g_strfreev(apps);
  }
  e.added = gtk_recent_info_get_added(info);
  e.modified = gtk_recent_info_get_modified(info);
  e.visited = gtk_recent_info_get_visited(info);
  return e;
}

Signature SignatureOf(const RecentEntry& e) {
  Signature s{e.modified, e.visited, 0};
  for (const RecentApp& app : e.apps) s.registrations += app.count;
  return s;
}

using ManagerList = std::map<std::string, RecentEntry>;

ManagerList ReadManager(GtkRecentManager* manager) {
  ManagerList list;
  GList* items = gtk_recent_manager_get_items(manager);
  for (GList* i = items; i; i = i->next) {
    auto* info = static_cast<GtkRecentInfo*>(i->data);
    RecentEntry e = EntryOf(info);
    list.emplace(e.uri, std::move(e));
    gtk_recent_info_unref(info);
  }
  g_list_free(items);
  return list;
}

// The lists of the toolkit's managers as last handed to the worker, by manager.
std::map<GtkRecentManager*, std::map<std::string, Signature>>& Known() {
  static auto* known = new std::map<GtkRecentManager*, std::map<std::string, Signature>>;
  return *known;
}

std::map<std::string, Signature> Signatures(const ManagerList& list) {
  std::map<std::string, Signature> s;
  for (const auto& [uri, e] : list) s.emplace(uri, SignatureOf(e));
  return s;
}

void ManagerGone(gpointer, GObject* manager) { Known().erase(reinterpret_cast<GtkRecentManager*>(manager)); }

void (*g_toolkitConstructed)(GObject*) = nullptr;

// A manager made: its list, as it read it from the file, is what the worker has.
void ManagerMade(GObject* object) {
  if (g_toolkitConstructed) g_toolkitConstructed(object);
  auto* manager = GTK_RECENT_MANAGER(object);
  Known()[manager] = Signatures(ReadManager(manager));
  g_object_weak_ref(object, ManagerGone, nullptr);
}

// The manager reads the list on disk again (what its own handler does when another program
// changed the file): through its class's property setter, as the toolkit sets the file when it
// makes a manager; the read resets what it holds as changed.
void ReadAgain(GtkRecentManager* manager) {
  GObjectClass* klass = G_OBJECT_GET_CLASS(manager);
  GParamSpec* property = g_object_class_find_property(klass, "filename");
  gchar* name = nullptr;
  g_object_get(manager, "filename", &name, nullptr);
  if (!property || !name || !klass->set_property) {
    g_free(name);
    return;
  }
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  g_value_take_string(&value, name);
  klass->set_property(G_OBJECT(manager), property->param_id, &value, property);
  g_value_unset(&value);
  Known()[manager] = Signatures(ReadManager(manager));
}

// In place of the manager's own handler of its "changed" signal, which writes its whole list
// from the main loop (with a sync) when it thinks it changed, and reads the file again when
// another program changed it: what changed in its list goes to the worker; when nothing did
// (the file changed on disk: the worker's write or another program's), the file is read again.
void ManagerChanged(GtkRecentManager* manager) {
  auto known = Known().find(manager);
  if (known == Known().end()) return;
  const ManagerList now = ReadManager(manager);
  std::vector<RecentChange> changes;
  for (const auto& [uri, e] : now) {
    const auto was = known->second.find(uri);
    if (was == known->second.end() || !(was->second == SignatureOf(e))) changes.push_back({RecentChange::Kind::Merge, e});
  }
  for (const auto& [uri, signature] : known->second)
    if (!now.count(uri)) {
      RecentChange gone{RecentChange::Kind::Remove, {}};
      gone.entry.uri = uri;
      changes.push_back(std::move(gone));
    }
  if (changes.empty()) {
    ReadAgain(manager);
    return;
  }
  known->second = Signatures(now);
  Writer().Post(std::move(changes));
}

}  // namespace

void KeepToolkitRecentListsOffTheUiThread() {
  static bool done = false;
  if (done) return;
  done = true;
  // The signal's class handler is called through the class structure: every manager of the
  // process, the one the file dialog makes included, runs this one.
  auto* klass = static_cast<GtkRecentManagerClass*>(g_type_class_ref(GTK_TYPE_RECENT_MANAGER));
  klass->changed = ManagerChanged;
  g_toolkitConstructed = G_OBJECT_CLASS(klass)->constructed;
  G_OBJECT_CLASS(klass)->constructed = ManagerMade;
}

void AddToRecentFiles(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  RecentEntry entry;
  entry.uri = uri;
  g_free(uri);
  const char* appName = g_get_application_name();
  const std::string name = appName ? appName : "";
  const std::string exec = std::string(g_get_prgname() ? g_get_prgname() : "") + " %u";
  entry.apps.push_back({name, exec, 1, 0});
  // The managers the program has (the file dialog's) list it at once, in memory; the worker
  // is not told again when they say they changed.
  for (auto& [manager, known] : Known()) {
    GtkRecentData data{};
    data.mime_type = const_cast<gchar*>("application/octet-stream");
    data.app_name = const_cast<gchar*>(name.c_str());
    data.app_exec = const_cast<gchar*>(exec.c_str());
    if (!gtk_recent_manager_add_full(manager, entry.uri.c_str(), &data)) continue;
    if (GtkRecentInfo* info = gtk_recent_manager_lookup_item(manager, entry.uri.c_str(), nullptr)) {
      known[entry.uri] = SignatureOf(EntryOf(info));
      gtk_recent_info_unref(info);
    }
  }
  Writer().Post({{RecentChange::Kind::Use, std::move(entry)}});
}

void FinishRecentFileWrites(int timeoutMs) { Writer().Finish(timeoutMs); }

int RunMainLoopAboveTheToolkitsOwn(const std::function<int()>& loop) {
  struct Run {
    const std::function<int()>* loop;
    int status = 0;
  } run{&loop};
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Run*>(data);
        r->status = (*r->loop)();
        // The toolkit writes its manager's list as the outer level ends: the list as it is on
        // disk once the worker is done, read again here.
        FinishRecentFileWrites();
        std::vector<GtkRecentManager*> managers;
        for (const auto& [manager, known] : Known()) managers.push_back(manager);
        for (GtkRecentManager* manager : managers) ReadAgain(manager);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &run, nullptr);
  gtk_main();
  return run.status;
}

}  // namespace tarvex::shell
