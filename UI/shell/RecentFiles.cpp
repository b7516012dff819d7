#include "shell/RecentFiles.h"

#include <gtk/gtk.h>

#include <filesystem>

namespace tarvex::shell {

void AddToRecentFiles(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
  g_free(uri);
}

}  // namespace tarvex::shell
