#include "platform/gui/FileDialogs.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <cstdlib>
#include <filesystem>

#include "platform/os/Registry.h"

namespace fs = std::filesystem;

namespace tarvex::gui {

namespace {

constexpr const char* kKey = "Software\\Tarvex\\Settings";
constexpr const char* kValue = "LastFolder";

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && path.is_absolute() && fs::is_directory(path, ec);
}

}  // namespace

std::string DialogStartFolder(const std::string& openFile) {
  std::string last;
  if (os::RegGetString(kKey, kValue, last) == os::RegStatus::Ok && IsFolder(last)) return last;
  if (!openFile.empty()) {
    std::error_code ec;
    const fs::path folder = fs::absolute(openFile, ec).parent_path();
    if (!ec && IsFolder(folder)) return folder.string();
  }
  if (const char* home = std::getenv("HOME"); home && IsFolder(home)) return home;
  return "/";
}

void RememberDialogFolder(const std::string& chosen) {
  if (chosen.empty()) return;
  const fs::path path(chosen);
  const fs::path folder = IsFolder(path) ? path : path.parent_path();
  if (IsFolder(folder)) os::RegSetString(kKey, kValue, folder.string());
}

int ShowFileDialog(wxFileDialog& dialog, const std::string& openFile) {
  dialog.SetDirectory(wxString::FromUTF8(DialogStartFolder(openFile)));
  const int code = dialog.ShowModal();
  if (code == wxID_OK) RememberDialogFolder(dialog.GetPath().utf8_string());
  return code;
}

int ShowDirDialog(wxDirDialog& dialog, const std::string& openFile) {
  dialog.SetPath(wxString::FromUTF8(DialogStartFolder(openFile)));
  const int code = dialog.ShowModal();
  if (code == wxID_OK) RememberDialogFolder(dialog.GetPath().utf8_string());
  return code;
}

}  // namespace tarvex::gui
