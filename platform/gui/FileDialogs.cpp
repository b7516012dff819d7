#include "platform/gui/FileDialogs.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/os/ErrorText.h"
#include "platform/os/FileReplace.h"
#include "platform/os/Registry.h"
#include "platform/text/TextCodec.h"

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

// The last save's choice. Its folder becomes the one the dialogs start in only once something
// was written there: a save that failed (a folder that takes no file, a full disk) leaves the
// dialogs' folder as it was.
struct ChosenSave {
  std::string path;                // the file, or the folder, chosen
  bool isFolder = false;
  bool existed = false;            // a file was at path when it was chosen
  struct stat before {};           // and that file as it was then
  std::set<std::string> entries;   // what the folder held when it was chosen
};

std::optional<ChosenSave>& PendingSave() {
  static std::optional<ChosenSave> pending;
  return pending;
}

// Whether the save has written what was chosen: a file that was not there, or was replaced
// (a save writes a new file and renames it into place); a new entry in a chosen folder.
bool SaveWritten(const ChosenSave& c) {
  if (!c.isFolder) {
    struct stat now {};
    if (::stat(c.path.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return false;
    if (!c.existed) return true;
    return now.st_ino != c.before.st_ino || now.st_dev != c.before.st_dev ||
           now.st_mtim.tv_sec != c.before.st_mtim.tv_sec || now.st_mtim.tv_nsec != c.before.st_mtim.tv_nsec ||
           now.st_size != c.before.st_size;
  }
  std::error_code ec;
  for (fs::directory_iterator it(c.path, ec), end; !ec && it != end; it.increment(ec))
    if (!c.entries.contains(it->path().filename().string())) return true;
  return false;
}

// The choice of the last save is remembered when it was written, and forgotten either way.
void SettleChosenSave() {
  std::optional<ChosenSave>& pending = PendingSave();
  if (pending && SaveWritten(*pending)) RememberDialogFolder(pending->path);
  pending.reset();
}

void ChooseSave(const std::string& path, bool isFolder) {
  ChosenSave c;
  c.path = path;
  c.isFolder = isFolder;
  if (isFolder) {
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      c.entries.insert(it->path().filename().string());
  } else {
    c.existed = ::stat(path.c_str(), &c.before) == 0 && S_ISREG(c.before.st_mode);
  }
  PendingSave() = std::move(c);
}

// ShowModal started in folder (none: DialogStartFolder(openFile)); the folder is remembered on
// OK only when remember says so.
int ShowFileDialogIn(wxFileDialog& dialog, const std::string& openFile, const std::string& folder, bool remember) {
  dialog.SetDirectory(wxString::FromUTF8(IsFolder(folder) ? folder : DialogStartFolder(openFile)));
  const int code = dialog.ShowModal();
  if (code == wxID_OK && remember) RememberDialogFolder(dialog.GetPath().utf8_string());
  return code;
}

int ShowDirDialogIn(wxDirDialog& dialog, const std::string& openFile, bool remember) {
  dialog.SetPath(wxString::FromUTF8(DialogStartFolder(openFile)));
  const int code = dialog.ShowModal();
  if (code == wxID_OK && remember) RememberDialogFolder(dialog.GetPath().utf8_string());
  return code;
}

}  // namespace

std::string DialogStartFolder(const std::string& openFile) {
  SettleChosenSave();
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
  if (!IsFolder(folder)) return;
  // The same folder again (a file chosen in a dialog, then read) writes nothing: a write of the
  // settings is a step the user waits for.
  std::string last;
  if (os::RegGetString(kKey, kValue, last) == os::RegStatus::Ok && last == folder.string()) return;
  os::RegSetString(kKey, kValue, folder.string());
}

int ShowFileDialog(wxFileDialog& dialog, const std::string& openFile) {
  return ShowFileDialogIn(dialog, openFile, {}, true);
}

int ShowDirDialog(wxDirDialog& dialog, const std::string& openFile) {
  return ShowDirDialogIn(dialog, openFile, true);
}

std::string WithExtension(const std::string& answer, const std::string& extension) {
  if (answer.empty() || extension.empty()) return answer;
  const std::string tail = "." + extension;
  const bool has = answer.size() > tail.size() && tarvex::text::EndsWithNoCase(answer, tail) &&
                   answer[answer.size() - tail.size() - 1] != '/';
  return has ? answer : answer + tail;
}

std::optional<std::string> ChooseSavePath(const SaveDialog& d) {
  std::string name = d.defaultName;
  std::string folder;
  for (;;) {
    // A writer that adds to an existing file asks its own question for every name; else the
    // dialog asks about the name typed, and the question here about the one with the extension.
    const bool own = !d.existingQuestion.empty();
    wxFileDialog dialog(d.parent, wxString::FromUTF8(d.title.empty() ? "另存为" : d.title), wxString(),
                        wxString::FromUTF8(name),
                        wxString::FromUTF8(d.filter), wxFD_SAVE | (own ? 0 : wxFD_OVERWRITE_PROMPT));
    if (ShowFileDialogIn(dialog, d.openFile, folder, false) != wxID_OK) return std::nullopt;
    const std::string answer = dialog.GetPath().utf8_string();
    if (answer.empty()) return std::nullopt;
    const std::string path = WithExtension(answer, d.extension);
    // A link of the user's own is written through: the question names the file written (the
    // dialog itself asked about the link's name only).
    const std::string target = os::ReplaceTargetOf(path);
    if (target != path) {
      if (AskYesNo(d.parent, path + " 是指向 " + target + " 的链接，要写入 " + target + " 吗？")) {
        ChooseSave(path, false);
        return path;
      }
    } else if ((path == answer && !own) || !FileIsThere(path) ||
               AskYesNo(d.parent, path + (own ? d.existingQuestion : std::string(" 已存在，要替换它吗？")))) {
      ChooseSave(path, false);
      return path;
    }
    // No: the dialog again, in the same folder, with the name as it was typed.
    name = fs::path(answer).filename().string();
    folder = fs::path(answer).parent_path().string();
  }
}

std::optional<std::string> ChooseSaveFolder(wxWindow* parent, const std::string& openFile) {
  for (;;) {
    wxDirDialog dialog(parent, wxString::FromUTF8("选择文件夹"), wxString(), wxDD_DEFAULT_STYLE);
    if (ShowDirDialogIn(dialog, openFile, false) != wxID_OK) return std::nullopt;
    const std::string folder = dialog.GetPath().utf8_string();
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (fs::is_directory(status)) {
      ChooseSave(folder, true);
      return folder;
    }
    if (fs::exists(status)) {
      Tell(parent, folder + " 不是文件夹");
      continue;
    }
    if (!AskYesNo(parent, "文件夹 " + folder + " 不存在，要创建它吗？")) continue;
    fs::create_directories(folder, ec);
    if (!ec) {
      ChooseSave(folder, true);
      return folder;
    }
    Tell(parent, "无法创建文件夹 " + folder + "（" + os::ErrorText(ec) + "）");
  }
}

}  // namespace tarvex::gui
