#include "shell/RecentFiles.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tarvex::shell {
namespace {

// One entry of the list as the toolkit's recent manager writes it: the file's type, the program
// that used it and how to start it.
struct RecentEntry {
  std::string uri;
  std::string appName;
  std::string appExec;
  int maxAgeDays = 30;  // the desktop's setting: entries older than that leave the list
};

// The list is a file the desktop's programs share: it is read, changed and written (to a new file
// renamed over it, flushed to the disk) by a worker of its own, one entry after the other, so the
// UI thread never waits for the disk. The toolkit's recent manager would write it from the main
// loop. A list that cannot be read is left as it is. The program's end waits for the entries
// handed over.
class RecentListWriter {
 public:
  static RecentListWriter& Instance() {
    static RecentListWriter writer;
    return writer;
  }

  void Add(RecentEntry entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file.empty()) m_file = std::filesystem::path(g_get_user_data_dir()) / "recently-used.xbel";
    m_entries.push_back(std::move(entry));
    if (!m_worker.joinable()) m_worker = std::thread([this] { Run(); });
    m_wake.notify_one();
  }

  ~RecentListWriter() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
      m_wake.notify_one();
    }
    if (m_worker.joinable()) m_worker.join();
  }

 private:
  RecentListWriter() = default;

  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || !m_entries.empty(); });
      if (m_entries.empty()) return;
      const RecentEntry entry = std::move(m_entries.front());
      m_entries.pop_front();
      const std::filesystem::path file = m_file;
      lock.unlock();
      Write(file, entry);
      lock.lock();
    }
  }

  static std::string MimeType(const std::string& uri) {
    std::string type = "application/octet-stream";
    GFile* file = g_file_new_for_uri(uri.c_str());
    if (GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                            nullptr, nullptr)) {
      if (const char* content = g_file_info_get_content_type(info)) {
        if (gchar* mime = g_content_type_get_mime_type(content)) {
          type = mime;
          g_free(mime);
        }
      }
      g_object_unref(info);
    }
    g_object_unref(file);
    return type;
  }

  static void Write(const std::filesystem::path& path, const RecentEntry& entry) {
    GBookmarkFile* list = g_bookmark_file_new();
    GError* error = nullptr;
    if (!g_bookmark_file_load_from_file(list, path.c_str(), &error)) {
      const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
      g_clear_error(&error);
      if (!missing) {
        g_bookmark_file_free(list);
        return;
      }
    }
    g_bookmark_file_set_mime_type(list, entry.uri.c_str(), MimeType(entry.uri).c_str());
    g_bookmark_file_add_application(list, entry.uri.c_str(), entry.appName.c_str(), entry.appExec.c_str());
    g_bookmark_file_set_is_private(list, entry.uri.c_str(), FALSE);
    if (entry.maxAgeDays > 0) {
      GDateTime* now = g_date_time_new_now_utc();
      gsize count = 0;
      gchar** uris = g_bookmark_file_get_uris(list, &count);
      for (gsize i = 0; i < count; ++i) {
        GDateTime* modified = g_bookmark_file_get_modified_date_time(list, uris[i], nullptr);
        if (modified && g_date_time_difference(now, modified) > GTimeSpan(entry.maxAgeDays) * G_TIME_SPAN_DAY)
          g_bookmark_file_remove_item(list, uris[i], nullptr);
      }
      g_strfreev(uris);
      g_date_time_unref(now);
    }
    // The data folder may not be there yet (a new user).
    g_mkdir_with_parents(path.parent_path().c_str(), 0700);
    if (g_bookmark_file_to_file(list, path.c_str(), nullptr)) g_chmod(path.c_str(), 0600);
    g_bookmark_file_free(list);
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<RecentEntry> m_entries;
  std::filesystem::path m_file;
  bool m_stop = false;
  std::thread m_worker;
};

}  // namespace

void AddToRecentFiles(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  RecentEntry entry;
  entry.uri = uri;
  g_free(uri);
  const char* name = g_get_application_name();
  entry.appName = name ? name : "";
  const char* program = g_get_prgname();
  entry.appExec = std::string(program ? program : "") + " %u";
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-recent-files-max-age", &entry.maxAgeDays, nullptr);
  if (entry.maxAgeDays == 0) return;  // the desktop keeps no recent files
  RecentListWriter::Instance().Add(std::move(entry));
}

}  // namespace tarvex::shell
