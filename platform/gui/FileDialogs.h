#pragma once
// The program's file and folder dialogs.
//
// Where they start: the folder last used with any of them (kept in the user's settings), else
// the folder of the file that is open, else the user's home. A dialog shown through these
// functions starts there and, when the user accepts it, remembers its folder for the next one;
// the file or folder a save chose is remembered only once the save has written there (a new or
// replaced file, a new entry in the folder), which the next dialog looks at before it starts:
// a save that failed leaves the dialogs' folder as it was.
//
// Every save and export asks for its file through ChooseSavePath and for its folder through
// ChooseSaveFolder: the name written is decided there, and nowhere else, and a file is never
// replaced without the user's yes.
#include <optional>
#include <string>

class wxDirDialog;
class wxFileDialog;
class wxWindow;

namespace tarvex::gui {

// The folder a dialog starts in; openFile is the file the caller has open (may be empty).
std::string DialogStartFolder(const std::string& openFile = {});
// Remembers the folder of a chosen path (a file's folder, or the folder itself).
void RememberDialogFolder(const std::string& chosen);

// ShowModal, started in DialogStartFolder(openFile); on OK the folder is remembered.
int ShowFileDialog(wxFileDialog& dialog, const std::string& openFile = {});
int ShowDirDialog(wxDirDialog& dialog, const std::string& openFile = {});

// The name a save writes for the dialog's answer: the answer with "." + extension appended,
// unless it ends in that extension already (in any letter case). An empty extension, or an
// empty answer, leaves the answer as it is.
std::string WithExtension(const std::string& answer, const std::string& extension);

// A save dialog: its title (empty: "另存为"), the name it proposes, its filter (a wx
// wildcard), the extension of the files it writes (without the dot; empty: none is added)
// and the file the caller has open (for where it starts).
struct SaveDialog {
  wxWindow* parent = nullptr;
  std::string title;
  std::string defaultName;
  std::string filter;
  std::string extension;
  std::string openFile;
  // What a save into an existing file does, asked after its path in place of " 已存在，要替换它吗？"
  // (a writer that adds to the file it finds); empty: the file is replaced.
  std::string existingQuestion;
};

// The file a save writes, or nothing when the user cancels. The dialog asks about the name
// typed when that file exists; when the extension is added here and the file so named exists,
// the question "<path> 已存在，要替换它吗？" is asked here. No to either question shows the
// dialog again.
std::optional<std::string> ChooseSavePath(const SaveDialog& dialog);

// The folder a save writes into, or nothing when the user cancels: the folder typed into the
// chooser's location bar, or the one picked. A folder that is not there is made after the
// question "文件夹 <path> 不存在，要创建它吗？"; no shows the chooser again, and a folder that
// cannot be made says why and shows the chooser again.
std::optional<std::string> ChooseSaveFolder(wxWindow* parent, const std::string& openFile = {});

}  // namespace tarvex::gui
