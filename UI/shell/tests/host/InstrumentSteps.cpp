// Steps that drive the instruments: the simulated instruments on the USB bus, the instrument
// pane, and the progress window of a download from an instrument's flash.
#include <wx/progdlg.h>
#include <wx/treectrl.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "HostState.h"
#include "HostSteps.h"
#include "foundation/AppMessages.h"
#include "import/ui/InstrumentPane.h"
#include "platform/hid/Hotplug.h"
#include "platform/hid/SimInstrument.h"
#include "shell/MainFrame.h"

namespace testhost {
namespace {

// "simunplug [N]", "simreplug [N]": the plug of the first simulated instrument, or of
// instrument N, pulled or put back.
void Replug(const std::string& rest, bool in) {
  const size_t n = rest.empty() ? 0 : size_t(std::atoi(rest.c_str()));
  if (!g_simBackend || n >= g_simInstruments.size()) return;
  if (in) g_simBackend->Replug(g_simInstruments[n].second);
  else g_simBackend->Unplug(g_simInstruments[n].second);
}

const StepRegistration simUnplug("simunplug", [](Script&, const std::string& rest) {
  Replug(rest, false);
  return Done();
});

const StepRegistration simReplug("simreplug", [](Script&, const std::string& rest) {
  Replug(rest, true);
  return Done();
});

// one more simulated instrument, with an empty flash and no disk
const StepRegistration simPlug("simplug", [](Script&, const std::string&) {
  if (g_simBackend) {
    char number[16];
    std::snprintf(number, sizeof number, "SIM%04d", int(g_simInstruments.size()) + 1);
    auto instrument = std::make_shared<hid::SimInstrument>(number);
    g_simInstruments.emplace_back(instrument, g_simBackend->Plug(instrument));
  }
  return Done();
});

// another kind of device came or went ("hidraw" a mouse, "block" a stick)
const StepRegistration simNotify("simnotify", [](Script&, const std::string& rest) {
  hid::NotifyDeviceChange(rest, "add");
  return Done();
});

int g_stallRequests = 0;  // requests the stalled instrument had had before simstall

// "simstall N": the next reply of simulated instrument N stops after its first report
const StepRegistration simStall("simstall", [](Script&, const std::string& rest) {
  const size_t n = size_t(std::atoi(rest.c_str()));
  if (n < g_simInstruments.size()) {
    g_stallRequests = g_simInstruments[n].first->RequestCount();
    g_simInstruments[n].first->StopReplyAfter(1);
  }
  return Done();
});

// "waitstalled N": until simulated instrument N has had a request since simstall: its reply
// stops short
const StepRegistration waitStalled("waitstalled", [](Script&, const std::string& rest) {
  const size_t n = size_t(std::atoi(rest.c_str()));
  if (n < g_simInstruments.size() && g_simInstruments[n].first->RequestCount() <= g_stallRequests)
    return Waiting("no request since the stall");
  return Done();
});

// "waitsimopen N COUNT": until simulated instrument N has COUNT open devices
const StepRegistration waitSimOpen("waitsimopen", [](Script&, const std::string& rest) {
  std::istringstream in(rest);
  size_t n = 0;
  int count = 0;
  in >> n >> count;
  if (n < g_simInstruments.size() && g_simBackend->OpenDevices(g_simInstruments[n].second) != count) return Waiting();
  return Done();
});

// "waitnumber N": until instrument N is known: its number read, its disk found (or known to be
// missing) since, and the pane showing the number
const StepRegistration waitNumber("waitnumber", [](Script&, const std::string& rest) {
  const int n = std::atoi(rest.c_str());
  CPanePropertyGrid* pane = CPanePropertyGrid::Get();
  if (!pane) return Waiting("no instrument pane");
  const CInstrumentTable& table = pane->GetTable();
  const std::string number = table.GetNumber(n);
  if (number.empty()) return Waiting("instrument " + rest + " without its number");
  const std::string disk = table.IsPresent(n) ? hid::GetBackend()->FindMountPoint(table.GetPath(n)) : "";
  if (table.GetDrive(n) != disk) return Waiting("disk " + table.GetDrive(n) + " where " + disk + " is mounted");
  const std::vector<std::string> captions = pane->GetItemCaptions();
  if (size_t(n) + 1 >= captions.size() || captions[size_t(n) + 1].find(number) == std::string::npos)
    return Waiting("the pane showing " + (size_t(n) + 1 < captions.size() ? captions[size_t(n) + 1] : "no item"));
  return Done();
});

// "waitpresent N 0|1": until the pane shows instrument N absent (0) or present (1)
const StepRegistration waitPresent("waitpresent", [](Script&, const std::string& rest) {
  std::istringstream args(rest);
  size_t n = 0;
  int present = 0;
  args >> n >> present;
  CPanePropertyGrid* pane = CPanePropertyGrid::Get();
  const std::vector<std::string> captions = pane ? pane->GetItemCaptions() : std::vector<std::string>{};
  const std::string item = n + 1 < captions.size() ? captions[n + 1] : "no item";
  const std::string mark = present ? "|present" : "|absent";
  if (item.size() < mark.size() || item.compare(item.size() - mark.size(), mark.size(), mark) != 0)
    return Waiting("the pane showing " + item);
  return Done();
});

// "inst N": the instrument pane's click on instrument N
const StepRegistration openInstrument("inst", [](Script& script, const std::string& rest) {
  SendAppMessage(script.Frame(), WM_OPEN_INSTRUMENT_WINDOW, 0, std::atoi(rest.c_str()));
  return Done();
});

// "clickinst N": a real click on instrument N's item in the instrument pane
const StepRegistration clickInst(
    "clickinst",
    [](Script&, const std::string& rest) {
      if (CPanePropertyGrid* pane = CPanePropertyGrid::Get(); pane && pane->GetTaskPanel()) {
        wxTreeCtrl* tree = pane->GetTaskPanel();
        wxTreeItemIdValue cookie;
        wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie);
        for (int i = std::atoi(rest.c_str()); i > 0 && item.IsOk(); --i) item = tree->GetNextChild(tree->GetRootItem(), cookie);
        wxRect rect;
        if (item.IsOk() && tree->GetBoundingRect(item, rect, true)) RealClick(tree, rect);
      }
      return Done();
    },
    StepInput::kReal);

const StepRegistration waitFlashProgress("waitflashprogress", [](Script&, const std::string&) {
  return FlashProgressWindow() ? Done() : Waiting();
});

const StepRegistration waitNoFlashProgress("waitnoflashprogress", [](Script&, const std::string&) {
  if (wxTopLevelWindow* window = FlashProgressWindow())
    return Waiting("the progress window " + window->GetTitle().utf8_string());
  return Done();
});

// a real click on 取消 of the download's progress window
const StepRegistration clickCancel(
    "clickcancel",
    [](Script&, const std::string&) {
      if (wxWindow* window = FlashProgressWindow())
        if (wxWindow* button = window->FindWindow(wxID_CANCEL)) RealClick(button, button->GetClientRect());
      return Done();
    },
    StepInput::kReal);

}  // namespace
}  // namespace testhost
