#include "platform/gui/FileDialogs.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/os/ErrorText.h"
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

// The caption of the questions a save asks, as the desktop's own save dialog has it.
constexpr const char* kSaveCaption = "确认另存为";

bool AskYesNo(wxWindow* parent, const std::string& text) {
  return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(kSaveCaption),
                      wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}

void Tell(wxWindow* parent, const std::string& text) {
  wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(kSaveCaption), wxOK | wxICON_ERROR,
               parent);
}

// A file (not a folder) is there: writing path would replace it.
bool FileIsThere(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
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

std::string WithExtension(const std::string& answer, const std::string& extension) {
  if (answer.empty() || extension.empty()) return answer;
  const std::string tail = "." + extension;
  auto lower = [](unsigned char c) { return std::tolower(c); };
  const bool has = answer.size() > tail.size() &&
                   std::equal(tail.begin(), tail.end(), answer.end() - tail.size(),
                              [&](char a, char b) { return lower(a) == lower(b); }) &&
                   answer[answer.size() - tail.size() - 1] != '/';
  return has ? answer : answer + tail;
}

std::optional<std::string> ChooseSavePath(const SaveDialog& d) {
  std::string name = d.defaultName;
  for (;;) {
    // The dialog itself asks about the name as typed (the name it returns).
    // A writer that adds to an existing file asks its own question for every name; else the
    // dialog asks about the name typed, and the question here about the one with the extension.
    const bool own = !d.existingQuestion.empty();
    wxFileDialog dialog(d.parent, wxString::FromUTF8(d.title.empty() ? "另存为" : d.title), wxString(),
                        wxString::FromUTF8(name),
                        wxString::FromUTF8(d.filter), wxFD_SAVE | (own ? 0 : wxFD_OVERWRITE_PROMPT));
    if (ShowFileDialog(dialog, d.openFile) != wxID_OK) return std::nullopt;
    const std::string answer = dialog.GetPath().utf8_string();
    if (answer.empty()) return std::nullopt;
    const std::string path = WithExtension(answer, d.extension);
    if ((path == answer && !own) || !FileIsThere(path) ||
        AskYesNo(d.parent, path + (own ? d.existingQuestion : std::string(" 已存在，要替换它吗？"))))
      return path;
    // No: the dialog again, in the same folder, with the name as it was typed.
    name = fs::path(answer).filename().string();
  }
}

std::optional<std::string> ChooseSaveFolder(wxWindow* parent, const std::string& openFile) {
  for (;;) {
    wxDirDialog dialog(parent, wxString::FromUTF8("选择文件夹"), wxString(), wxDD_DEFAULT_STYLE);
    if (ShowDirDialog(dialog, openFile) != wxID_OK) return std::nullopt;
    const std::string folder = dialog.GetPath().utf8_string();
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (fs::is_directory(status)) return folder;
    if (fs::exists(status)) {
      Tell(parent, folder + " 不是文件夹");
      continue;
    }
    if (!AskYesNo(parent, "文件夹 " + folder + " 不存在，要创建它吗？")) continue;
    fs::create_directories(folder, ec);
    if (!ec) {
      RememberDialogFolder(folder);
      return folder;
    }
    Tell(parent, "无法创建文件夹 " + folder + "（" + os::ErrorText(ec) + "）");
  }
}

}  // namespace tarvex::gui
