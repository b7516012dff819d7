#pragma once
// Where the program's file and folder dialogs start: the folder last used with any of them
// (kept in the user's settings), else the folder of the file that is open, else the user's
// home. A dialog shown through these functions starts there and, when the user accepts it,
// remembers its folder for the next one.
#include <string>

class wxDirDialog;
class wxFileDialog;

namespace tarvex::gui {

// The folder a dialog starts in; openFile is the file the caller has open (may be empty).
std::string DialogStartFolder(const std::string& openFile = {});
// Remembers the folder of a chosen path (a file's folder, or the folder itself).
void RememberDialogFolder(const std::string& chosen);

// ShowModal, started in DialogStartFolder(openFile); on OK the folder is remembered.
int ShowFileDialog(wxFileDialog& dialog, const std::string& openFile = {});
int ShowDirDialog(wxDirDialog& dialog, const std::string& openFile = {});

}  // namespace tarvex::gui
