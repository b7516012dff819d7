#pragma once
// What the test host keeps while the program runs (the dump file, the simulated instruments,
// the dialogs its hooks have seen), and the lookups that its steps and dumps share.
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <wx/evtloop.h>

class CMainFrame;
class CTarvexView;
class CView;
class WavePlayback;
class wxDialog;
class wxDirDialog;
class wxFileDialog;
class wxRect;
class wxTopLevelWindow;
class wxWindow;
namespace hid {
class SimBackend;
class SimInstrument;
}  // namespace hid

namespace testhost {

// The dump file (TARVEX_TEST_DUMP); Append adds text to it, nothing when there is none.
void SetDumpPath(const std::string& path);
void Append(const std::string& text);

extern int g_messageBoxes;  // message boxes answered by the hook
// The simulated instruments of TARVEX_TEST_SIM_INSTRUMENT, when there are: the backend, and
// every instrument with its path, in plug order.
extern std::shared_ptr<hid::SimBackend> g_simBackend;
extern std::vector<std::pair<std::shared_ptr<hid::SimInstrument>, std::string>> g_simInstruments;
// The samples that the active curve view's player has sent to its device since "playcapture".
extern std::mutex g_heardLock;
extern std::vector<float> g_heard;
// The file dialog and the folder chooser being shown (GTK's are no top-level windows of wx),
// and the file dialogs shown so far.
extern wxFileDialog* g_fileDialog;
extern wxDirDialog* g_dirDialog;
extern int g_fileDialogShows;
// Each modal dialog shown now: the loop that ran when it was shown, and its own loop once that
// runs.
struct DialogLoops {
  wxEventLoopBase* outer = nullptr;
  wxEventLoopBase* own = nullptr;
  int ownDepth = 0;  // the depth of the toolkit's dispatching for the handlers its own loop runs
};
extern std::map<wxDialog*, DialogLoops> g_dialogLoops;
// Whether window takes a user's press now: a window of a modal dialog only while the dialog's
// own loop is the one that runs, and runs this handler itself (not a loop of the toolkit's that
// runs inside it). A wait's loop inside it disables the windows for the user, and a dialog
// ended from inside another loop would never return.
bool TakesInputNow(wxWindow* window);
// A click on button as soon as its window takes input, told through its handler.
void PressWhenItTakesInput(wxWindow* button);
// What a report says of a dialog that did not end: whether it is modal and shown, and whether
// its own loop runs this handler.
std::string DialogLoopState(wxDialog* dialog);

// A menu command (or a dialog that a step shows) while it runs: waitcmd waits until none does.
class RunningCommand {
 public:
  RunningCommand();
  ~RunningCommand();
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;
  static int Count();
};

// The main window's state as LABEL.key=value lines (the `dump` step).
void Dump(CMainFrame* frame, const std::string& label);
// The lines that `curve LABEL` dumps of the active curve view.
std::string CurveDumpText(CMainFrame* frame, const std::string& label);
// The 16-bit values that a player has sent to its capturing device, each once in the order
// first heard (silence left out).
std::vector<long> HeardValues(WavePlayback& play);

std::string ViewClass(CView* view);
CTarvexView* ActiveCurveView(CMainFrame* frame);
// The modal dialog of wx that is shown, if one is.
wxDialog* ModalDialog();
// The progress window of a download from an instrument's flash, when one is shown.
wxTopLevelWindow* FlashProgressWindow();
bool PreviewShown();
// A modal-wait job runs with no window of its own yet (its first 300 ms): the main window and
// every other one are held from input, and nothing is open that holds them (a dialog, a
// message box, a menu, the print preview). Script steps then run inside the job's wait, and
// what the job writes last is not there yet.
bool JobRunsUnseen(CMainFrame* frame);

// A left click through the X server (XTest) on the middle of rect, in window's client area.
void RealClick(wxWindow* window, const wxRect& rect);
// A coordinate of a step: a number of pixels, or with '%' that share of extent.
int Coordinate(const std::string& text, int extent);
// The rest of a step's line after the numbers read from args, without the space before it.
std::string RestOfLine(std::istream& args);
std::vector<std::string> Split(const std::string& text, char sep);

// The toolkit's own windows: the titles of its dialogs shown now ('|'-separated), the one of
// them that is the active window, and each window's state (for a wait's report).
std::string GtkDialogTitles();
GtkWindow* ActiveGtkDialog();
std::string GtkWindowStates();

}  // namespace testhost
