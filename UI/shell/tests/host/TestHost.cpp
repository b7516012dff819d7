// The program as the gui tests start it: the application itself, plus a script runner, a
// state dump and a message-box hook driven by TARVEX_TEST_* variables (see ../README.md).
// Only this executable reads them; the program that users run has none of this.
#include <cxxabi.h>
#include <sys/resource.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/aui/auibar.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/progdlg.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/propgrid/propgrid.h>
#include <wx/dcmemory.h>
#include <wx/print.h>
#include <wx/image.h>
#include <gtk/gtk.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "app/ProgramViews.h"
#include "platform/testing/StateWait.h"
#include "platform/os/Paths.h"
#include "curveview/WavePlayback.h"
#include "curveview/ui/CurvePrintout.h"
#include "platform/audio/AudioDevice.h"
#include "curveview/ui/TarvexView.h"
#include "document/TarvexDoc.h"
#include "import/ui/InstrumentPane.h"
#include "platform/hid/Hotplug.h"
#include "platform/hid/SimInstrument.h"
#include "platform/sync/ModalWait.h"
#include "airportviews/ui/tests/host/AirportSteps.h"
#include "resultviews/ui/tests/host/ResultSteps.h"
#include "airportviews/ui/ChooseMonitorPointDlg.h"
#include "airportviews/ui/FlightBatchDeleteDlg.h"
#include "airportviews/ui/FlightNoDlg.h"
#include "airportviews/ui/ImportFlightDlg.h"
#include "curveview/ui/AddEvent.h"
#include "curveview/ui/DialogSetEventData.h"
#include "document/ui/ChangType.h"
#include "import/ui/DialogRead3470E.h"
#include "shell/AboutDlg.h"
#include "foundation/AppMessages.h"
#include "shell/DialogLogOpenMode.h"
#include "shell/ModalWindows.h"
#include "shell/ShellServices.h"
#include "shell/TypeSelect.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/DocTemplate.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"
#include "shell/MySetupGrid.h"
#include "shell/ProgressDilaog.h"
#include "shell/ShellDoc.h"
#include "shell/TarvexApp.h"
#include "shell/View.h"

namespace {

std::string g_dumpPath;
int g_messageBoxes = 0;  // message boxes answered by the hook
// The simulated instrument of TARVEX_TEST_SIM_INSTRUMENT, when there is one.
std::shared_ptr<hid::SimBackend> g_simBackend;
std::string g_simPath;
// Every simulated instrument with its path, in plug order.
std::vector<std::pair<std::shared_ptr<hid::SimInstrument>, std::string>> g_simInstruments;
// The samples that the active curve view's player has sent to its device since "playcapture".
std::mutex g_heardLock;
std::vector<float> g_heard;

wxFileDialog* g_fileDialog = nullptr;
int g_fileDialogShows = 0;  // file dialogs shown so far
wxDirDialog* g_dirDialog = nullptr;  // the folder chooser being shown  // the file dialog being shown (GTK's is no top-level window of wx)

// Keeps the file dialog that is shown; always installed.
class FileDialogHook : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) {
      g_fileDialog = file;
      ++g_fileDialogShows;
    }
    if (auto* folder = dynamic_cast<wxDirDialog*>(dialog)) g_dirDialog = folder;
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    if (dialog == g_fileDialog) g_fileDialog = nullptr;
    if (dialog == g_dirDialog) g_dirDialog = nullptr;
  }
};

void Append(const std::string& text) {
  if (g_dumpPath.empty()) return;
  std::ofstream out(g_dumpPath, std::ios::app);
  out << text;
}

std::string ClassName(const void* object, const std::type_info& type) {
  if (!object) return "none";
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name ? name : type.name();
  std::free(name);
  return result;
}

std::string ViewClass(CView* view) { return view ? ClassName(view, typeid(*view)) : "none"; }

// The progress window of a download from an instrument's flash, when one is shown.
wxTopLevelWindow* FlashProgressWindow() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* d = dynamic_cast<wxGenericProgressDialog*>(w); d && d->IsShown()) return d;
  return nullptr;
}

void Dump(CMainFrame* frame, const std::string& label) {
  std::ostringstream out;
  auto line = [&](const std::string& key, const std::string& value) {
    out << label << "." << key << "=" << value << "\n";
  };
  line("title", frame->GetTitle().utf8_string());
  if (wxMenuBar* bar = frame->GetMenuBar()) {
    frame->DoMenuUpdates();  // the enabled states as an opened menu shows them
    std::string tops;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
      tops += (i ? "|" : "") + bar->GetMenuLabel(i).utf8_string();
      wxMenu* menu = bar->GetMenu(i);
      for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        std::ostringstream it;
        it << CommandFromWxId(item->GetId()) << "|" << item->GetItemLabel().utf8_string() << "|"
           << (item->IsEnabled() ? 1 : 0);
        line("menuitem." + std::to_string(i), it.str());
      }
    }
    line("menubar", tops);
  }
  auto& mgr = frame->GetPaneManager();
  for (const char* name : {"pane100", "pane101", "toolbar128", "toolbar4030", "toolbar4029"}) {
    wxAuiPaneInfo& p = mgr.GetPane(name);
    line(std::string(name) + ".shown", p.IsOk() && p.IsShown() ? "1" : "0");
    line(std::string(name) + ".caption", p.IsOk() ? p.caption.utf8_string() : "");
  }
  // The tools of the standard, zoom and playback bars: tooltip, the theme icon name of the
  // command, and 1 when the tool shows that theme icon.
  for (wxAuiToolBar* bar : {frame->GetStandardBar(), frame->GetZoomBar(), frame->GetPlayBar()}) {
    if (!bar) continue;
    for (size_t i = 0; i < bar->GetToolCount(); ++i) {
      wxAuiToolBarItem* tool = bar->FindToolByIndex(int(i));
      if (!tool || tool->GetKind() != wxITEM_NORMAL) continue;
      const int command = CommandFromWxId(tool->GetId());
      const wxBitmap theme = CMainFrame::ToolIcon(command);
      const wxBitmap shown = tool->GetBitmap();
      bool same = false;
      if (theme.IsOk() && shown.IsOk() && theme.GetSize() == shown.GetSize()) {
        const wxImage a = theme.ConvertToImage(), b = shown.ConvertToImage();
        same = std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
      }
      line("tool." + std::to_string(command), tool->GetShortHelp().utf8_string() + "|" +
                                                  CMainFrame::ToolIconName(command) + "|" + (same ? "1" : "0"));
    }
  }
  // Print previews shown: each one's page count.
  std::string previews;
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* preview = dynamic_cast<wxPreviewFrame*>(w); preview && preview->IsShown())
      for (wxWindow* child : preview->GetChildren())
        if (auto* bar = dynamic_cast<wxPreviewControlBar*>(child); bar && bar->GetPrintPreview())
          previews += (previews.empty() ? "" : ",") + std::to_string(bar->GetPrintPreview()->GetMaxPage());
  line("previews", previews);
  // The playback bar's volume slider: shown on the screen, its value, and whether the whole
  // slider lies inside the bar's window.
  if (wxSlider* slider = frame->GetVolumeSlider()) {
    const wxRect inBar(slider->GetPosition(), slider->GetSize());
    const wxRect bar(wxPoint(0, 0), frame->GetPlayBar()->GetClientSize());
    line("volume", std::to_string(slider->IsShownOnScreen() ? 1 : 0) + "|" + std::to_string(slider->GetValue()) + "|" +
                       std::to_string(bar.Contains(inBar) ? 1 : 0));
  }
  if (wxStatusBar* bar = frame->GetStatusBar())
    for (int i = 0; i < bar->GetFieldsCount(); ++i)
      line("status." + std::to_string(i), bar->GetStatusText(i).utf8_string());
  line("countdown", std::to_string(frame->GetStatusCountdown()));
  std::vector<CChildFrame*> frames = wxGetApp().GetFrames();
  line("frames", std::to_string(frames.size()));
  line("docs", std::to_string(wxGetApp().GetDocuments().size()));
  for (size_t i = 0; i < frames.size(); ++i) {
    CChildFrame* f = frames[i];
    std::ostringstream fr;
    fr << f->GetTitle().utf8_string() << "|" << ViewClass(f->GetActiveView()) << "|"
       << (f->GetTemplate() ? f->GetTemplate()->GetNumber() : 0) << "|"
       << (frame->GetActiveChildFrame() == f ? 1 : 0);
    if (auto* curve = dynamic_cast<CTarvexView*>(f->GetActiveView()))
      fr << "|mode=" << curve->m_viewMode << "|log=" << curve->m_logPath
         << "|wav=" << (curve->m_wavFiles.empty() ? "" : curve->m_wavFiles.front())
         << "|source=" << curve->m_sourceDevice
         << "|saved=" << (curve->m_logOpenedAsSavedLog ? 1 : 0);
    if (auto* files = dynamic_cast<CFileDisplayView*>(f->GetActiveView()))
      fr << "|mode=" << files->m_mode << "|inst=" << files->m_instrument;
    line("frame." + std::to_string(i), fr.str());
    if (auto* files = dynamic_cast<CFileDisplayView*>(f->GetActiveView())) {
      std::string labels;
      for (const auto& l : files->GetItemLabels()) labels += (labels.empty() ? "" : ",") + l;
      line("filelist." + std::to_string(i), labels);
    }
  }
  if (CPanePropertyGrid* pane = CPanePropertyGrid::Get()) {
    std::string items;
    for (const auto& c : pane->GetItemCaptions()) items += (items.empty() ? "" : ";") + c;
    line("instruments", items);
    for (int i = 0; i < pane->GetTable().GetCount(); ++i)
      line("instrument." + std::to_string(i) + ".drive", pane->GetTable().GetDrive(i));
    // The shown captions that the pane cuts off at its width.
    std::string cut;
    if (wxTreeCtrl* tree = pane->GetTaskPanel(); tree && tree->GetRootItem().IsOk()) {
      std::vector<wxTreeItemId> items = {tree->GetRootItem()};
      wxTreeItemIdValue cookie;
      for (wxTreeItemId it = tree->GetFirstChild(items[0], cookie); it.IsOk(); it = tree->GetNextChild(items[0], cookie))
        items.push_back(it);
      for (const wxTreeItemId& it : items) {
        wxRect rect;
        if (tree->GetBoundingRect(it, rect, true) && (rect.x < 0 || rect.GetRight() >= tree->GetClientSize().x))
          cut += (cut.empty() ? "" : ";") + tree->GetItemText(it).utf8_string();
      }
    }
    line("instrumentscut", cut);
  }
  std::vector<CTarvexDoc*> docs = wxGetApp().GetDocuments();
  for (size_t i = 0; i < docs.size(); ++i) {
    line("docpath." + std::to_string(i), docs[i]->GetPathName());
    line("docdata." + std::to_string(i), std::to_string(docs[i]->m_fileType) + "|" +
                                              std::to_string(docs[i]->GetSampleCount()) + "|" +
                                              docs[i]->m_fileName);
  }
  CChildFrame* active = frame->GetActiveChildFrame();
  line("activeview", ViewClass(active ? active->GetActiveView() : nullptr));
  {
    // The main window's place and size on the screen, and the screen's work area.
    const wxRect r = frame->GetScreenRect(), work = wxGetClientDisplayRect();
    line("framerect", std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                          std::to_string(r.height));
    line("workarea", std::to_string(work.x) + "," + std::to_string(work.y) + "," + std::to_string(work.width) +
                         "," + std::to_string(work.height));
  }
  line("filedialog", g_fileDialog || g_dirDialog ? "1" : "0");
  line("dirdialog", g_dirDialog ? "1" : "0");
  line("tempdir", frame->GetTempFolder().string());
  line("tempexists", std::filesystem::is_directory(frame->GetTempFolder()) ? "1" : "0");
  {
    std::error_code ec;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(frame->GetTempFolder(), ec))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') ++files;  // not the folder's marks
    line("tempfiles", std::to_string(files));
  }
  line("activations", std::to_string(frame->GetActivateInstanceCount()));
  line("openmode", std::to_string(frame->m_skipDialog) + "," + std::to_string(frame->m_openWav));
  wxTopLevelWindow* progress = FlashProgressWindow();
  line("flashprogress", progress ? progress->GetTitle().utf8_string() : "");
  const CHidOperate& link = wxGetApp().GetHidLink();
  line("applink", link.GetDevicePath() + (link.IsOpen() ? "|open" : "|closed"));
  for (size_t i = 0; i < g_simInstruments.size(); ++i)
    line("sim." + std::to_string(i),
         std::to_string(g_simBackend->OpenDevices(g_simInstruments[i].second)) + "|" +
             std::to_string(g_simInstruments[i].first->RequestCount()));
  wxPoint pos = frame->GetScreenPosition();
  wxSize size = frame->GetSize();
  wxPoint client = frame->ClientToScreen(wxPoint(0, 0));
  std::ostringstream geo;
  geo << pos.x << "," << pos.y << "," << size.x << "," << size.y << "," << client.x << ","
      << client.y;
  line("geometry", geo.str());
  line("font", wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetNativeFontInfoDesc().utf8_string());
  line("end", "1");
  Append(out.str());
}

// The 16-bit values that a player has sent to its capturing device, each once in the order
// first heard (silence left out).
std::vector<long> HeardValues(WavePlayback& play) {
  const float gain = WavePlayer::GainFromAttenuation(play.Player().GetAttenuation());
  std::vector<long> heard;
  std::lock_guard<std::mutex> lock(g_heardLock);
  for (float f : g_heard) {
    const long v = gain > 0 ? std::lround(f * 32768.0f / gain) : 0;
    if (v != 0 && std::find(heard.begin(), heard.end(), v) == heard.end()) heard.push_back(v);
  }
  return heard;
}

CTarvexView* ActiveCurveView(CMainFrame* frame) {
  CChildFrame* active = frame->GetActiveChildFrame();
  return active ? dynamic_cast<CTarvexView*>(active->GetActiveView()) : nullptr;
}

// The active curve view: what it shows, each shown channel's zoom and selection state, and
// where its window lies on the screen.
// The lines that `curve LABEL` dumps.
std::string CurveDumpText(CMainFrame* frame, const std::string& label) {
  std::ostringstream out;
  auto line = [&](const std::string& key, const std::string& value) {
    out << label << "." << key << "=" << value << "\n";
  };
  CTarvexView* view = ActiveCurveView(frame);
  line("view", view ? "1" : "0");
  if (view) {
    line("mode", std::to_string(view->m_viewMode));
    line("display", std::to_string(view->m_displayMode));
    line("xaxis", std::to_string(view->m_xAxisMode));
    line("source", std::to_string(view->m_sourceDevice));
    line("wavfiles", std::to_string(view->m_wavFiles.size()));
    line("caption", view->GetParentFrame() ? view->GetParentFrame()->Caption() : "");
    auto channel = [&](const std::string& key, const NoiseViewData& v) {
      std::ostringstream c;
      c << v.StoreCount() << "|" << v.m_cutLeft << "|" << v.m_cutRight << "|" << v.m_yMinExtent
        << "|" << v.m_yMaxExtent << "|" << v.m_yZoomLevel << "|" << v.m_selStart << "|"
        << v.m_selEnd << "|" << v.m_cursorPos << "|" << v.m_data.m_columnName;
      line(key, c.str());
    };
    for (int i = 0; i < 8; ++i)
      if (view->m_logView[i].StoreCount() > 0) channel("log." + std::to_string(i), view->m_logView[i]);
    for (size_t i = 0; i < view->m_viewLeft.size(); ++i) channel("left." + std::to_string(i), view->m_viewLeft[i]);
    for (size_t i = 0; i < view->m_viewRight.size(); ++i) channel("right." + std::to_string(i), view->m_viewRight[i]);
    // Each recording copy's start (seconds since the epoch), as it is drawn and played.
    for (size_t i = 0; i < view->m_viewLeft.size(); ++i)
      line("start.left." + std::to_string(i), std::to_string(view->m_viewLeft[i].m_data.m_startTime));
    // What each channel's cursor read-out shows (lines joined by '|'), for those that show one.
    auto readout = [&](const std::string& key, const NoiseViewData& v) {
      if (v.m_readoutText.empty()) return;
      std::string text = v.m_readoutText;
      std::replace(text.begin(), text.end(), '\n', '|');
      line("readout." + key, text);
    };
    for (int i = 0; i < 8; ++i) readout("log." + std::to_string(i), view->m_logView[i]);
    // The time-axis labels each log copy drew last: TEXT@LEFT-RIGHT, comma-separated.
    for (int i = 0; i < 8; ++i) {
      if (view->m_logView[i].m_timeLabels.empty()) continue;
      std::string labels;
      for (const NoiseViewData::DrawnLabel& l : view->m_logView[i].m_timeLabels)
        labels += (labels.empty() ? "" : ",") + l.text + "@" + std::to_string(l.left) + "-" + std::to_string(l.right);
      line("timelabels.log." + std::to_string(i), labels);
    }
    for (size_t i = 0; i < view->m_viewLeft.size(); ++i) readout("left." + std::to_string(i), view->m_viewLeft[i]);
    for (size_t i = 0; i < view->m_viewRight.size(); ++i) readout("right." + std::to_string(i), view->m_viewRight[i]);
    wxPoint origin = view->ClientToScreen(wxPoint(0, 0));
    wxSize size = view->GetClientSize();
    std::ostringstream rect;
    rect << origin.x << "," << origin.y << "," << size.x << "," << size.y;
    line("screen", rect.str());
    const tarvex::canvas::Canvas* picture = view->GetDisplayPicture();
    line("picture", picture ? std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()) : "none");
    std::ostringstream colours;
    for (int i = 0; i < 8; ++i) colours << (i ? "," : "") << view->m_curveColour[i];
    line("colours", colours.str());
    line("gridrebuilds", std::to_string(view->m_gridRebuilds));
    // The view's own events (start-end-mark each) and the slot that shows them (-1 none).
    std::ostringstream events;
    for (size_t e = 0; e < view->m_events.Size(); ++e)
      events << (e ? "," : "") << view->m_events.m_starts[e] << "-" << view->m_events.m_ends[e] << "-"
             << (e < view->m_events.m_marks.size() ? view->m_events.m_marks[e] : 0);
    line("events", events.str());
    int shown = -1;
    for (int i = 0; i < 8 && shown < 0; ++i)
      if (view->m_logView[i].m_showEvents == 1) shown = i;
    line("eventslot", std::to_string(shown));
    line("timeaxis", std::to_string(view->m_logView[0].m_timeAxisMode));
    // Document-data mode: the tooltip's text (lines joined by '|'), the picture's begin and
    // step, its events and whether a rectangle is being dragged.
    std::string tip = view->m_tipText;
    std::replace(tip.begin(), tip.end(), '\n', '|');
    line("tip", tip);
    if (CTarvexDoc* doc = view->GetDocument()) {
      line("docbegin", std::to_string(doc->m_displayBegin));
      line("docstep", std::to_string(doc->m_displayStep));
      line("docevents", std::to_string(doc->m_events.size()));
    }
    line("rubber", std::to_string(int(view->m_rubberBand)));
    line("volume", std::to_string(view->m_volume));
    if (WavePlayback* play = view->Playback()) {
      line("playing", std::to_string(int(play->IsPlaying())) + "|" + std::to_string(int(play->IsPaused())) +
                          "|" + std::to_string(play->Player().GetPlayedBytes()));
      const std::vector<long> heard = HeardValues(*play);
      std::ostringstream values;
      for (size_t i = 0; i < heard.size(); ++i) values << (i ? "," : "") << heard[i];
      line("heard", values.str());
    }
  }
  line("end", "1");
  return out.str();
}

void DumpCurve(CMainFrame* frame, const std::string& label) { Append(CurveDumpText(frame, label)); }

// "mouse KIND X Y [ctrl|xN]": a mouse event at view point X, Y of the active curve view ("30%":
// that share of the client size), KIND one of down, up, move, drag (a move with the left
// button held), dclick, wheel+ and wheel-.
void MouseStep(CMainFrame* frame, const std::string& rest) {
  CTarvexView* view = ActiveCurveView(frame);
  if (!view) return;
  std::istringstream args(rest);
  std::string kind, xs, ys, mod;
  args >> kind >> xs >> ys >> mod;
  // A coordinate with '%' is that share of the view's client size.
  wxSize size = view->GetClientSize();
  auto coordinate = [](const std::string& text, int extent) {
    if (!text.empty() && text.back() == '%') return int(std::atof(text.c_str()) * extent / 100.0);
    return std::atoi(text.c_str());
  };
  const int x = coordinate(xs, size.x);
  const int y = coordinate(ys, size.y);
  wxEventType type = wxEVT_MOTION;
  if (kind == "down") type = wxEVT_LEFT_DOWN;
  else if (kind == "up") type = wxEVT_LEFT_UP;
  else if (kind == "dclick") type = wxEVT_LEFT_DCLICK;
  else if (kind == "wheel+" || kind == "wheel-") type = wxEVT_MOUSEWHEEL;
  wxMouseEvent event(type);
  event.SetEventObject(view);
  event.m_x = x;
  event.m_y = y;
  event.m_leftDown = kind == "down" || kind == "drag";
  event.m_controlDown = mod == "ctrl";
  // "x10": the same event ten times in this one turn of the event loop.
  const int repeat = !mod.empty() && mod[0] == 'x' ? std::max(1, std::atoi(mod.c_str() + 1)) : 1;
  if (type == wxEVT_MOUSEWHEEL) {
    event.m_wheelRotation = kind == "wheel+" ? 120 : -120;
    event.m_wheelDelta = 120;
  }
  for (int i = 0; i < repeat; ++i) view->GetEventHandler()->ProcessEvent(event);
}

// "input KIND X Y [TARGET]": real input through the X server (the pointer and keys of XTest)
// at point X, Y of a target ("30%": that share of its size): the active curve view, or
// "slider" the playback bar's volume slider, or "toolN" tool N of the playback bar. KIND is
// move, click, down, up, dclick or rclick. "input key KEY [ctrl|shift]" presses a key (a
// letter, Delete, Escape) with the focus where it is.
void InputStep(CMainFrame* frame, const std::string& rest) {
  std::istringstream args(rest);
  std::string kind;
  args >> kind;
  wxUIActionSimulator sim;
  if (kind == "key") {
    std::string key, mod;
    args >> key >> mod;
    int code = key.size() == 1 ? int(key[0]) : 0;
    if (key == "Delete") code = WXK_DELETE;
    if (key == "Escape") code = WXK_ESCAPE;
    const int modifiers = mod == "ctrl" ? wxMOD_CONTROL : mod == "shift" ? wxMOD_SHIFT : wxMOD_NONE;
    if (code) sim.Char(code, modifiers);
    return;
  }
  std::string xs, ys, target;
  args >> xs >> ys >> target;
  wxWindow* window = nullptr;
  wxRect area;
  if (target == "slider") {
    window = frame->GetVolumeSlider();
    if (window) area = wxRect(wxPoint(0, 0), window->GetClientSize());
  } else if (target.rfind("tool", 0) == 0) {
    wxAuiToolBar* bar = frame->GetPlayBar();
    window = bar;
    if (bar) area = bar->GetToolRect(WxId(std::atoi(target.c_str() + 4)));
  } else {
    window = ActiveCurveView(frame);
    if (window) area = wxRect(wxPoint(0, 0), window->GetClientSize());
  }
  if (!window || area.IsEmpty()) return;
  auto coordinate = [](const std::string& text, int extent) {
    if (!text.empty() && text.back() == '%') return int(std::atof(text.c_str()) * extent / 100.0);
    return std::atoi(text.c_str());
  };
  sim.MouseMove(window->ClientToScreen(
      wxPoint(area.x + coordinate(xs, area.width), area.y + coordinate(ys, area.height))));
  if (kind == "click") sim.MouseClick();
  else if (kind == "down") sim.MouseDown();
  else if (kind == "up") sim.MouseUp();
  else if (kind == "dclick") sim.MouseDblClick();
  else if (kind == "rclick") sim.MouseClick(wxMOUSE_BTN_RIGHT);
}

// A sound device that cannot be opened, as on a machine without a sound card.
class UnusableSoundDevice : public tarvex::audio::AudioDevice {
 public:
  bool Start(int, int, tarvex::audio::RenderFunction, std::string& error) override {
    error = "没有可用的声音输出设备";
    return false;
  }
  void Stop() override {}
  bool IsHealthy() const override { return false; }
  const char* Name() const override { return "unusable"; }
};

// "showdialog NAME": one of the program's dialogs, shown modally as its command shows it; when
// it has ended, "dialogend.NAME=CODE" (ok, cancel or the number), with the log open-mode
// dialog's two choices.
void ShowNamedDialog(CMainFrame* frame, const std::string& name) {
  int code = -2;
  std::string extra;
  auto run = [&](auto& dialog) { code = dialog.ShowModal(); };
  if (name == "about") { CAboutDlg d(frame); run(d); }
  else if (name == "logopenmode") {
    DialogLogOpenMode d(nullptr);
    run(d);
    extra = "|open=" + std::to_string(int(d.m_open)) + "|dontshow=" + std::to_string(int(d.m_dontShow));
  }
  else if (name == "typeselect") { CCTypeSelect d(frame); run(d); }
  else if (name == "typeselect1") { CCTypeSelect1 d(frame); run(d); }
  else if (name == "typeselect2") { CCTypeSelect2 d(frame); run(d); }
  else if (name == "changtype") { CChangType d(frame); run(d); }
  else if (name == "addevent") { CAddEvent d(frame); run(d); }
  else if (name == "seteventdata") { DialogSetEventData d(frame); run(d); }
  else if (name == "read3470e") { CDialogRead3470E d(frame); run(d); }
  else if (name == "choosemonitorpoint") { ChooseMonitorPointDlg d(frame); run(d); }
  else if (name == "batchdelete") { CFlightBatchDeleteDlg d(frame); run(d); }
  else if (name == "importflight") { CImportFlightDlg d(frame); code = d.DoModal(); }
  else if (name == "flightno") { CFlightNoDlg d(frame); code = d.DoModal(); }
  const std::string text = code == wxID_OK ? "ok" : code == wxID_CANCEL ? "cancel" : std::to_string(code);
  Append("dialogend." + name + "=" + text + extra + "\n");
}

// The rest of a step's line after the numbers read from args, without the space before it.
std::string RestOfLine(std::istream& args) {
  std::string text;
  std::getline(args, text);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// A left click through the X server (XTest) on the middle of rect, in window's client area.
void RealClick(wxWindow* window, const wxRect& rect) {
  wxUIActionSimulator input;
  input.MouseMove(window->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)));
  input.MouseClick();
}

// Each toolkit window: its title, whether it is a dialog, shown, active (for a wait's report).
std::string GtkWindowStates() {
  std::string states;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
    states += std::string(states.empty() ? "" : "; ") + "\"" + (title ? title : "") + "\" " +
              G_OBJECT_TYPE_NAME(w->data) + (gtk_widget_get_visible(GTK_WIDGET(w->data)) ? " shown" : "") +
              (gtk_window_is_active(GTK_WINDOW(w->data)) ? " active" : "") +
              (gtk_window_has_toplevel_focus(GTK_WINDOW(w->data)) ? " focus" : "");
  }
  g_list_free(all);
  return states;
}

// The toolkit's own dialog that is the active window, if one is.
GtkWindow* ActiveGtkDialog() {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
        gtk_window_is_active(GTK_WINDOW(w->data)))
      found = GTK_WINDOW(w->data);
  g_list_free(all);
  return found;
}

class ScriptRunner : public wxEvtHandler {
 public:
  ScriptRunner(CMainFrame* frame, std::vector<std::string> steps)
      : m_frame(frame), m_steps(std::move(steps)) {
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Next(); });
  }
  void Start(int delayMs) { m_timer.StartOnce(delayMs); }

 private:
  void Next() {
    if (m_index >= m_steps.size()) return;
    // After real input: the program has had it, and has done what it led to.
    if (m_settleFirst) {
      if (std::string saw; !Settled(saw)) return Again(saw);
      m_settleFirst = false;
    }
    std::string step = m_steps[m_index];
    std::istringstream in(step);
    std::string op;
    in >> op;
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    const int delay = 30;  // the pause before the next step
    if (op == "waitfile") {
      if (!std::filesystem::exists(rest)) {
        return Again();
      }
    } else if (op == "waitactivations") {
      if (m_frame->GetActivateInstanceCount() < std::atoi(rest.c_str())) {
        return Again();
      }
    } else if (op == "waitcmd") {
      if (m_commandDepth > 0) {
        return Again();
      }
    } else if (op == "waitnomodal") {
      if (ModalDialog() || g_fileDialog || g_dirDialog) {
        return Again();
      }
      // A modal-wait job is modal before its progress window shows.
      if (JobRunsUnseen()) return Again("a job running before its window shows");
    } else if (op == "waitmodal") {
      // until that many modal dialogs are open
      if (CModalWindows::Dialogs().size() != size_t(std::atoi(rest.c_str()))) {
        return Again();
      }
    } else if (op == "waitchooseractive") {
      // until the file dialog (the toolkit's chooser) is the active window (the one keys go to)
      GtkWidget* chooser = g_fileDialog ? g_fileDialog->GetHandle() : nullptr;
      if (!chooser || !GTK_IS_WINDOW(chooser) || !gtk_window_is_active(GTK_WINDOW(chooser))) {
        // as a window manager (the tests' X servers have none) gives a shown dialog the focus
        if (chooser && GTK_IS_WINDOW(chooser) && gtk_widget_get_visible(chooser))
          gtk_window_present(GTK_WINDOW(chooser));
        return Again(chooser ? "the file dialog not active" : "no file dialog");
      }
    } else if (op == "waitactive") {
      // until the innermost modal dialog of wx is the active window (keys go to it)
      const auto& dialogs = CModalWindows::Dialogs();
      if (dialogs.empty() || !dialogs.back()->IsActive()) {
        return Again();
      }
    } else if (op == "waitmenu") {
      if (CModalWindows::Menus().empty()) {
        return Again();
      }
    } else if (op == "waitframes") {
      if (wxGetApp().GetFrames().size() < size_t(std::atoi(rest.c_str()))) {
        return Again();
      }
    } else if (bool done = false; PollAirportWaitStep(m_frame, op, rest, done)) {
      if (!done) {
        return Again();
      }
    } else if (op == "waitmsgbox") {
      if (g_messageBoxes < std::atoi(rest.c_str())) {
        return Again();
      }
    } else if (op == "waittemp") {
      if (!std::filesystem::exists(m_frame->GetTempFolder() / rest)) {
        return Again();
      }
    } else if (op == "waitnumber") {
      // until instrument N is known: its number read, its disk found (or known to be
      // missing) since, and the pane showing the number
      const int n = std::atoi(rest.c_str());
      CPanePropertyGrid* pane = CPanePropertyGrid::Get();
      if (!pane) return Again("no instrument pane");
      const CInstrumentTable& table = pane->GetTable();
      const std::string number = table.GetNumber(n);
      if (number.empty()) return Again("instrument " + rest + " without its number");
      const std::string disk = table.IsPresent(n) ? hid::GetBackend()->FindMountPoint(table.GetPath(n)) : "";
      if (table.GetDrive(n) != disk) return Again("disk " + table.GetDrive(n) + " where " + disk + " is mounted");
      const std::vector<std::string> captions = pane->GetItemCaptions();
      if (size_t(n) + 1 >= captions.size() || captions[size_t(n) + 1].find(number) == std::string::npos)
        return Again("the pane showing " + (size_t(n) + 1 < captions.size() ? captions[size_t(n) + 1] : "no item"));
    } else if (op == "waitshown") {
      // until the main window is shown on the screen
      GtkWidget* widget = m_frame->GetHandle();
      if (!m_frame->IsShown() || !widget || !gtk_widget_get_mapped(widget)) return Again("the main window not mapped");
    } else if (op == "settle") {
      // until the program has done all that it was asked (Settled)
      if (std::string saw; !Settled(saw)) return Again(saw);
    } else if (op == "waitplayed") {
      // until the active curve view's playback has ended
      CTarvexView* view = ActiveCurveView(m_frame);
      if (view && view->Playback() && view->Playback()->IsPlaying()) return Again("still playing");
    } else if (op == "waitplaying") {
      // until the active curve view plays
      CTarvexView* view = ActiveCurveView(m_frame);
      if (!view || !view->Playback() || !view->Playback()->IsPlaying()) return Again("not playing");
    } else if (op == "waitplaymoved") {
      // until the active curve view plays and its played position has moved
      CTarvexView* view = ActiveCurveView(m_frame);
      WavePlayback* play = view ? view->Playback() : nullptr;
      if (!play || !play->IsPlaying() || play->Player().GetPlayedBytes() == 0)
        return Again(play ? "playing " + std::to_string(int(play->IsPlaying())) + ", played bytes " +
                                std::to_string(play->Player().GetPlayedBytes())
                          : "no player");
    } else if (op == "waitheard") {
      // until the active curve view's player has sent N different values to its capturing
      // device (playcapture)
      CTarvexView* view = ActiveCurveView(m_frame);
      const size_t heard = view && view->Playback() ? HeardValues(*view->Playback()).size() : 0;
      if (heard < size_t(std::atoi(rest.c_str()))) return Again(std::to_string(heard) + " values heard");
    } else if (op == "waitgtkdialog") {
      // until a dialog of the toolkit's own (the print dialog) is shown
      if (GtkDialogTitles().empty()) return Again("no toolkit dialog");
    } else if (op == "waitgtkactive") {
      // until a dialog of the toolkit's (a file or folder chooser, the print dialog) is the
      // active window: the one real keys go to
      // The tests' X servers run no window manager, which would give a newly shown dialog the
      // focus: a shown dialog without it is presented as one would.
      if (!ActiveGtkDialog()) {
        GList* all = gtk_window_list_toplevels();
        for (GList* w = all; w; w = w->next)
          if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            gtk_window_present(GTK_WINDOW(w->data));
        g_list_free(all);
        return Again("no active toolkit dialog; " + GtkWindowStates());
      }
    } else if (op == "nocompletion") {
      // the text field with the focus in the active toolkit dialog completes nothing as it is
      // typed into: the toolkit completes a chooser's name after a delay of its own, which a
      // test cannot wait for
      GtkWindow* dialog = ActiveGtkDialog();
      GtkWidget* focus = dialog ? gtk_window_get_focus(dialog) : nullptr;
      if (!focus || !GTK_IS_ENTRY(focus)) return Again("no text field with the focus");
      if (GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(focus))) {
        g_object_set(completion, "inline-completion", FALSE, "popup-completion", FALSE, nullptr);
        // (the chooser turns inline completion on again once its folder is read: its prefix is
        // refused instead, which the completion's signal allows)
        g_signal_connect(completion, "insert-prefix",
                         G_CALLBACK(+[](GtkEntryCompletion*, gchar*, gpointer) -> gboolean { return TRUE; }),
                         nullptr);
      }
    } else if (op == "waitentrytext") {
      // "waitentrytext TEXT": until the text field that has the focus in the active toolkit
      // dialog holds TEXT (a chooser's name or location field, completions included)
      GtkWindow* dialog = ActiveGtkDialog();
      GtkWidget* focus = dialog ? gtk_window_get_focus(dialog) : nullptr;
      const std::string shown = focus && GTK_IS_ENTRY(focus) ? gtk_entry_get_text(GTK_ENTRY(focus)) : "<no field>";
      if (shown != rest) return Again("the field holds " + shown);
    } else if (op == "waitaccepting") {
      // until the active toolkit dialog's default button (the one Enter in its text field
      // presses) is enabled: a file chooser enables it only once it has checked the name typed,
      // and Enter before that does nothing
      GtkWindow* dialog = ActiveGtkDialog();
      GtkWidget* button = dialog ? gtk_window_get_default_widget(dialog) : nullptr;
      if (!button || !gtk_widget_is_sensitive(button))
        return Again(!dialog ? "no active toolkit dialog" : button ? "its default button disabled" : "no default button");
    } else if (op == "waitnogtkdialog") {
      if (!GtkDialogTitles().empty()) return Again("toolkit dialogs " + GtkDialogTitles());
    } else if (op == "waitpreview") {
      // until a print preview is shown
      if (!PreviewShown()) return Again("no print preview");
    } else if (op == "waitgrid") {
      // until the view-properties grid shows an item with that caption
      CMySetupGrid* grid = m_frame->GetGridPane();
      bool shown = false;
      if (grid)
        for (const std::string& line : grid->DescribeShown()) shown = shown || line.rfind(rest + "=", 0) == 0;
      if (!shown) {
        return Again();
      }
    } else if (op == "waitcurvemode") {
      // until the active curve view shows data of that mode
      CTarvexView* view = ActiveCurveView(m_frame);
      if (!view || view->m_viewMode != std::atoi(rest.c_str())) {
        return Again();
      }
    } else if (op == "waitcurve") {
      // "waitcurve KEY[=PREFIX]": until the active curve view's dump (`curve`) has KEY, with a
      // value that starts with PREFIX when one is given
      const std::string text = "\n" + CurveDumpText(m_frame, "w");
      const size_t eq = rest.find('=');
      const std::string key = eq == std::string::npos ? rest + "=" : rest;
      if (text.find("\nw." + key) == std::string::npos) {
        return Again();
      }
    } else if (op == "curvemark" || op == "waitcurvechange") {
      // "curvemark KEY" keeps the value KEY has in the active curve view's dump now;
      // "waitcurvechange KEY" waits until it has another one
      const std::string text = "\n" + CurveDumpText(m_frame, "w");
      const size_t at = text.find("\nw." + rest + "=");
      std::string value = "<missing>";
      if (at != std::string::npos) {
        const size_t from = at + 4 + rest.size();
        value = text.substr(from, text.find('\n', from) - from);
      }
      if (op == "curvemark") {
        m_curveMarks[rest] = value;
      } else if (value == m_curveMarks[rest]) {
        return Again();
      }
    } else if (op == "waitsimopen") {
      // until simulated instrument N has COUNT open devices
      std::istringstream in(rest);
      size_t n = 0;
      int count = 0;
      in >> n >> count;
      if (n < g_simInstruments.size() && g_simBackend->OpenDevices(g_simInstruments[n].second) != count) {
        return Again();
      }
    } else if (op == "simunplug" || op == "simreplug") {
      // the first simulated instrument, or instrument N
      const size_t n = rest.empty() ? 0 : size_t(std::atoi(rest.c_str()));
      if (g_simBackend && n < g_simInstruments.size()) {
        if (op == "simunplug") g_simBackend->Unplug(g_simInstruments[n].second);
        else g_simBackend->Replug(g_simInstruments[n].second);
      }
    } else if (op == "simplug") {
      // one more simulated instrument, with an empty flash and no disk
      if (g_simBackend) {
        char number[16];
        std::snprintf(number, sizeof number, "SIM%04d", int(g_simInstruments.size()) + 1);
        auto instrument = std::make_shared<hid::SimInstrument>(number);
        g_simInstruments.emplace_back(instrument, g_simBackend->Plug(instrument));
      }
    } else if (op == "simnotify") {
      // another kind of device came or went ("hidraw" a mouse, "block" a stick)
      hid::NotifyDeviceChange(rest, "add");
    } else if (op == "simstall") {
      // the next reply of simulated instrument N stops after its first report
      const size_t n = size_t(std::atoi(rest.c_str()));
      if (n < g_simInstruments.size()) {
        m_stallRequests = g_simInstruments[n].first->RequestCount();
        g_simInstruments[n].first->StopReplyAfter(1);
      }
    } else if (op == "waitstalled") {
      // until simulated instrument N has had a request since simstall: its reply stops short
      const size_t n = size_t(std::atoi(rest.c_str()));
      if (n < g_simInstruments.size() && g_simInstruments[n].first->RequestCount() <= m_stallRequests)
        return Again("no request since the stall");
    } else if (op == "waitcurvefile") {
      // until the active curve view shows a recording or log whose path holds TEXT
      CTarvexView* view = ActiveCurveView(m_frame);
      const std::string shown = !view ? "no curve view" : view->m_wavFiles.empty() ? view->m_logPath : view->m_wavFiles.front();
      if (shown.find(rest) == std::string::npos) return Again("the curve view shows " + shown);
    } else if (op == "waitflashprogress") {
      if (!FlashProgressWindow()) {
        return Again();
      }
    } else if (op == "waitnoflashprogress") {
      if (wxTopLevelWindow* window = FlashProgressWindow()) return Again("the progress window " + window->GetTitle().utf8_string());
    } else if (op == "waitpresent") {
      // waitpresent N 0|1: until the pane shows instrument N absent (0) or present (1)
      std::istringstream args(rest);
      size_t n = 0;
      int present = 0;
      args >> n >> present;
      CPanePropertyGrid* pane = CPanePropertyGrid::Get();
      const std::vector<std::string> captions = pane ? pane->GetItemCaptions() : std::vector<std::string>{};
      const std::string item = n + 1 < captions.size() ? captions[n + 1] : "no item";
      const std::string mark = present ? "|present" : "|absent";
      if (item.size() < mark.size() || item.compare(item.size() - mark.size(), mark.size(), mark) != 0)
        return Again("the pane showing " + item);
    } else if (op == "clickcancel") {
      // a real click on 取消 of the download's progress window
      if (wxWindow* window = FlashProgressWindow())
        if (wxWindow* button = window->FindWindow(wxID_CANCEL)) RealClick(button, button->GetClientRect());
    } else if (op == "clickinst") {
      // a real click on instrument N's item in the instrument pane
      if (CPanePropertyGrid* pane = CPanePropertyGrid::Get(); pane && pane->GetTaskPanel()) {
        wxTreeCtrl* tree = pane->GetTaskPanel();
        wxTreeItemIdValue cookie;
        wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie);
        for (int i = std::atoi(rest.c_str()); i > 0 && item.IsOk(); --i)
          item = tree->GetNextChild(tree->GetRootItem(), cookie);
        wxRect rect;
        if (item.IsOk() && tree->GetBoundingRect(item, rect, true)) RealClick(tree, rect);
      }
    } else if (op == "mkfile") {
      std::ofstream(rest, std::ios::binary);
    } else if (op == "open") {
      // double click on item N of the active file list
      CChildFrame* active = m_frame->GetActiveChildFrame();
      if (auto* files = dynamic_cast<CFileDisplayView*>(active ? active->GetActiveView() : nullptr))
        files->OpenItem(std::atol(rest.c_str()));
    } else if (op == "waitidle") {
      if (m_frame->GetStatusCountdown() > 0) {
        return Again();
      }
    } else if (op == "waitdialog") {
      wxDialog* dialog = ModalDialog();
      if (!dialog || (!rest.empty() && dialog->GetTitle().utf8_string() != rest)) {
        return Again();
      }
    } else if (op == "filedialog") {
      // The open file dialog: the path goes into it, then OK is pressed once the dialog has
      // taken the path.
      wxFileDialog* dialog = g_fileDialog;
      if (m_fileDialogClicked) {
        // OK was pressed: the step ends once that dialog has closed (a busy machine's chooser
        // may not have taken the press yet: it is pressed again now and then)
        if (dialog && g_fileDialogShows == m_fileDialogClicked && m_fileDialogTries++ % 50 == 0) {
          wxCommandEvent again(wxEVT_BUTTON, wxID_OK);
          again.SetEventObject(dialog);
          dialog->GetEventHandler()->ProcessEvent(again);
        }
        if (g_fileDialog && g_fileDialogShows == m_fileDialogClicked) return Again("the file dialog still open after OK");
        m_fileDialogClicked = 0;
        m_fileDialogTries = 0;
        m_index++;
        m_timer.StartOnce(delay);
        return;
      }
      if (!dialog || dialog->GetPath().utf8_string() != rest) {
        // Put again now and then: the dialog may drop a path given while it was still filling.
        if (dialog && m_fileDialogTries++ % 10 == 0) dialog->SetPath(wxString::FromUTF8(rest));
        return Again(dialog ? "the dialog holds " + dialog->GetPath().utf8_string() : "no file dialog");
      }
      m_fileDialogTries = 1;
      m_fileDialogClicked = g_fileDialogShows;
      wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
      click.SetEventObject(dialog);
      m_timer.StartOnce(delay);
      dialog->GetEventHandler()->ProcessEvent(click);
      return;
    } else if (op == "dirdialog") {
      // The folder chooser: the folder goes into it, then it is accepted once the chooser
      // shows that folder (GTK's chooser tells wx its folder only when it is accepted).
      wxDirDialog* dialog = g_dirDialog;
      if (!dialog) return Again("no folder chooser");
      if (m_fileDialogTries++ == 0) dialog->SetPath(wxString::FromUTF8(rest));
      const std::string shown = ChooserFolder(dialog);
      if (std::filesystem::path(shown) != std::filesystem::path(rest)) return Again("the chooser shows " + shown);
      m_fileDialogTries = 0;
      m_index++;
      m_timer.StartOnce(delay);
#ifdef __WXGTK__
      dialog->GTKOnAccept();
#else
      dialog->EndModal(wxID_OK);
#endif
      return;
    } else if (op == "cmd") {
      wxCommandEvent event(wxEVT_MENU, WxId(std::atoi(rest.c_str())));
      event.SetEventObject(m_frame);
      m_index++;
      m_timer.StartOnce(delay);  // a command may open a modal dialog: go on inside it
      ++m_commandDepth;
      m_frame->GetEventHandler()->ProcessEvent(event);
      --m_commandDepth;
      return;
    } else if (op == "showdialog") {
      m_index++;
      m_timer.StartOnce(delay);  // the script goes on inside the dialog
      ++m_commandDepth;
      ShowNamedDialog(m_frame, rest);
      --m_commandDepth;
      return;
    } else if (op == "key" && (rest == "enter" || rest == "esc" || rest.rfind("text ", 0) == 0)) {
      // A real key through the X server, to the window that has the focus ("key enter", "key
      // esc", "key text TEXT"; other keys below).
      wxUIActionSimulator sim;
      if (rest == "enter") sim.Char(WXK_RETURN);
      else if (rest == "esc") sim.Char(WXK_ESCAPE);
      else if (rest.rfind("text ", 0) == 0) sim.Text(rest.substr(5).c_str());
    } else if (op == "focus") {
      // The control with that id in the modal dialog (else the main window) takes the focus.
      wxWindow* top = ModalDialog();
      if (!top) top = m_frame;
      if (wxWindow* control = top->FindWindow(WxId(std::atoi(rest.c_str())))) control->SetFocus();
    } else if (op == "rclick") {
      // rclick X Y: a real right click at view point X, Y of the active curve view.
      if (CTarvexView* view = ActiveCurveView(m_frame)) {
        std::istringstream args(rest);
        std::string xs, ys;
        args >> xs >> ys;
        // "30%": that share of the view's client size.
        const wxSize size = view->GetClientSize();
        auto at = [](const std::string& t, int extent) {
          return !t.empty() && t.back() == '%' ? int(std::atof(t.c_str()) * extent / 100.0) : std::atoi(t.c_str());
        };
        const int x = at(xs, size.x), y = at(ys, size.y);
        wxUIActionSimulator sim;
        sim.MouseMove(view->ClientToScreen(wxPoint(x, y)));
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
      }
    } else if (op == "filedialogdir") {
      // filedialogdir LABEL: the folder the open file dialog shows (LABEL.dir), once it has one
      if (!g_fileDialog || g_fileDialog->GetDirectory().empty()) {
        return Again();
      }
      Append(rest + ".dir=" + g_fileDialog->GetDirectory().utf8_string() + "\n");
    } else if (op == "gridedit") {
      // gridedit CAPTION: the item is selected and its editor takes the focus, as a click on
      // its value does.
      if (CMySetupGrid* grid = m_frame->GetGridPane())
        if (wxPGProperty* prop = grid->FindByCaption(rest)) {
          grid->GetGrid()->SetFocus();
          grid->GetGrid()->SelectProperty(prop, true);
        }
    } else if (op == "msgmodal") {
      // as msg, going on inside a modal dialog that the message opens
      std::istringstream args(rest);
      unsigned message = 0;
      long long w = 0;
      args >> message >> w;
      std::string text = RestOfLine(args);
      m_index++;
      m_timer.StartOnce(delay);
      SendAppMessage(m_frame, message, AppWParam(w), reinterpret_cast<AppLParam>(&text));
      return;
    } else if (op == "docevent") {
      // docevent FIRST LAST LEPN: an event of the active document over those samples
      if (CTarvexDoc* doc = m_frame->GetActiveDocument()) {
        std::istringstream args(rest);
        CEventObject e;
        args >> e.m_start >> e.m_end >> e.m_lepn;
        const int n = doc->GetSampleCount();
        if (e.m_start >= 0 && e.m_end < n && e.m_start <= e.m_end) {
          e.m_startTime = doc->m_samples.TimeLabel(size_t(e.m_start));
          e.m_endTime = doc->m_samples.TimeLabel(size_t(e.m_end));
          doc->m_events.push_back(e);
          doc->SyncDb31470();  // the DB31/470 list follows the events, as after an edit
        }
      }
    } else if (op == "docextremes") {
      // the active document's column extremes from its samples, as its readers keep them
      if (CTarvexDoc* doc = m_frame->GetActiveDocument()) {
        doc->ResetColumnExtremes(0, CTarvexDoc::kColumns);
        const int columns = std::min(CTarvexDoc::kColumns, doc->m_bandCount);
        for (std::size_t i = 0; i < doc->m_samples.size(); ++i)
          for (int k = 0; k < columns; ++k) {
            doc->m_colMax[k] = std::max(doc->m_colMax[k], doc->m_samples.Value(i, k));
            doc->m_colMin[k] = std::min(doc->m_colMin[k], doc->m_samples.Value(i, k));
          }
      }
    } else if (op == "docmenu") {
      // docmenu LABEL X Y: the items of the right-click menu of the active curve view there
      std::istringstream args(rest);
      std::string label;
      int x = 0, y = 0;
      args >> label >> x >> y;
      std::ostringstream out;
      if (CTarvexView* view = ActiveCurveView(m_frame)) {
        wxMenu menu;
        std::string items;
        if (view->BuildDocMenu(x, y, menu))
          for (wxMenuItem* item : menu.GetMenuItems())
            items += (items.empty() ? "" : ",") + item->GetItemLabelText().utf8_string();
        out << label << ".items=" << items << "\n" << label << ".event=" << view->m_menuEvent << "\n"
            << label << ".sample=" << view->m_menuSample << "\n";
      }
      Append(out.str());
    } else if (op == "gtkdialogs") {
      // gtkdialogs LABEL: the titles of the toolkit's own dialogs shown now (the print
      // dialog, for one), '|'-separated
      Append((rest.empty() ? std::string("gtkdialogs") : rest) + ".titles=" + GtkDialogTitles() + "\n");
    } else if (op == "boxsize") {
      // boxsize LABEL: each message box shown now as LABEL.box=WIDTH,HEIGHT (its window's size),
      // and the width of the screen as LABEL.screen
      const std::string label = rest.empty() ? std::string("boxsize") : rest;
      std::ostringstream out;
      GList* all = gtk_window_list_toplevels();
      for (GList* w = all; w; w = w->next)
        if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
          out << label << ".box=" << gtk_widget_get_allocated_width(GTK_WIDGET(w->data)) << ","
              << gtk_widget_get_allocated_height(GTK_WIDGET(w->data)) << "\n";
      g_list_free(all);
      out << label << ".screen=" << wxGetDisplaySize().x << "\n";
      Append(out.str());
    } else if (op == "gtkdialogcancel") {
      // Cancels every toolkit dialog shown now.
      GList* all = gtk_window_list_toplevels();
      for (GList* w = all; w; w = w->next)
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
          gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
      g_list_free(all);
    } else if (op == "realclick") {
      // realclick LABEL: once a button labelled LABEL is shown on the screen and enabled in the
      // main window, a real click on it through the X server
      wxButton* button = nullptr;
      std::function<void(wxWindow*)> find = [&](wxWindow* window) {
        for (wxWindow* child : window->GetChildren()) {
          if (auto* b = dynamic_cast<wxButton*>(child);
              b && !button && b->GetLabel().utf8_string() == rest && b->IsShownOnScreen() && b->IsEnabled())
            button = b;
          find(child);
        }
      };
      find(m_frame);
      if (!button) {
        return Again();
      }
      RealClick(button, button->GetClientRect());
    } else if (op == "nestedloop") {
      // nestedloop glib|wx MS: an event loop of the host's own runs inside this step until MS
      // have passed: GLib's own (no loop of wx), or a loop of wx that is no dialog's; the script
      // goes on inside it; "nestedloop.returned=1" once it has returned
      std::istringstream args(rest);
      std::string kind;
      int ms = 0;
      args >> kind >> ms;
      m_index++;
      m_timer.StartOnce(delay);
      if (kind == "wx") {
        wxGUIEventLoop loop;
        wxTimer end;
        end.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
        end.StartOnce(ms);
        loop.Run();
      } else {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        // the loop's only way out
        g_timeout_add(
            guint(ms), [](gpointer l) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; },
            loop);
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
      }
      Append("nestedloop.returned=1\n");
      return;
    } else if (op == "block") {
      // block MS: the UI thread is busy for MS without running any event loop ("block.started=1"
      // as it begins)
      Append("block.started=1\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
    } else if (op == "printpage") {
      // printpage LABEL W H PATH: the active curve view's print page on a W x H page at 72
      // dots per inch, saved as PNG; LABEL.placed=x,y,w,h in page pixels
      std::istringstream args(rest);
      std::string label, path;
      int w = 0, h = 0;
      args >> label >> w >> h >> path;
      CTarvexView* view = ActiveCurveView(m_frame);
      const tarvex::canvas::Canvas* picture = view ? view->GetDisplayPicture() : nullptr;
      if (picture && w > 0 && h > 0) {
        wxBitmap page(w, h, 24);
        wxMemoryDC dc(page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CurvePrintout printout(*picture, "page");
        printout.SetDC(&dc);
        printout.SetPPIScreen(72, 72);
        printout.SetPPIPrinter(72, 72);
        printout.SetPageSizePixels(w, h);
        printout.SetPageSizeMM(int(w * 25.4 / 72), int(h * 25.4 / 72));
        printout.SetPaperRectPixels(wxRect(0, 0, w, h));
        printout.OnPrintPage(1);
        const wxRect r = printout.PictureRect();
        const wxRect placed(dc.LogicalToDeviceX(r.x), dc.LogicalToDeviceY(r.y), dc.LogicalToDeviceXRel(r.width),
                            dc.LogicalToDeviceYRel(r.height));
        dc.SelectObject(wxNullBitmap);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        page.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
        Append(label + ".placed=" + std::to_string(placed.x) + "," + std::to_string(placed.y) + "," +
               std::to_string(placed.width) + "," + std::to_string(placed.height) + "\n");
      }
    } else if (op == "viewmenu") {
      // viewmenu LABEL X Y: the context menu of the active curve view at that point, each item
      // as the menu shows it (submenus' items after their popup): text, and the key after '|'
      std::istringstream args(rest);
      std::string label;
      int x = 0, y = 0;
      args >> label >> x >> y;
      std::string items;
      std::function<void(wxMenu&)> walk = [&](wxMenu& menu) {
        for (wxMenuItem* item : menu.GetMenuItems()) {
          if (item->IsSeparator()) continue;
          items += (items.empty() ? "" : ",") + item->GetItemLabelText().utf8_string();
          if (std::unique_ptr<wxAcceleratorEntry> key{item->GetAccel()}) items += "|" + key->ToString().utf8_string();
          if (item->GetSubMenu()) walk(*item->GetSubMenu());
        }
      };
      if (CTarvexView* view = ActiveCurveView(m_frame)) {
        wxMenu menu;
        if (view->BuildContextMenu(x, y, menu)) walk(menu);
      }
      Append(label + ".items=" + items + "\n");
    } else if (op == "docmenucmd") {
      // docmenucmd N: the command of the last right-click menu
      if (CTarvexView* view = ActiveCurveView(m_frame)) view->OnDocMenuCommand(std::atoi(rest.c_str()));
    } else if (op == "msg") {
      std::istringstream args(rest);
      unsigned message = 0;
      long long w = 0;
      args >> message >> w;
      std::string text = RestOfLine(args);
      if (message == WM_ADD_STATISTICS_ROW || message == WM_NEW_STATISTICS_LIST)
        SendAppMessage(m_frame, message, reinterpret_cast<AppWParam>(&text), 0);
      else
        SendAppMessage(m_frame, message, AppWParam(w), reinterpret_cast<AppLParam>(&text));
    } else if (op == "dialog" || op == "dialogcheck" || op == "dialogbutton" || op == "dialogtext") {
      DialogStep(op, rest);
    } else if (op == "inst") {
      SendAppMessage(m_frame, WM_OPEN_INSTRUMENT_WINDOW, 0, std::atoi(rest.c_str()));
    } else if (op == "status") {
      std::istringstream args(rest);
      int pane = 0;
      args >> pane;
      std::string text = RestOfLine(args);
      SendAppMessage(m_frame, WM_SET_STATUS_TEXT, pane, reinterpret_cast<AppLParam>(&text));
    } else if (op == "longjob") {
      // longjob MS: a modal-wait job that runs until its progress dialog is closed (or MS
      // have passed); the script goes on inside the dialog; "longjob.closed=0|1" at its end
      const int ms = std::atoi(rest.c_str());
      m_index++;
      m_timer.StartOnce(delay);
      bool closed = false;
      tarvex::sync::RunModalWait("log数据文件读取中", [ms, &closed](tarvex::sync::ProgressSink& sink) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!sink.IsClosed() && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        closed = sink.IsClosed();
      });
      Append("longjob.closed=" + std::to_string(int(closed)) + "\n");
      return;
    } else if (op == "progress") {
      m_index++;
      RunProgress();
      m_timer.StartOnce(delay);
      return;
    } else if (op == "playcapture") {
      // The active curve view's player plays into a device that keeps what it is sent.
      if (CTarvexView* view = ActiveCurveView(m_frame); view && view->Playback()) {
        {
          std::lock_guard<std::mutex> lock(g_heardLock);
          g_heard.clear();
        }
        view->Playback()->Player().SetDeviceFactory([] {
          return tarvex::audio::MakeNullDevice([](const float* frames, std::size_t count, int channels) {
            std::lock_guard<std::mutex> lock(g_heardLock);
            g_heard.insert(g_heard.end(), frames, frames + count * std::size_t(channels));
          });
        });
      }
    } else if (op == "curve") {
      DumpCurve(m_frame, rest.empty() ? "curve" : rest);
    } else if (op == "grid") {
      // The view-properties grid: each item's shown value and state, then its content list.
      std::ostringstream out;
      const std::string label = rest.empty() ? "grid" : rest;
      if (CMySetupGrid* grid = m_frame->GetGridPane()) {
        for (const std::string& line : grid->DescribeShown()) out << label << ".item=" << line << "\n";
        for (const std::string& line : DescribeContent(grid->GetShown())) out << label << ".content=" << line << "\n";
      }
      out << label << ".view=" << ViewClass(m_frame->GetGridView()) << "\n" << label << ".end=1\n";
      Append(out.str());
    } else if (op == "gridcut") {
      // gridcut LABEL: each name of the grid (those inside collapsed items included, as they show
      // once expanded) that its column cuts, as LABEL.cut=NAME, and LABEL.checked=N: the names
      // looked at. A name begins after the margin and the indentation of its depth, and needs
      // its text's width and a little room at either end.
      std::ostringstream out;
      const std::string label = rest.empty() ? "gridcut" : rest;
      int checked = 0;
      if (CMySetupGrid* pane = m_frame->GetGridPane()) {
        wxPropertyGrid* grid = pane->GetGrid();
        const int column = grid->GetSplitterPosition();  // where the names end, from the left
        for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
          wxPGProperty* prop = *it;
          if (prop->IsCategory()) continue;
          ++checked;
          const int need = grid->GetMarginWidth() + int(prop->GetDepth() - 1) * 10 + 2 * 4 +
                           grid->GetTextExtent(prop->GetLabel()).x;
          if (need > column) out << label << ".cut=" << prop->GetLabel().utf8_string() << "\n";
        }
      }
      out << label << ".checked=" << checked << "\n";
      Append(out.str());
    } else if (op == "gridset") {
      // "gridset CAPTION=VALUE": the user's change of an item's value.
      const size_t eq = rest.rfind('=');
      if (CMySetupGrid* grid = m_frame->GetGridPane(); grid && eq != std::string::npos)
        if (!grid->EditAsUser(rest.substr(0, eq), rest.substr(eq + 1))) Append("gridset.failed=" + rest + "\n");
    } else if (op == "gridfocus") {
      // "gridfocus CAPTION": the item is selected and its text field takes the focus with its
      // whole text selected.
      if (CMySetupGrid* grid = m_frame->GetGridPane())
        if (wxPGProperty* prop = grid->FindByCaption(rest)) {
          grid->GetGrid()->SelectProperty(prop, true);
          if (auto* text = dynamic_cast<wxTextCtrl*>(grid->GetGrid()->GetEditorControl())) {
            text->SetFocus();
            text->SelectAll();
            // Keys go to the window under the pointer when no window manager gives the focus.
            const wxRect r = text->GetScreenRect();
            wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + r.height / 2);
          }
        }
    } else if (op == "key") {
      // "key [ctrl+|shift+|alt+]NAME": the key pressed and released through the X server.
      std::string spec = rest;
      int modifiers = wxMOD_NONE;
      for (const auto& [prefix, flag] : {std::pair<std::string, int>{"ctrl+", wxMOD_CONTROL},
                                         {"shift+", wxMOD_SHIFT}, {"alt+", wxMOD_ALT}})
        if (spec.rfind(prefix, 0) == 0) {
          modifiers |= flag;
          spec.erase(0, prefix.size());
        }
      // A letter as typed without Shift (the simulator adds Shift for capitals).
      int code = spec.size() == 1 ? std::tolower(static_cast<unsigned char>(spec[0])) : 0;
      if (spec == "delete") code = WXK_DELETE;
      if (spec == "insert") code = WXK_INSERT;
      if (spec == "back") code = WXK_BACK;
      wxUIActionSimulator().Char(code, modifiers);
    } else if (op == "waitfocustext") {
      // "waitfocustext TEXT": until the focused text field holds TEXT (nothing: empty)
      auto* text = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
      if (!text || text->GetValue().utf8_string() != rest) {
        return Again();
      }
    } else if (op == "focustext") {
      // "focustext LABEL": the whole text of the text field that has the focus.
      auto* text = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
      Append(rest + ".focustext=" + (text ? text->GetValue().utf8_string() : std::string("<none>")) + "\n");
    } else if (op == "gridnotify") {
      // "gridnotify CODE CAPTION=NUMBER": the grid's notification with that code for a number
      // item, straight to the main frame.
      std::istringstream args(rest);
      int code = 0;
      args >> code;
      const std::string edit = RestOfLine(args);
      const size_t eq = edit.rfind('=');
      if (eq != std::string::npos) {
        GridEdit e;
        e.caption = edit.substr(0, eq);
        e.kind = GridKind::Number;
        e.text = edit.substr(eq + 1);
        e.number = std::atoi(e.text.c_str());
        m_frame->OnGridNotify(code, e);
      }
    } else if (op == "curvepng") {
      if (CTarvexView* view = ActiveCurveView(m_frame))
        if (const tarvex::canvas::Canvas* picture = view->GetDisplayPicture()) picture->SavePng(rest);
    } else if (op == "mouse") {
      MouseStep(m_frame, rest);
    } else if (op == "nosounddevice") {
      if (CTarvexView* view = ActiveCurveView(m_frame))
        if (WavePlayback* play = view->Playback())
          play->Player().SetDeviceFactory([] { return std::make_unique<UnusableSoundDevice>(); });
    } else if (op == "input") {
      InputStep(m_frame, rest);
    } else if (op == "dump") {
      Dump(m_frame, rest.empty() ? "dump" : rest);
    } else if (op == "detail") {
      m_frame->ShowEventDetailView(std::atoi(rest.c_str()));
    } else if (op == "close") {
      std::vector<CChildFrame*> frames = wxGetApp().GetFrames();
      size_t n = size_t(std::atoi(rest.c_str()));
      if (n < frames.size()) frames[n]->Destroy();
    } else if (op == "frame") {
      // frame N: the N-th child frame becomes the active one (its tab chosen)
      std::vector<CChildFrame*> frames = wxGetApp().GetFrames();
      size_t n = size_t(std::atoi(rest.c_str()));
      if (n < frames.size()) m_frame->ActivateChild(frames[n]);
    } else if (op == "minimize") {
      m_frame->Iconize(true);
    } else if (RunResultViewStep(m_frame, op, rest, Append)) {
      // a step of the result views
    } else if (RunAirportViewStep(m_frame, op, rest, Append)) {
      // a step of the airport-noise views
    } else if (op == "exit") {
      m_frame->Close();
      return;
    }
    // Steps that give real input through the X server (their own and the views' steps).
    static const std::set<std::string> input = {"key", "rclick", "clickcancel", "clickinst", "input",
                                                "gridfocus", "xkey", "uimouse"};
    if (input.count(op)) AfterInput();
    m_index++;
    m_timer.StartOnce(delay > 0 ? delay : 1);
  }

  // The step waits for a state that has not come yet: the same step again a moment later, or,
  // once the step has waited the deadline, the script stops with what it saw (saw, and the
  // main window's state as "timeout") and the program ends with code 3.
  void Again(const std::string& saw = {}) {
    const auto now = std::chrono::steady_clock::now();
    if (m_waitIndex != m_index) {
      m_waitIndex = m_index;
      m_waitStart = now;
    }
    if (now - m_waitStart < std::chrono::milliseconds(kStateDeadlineMs)) {
      m_timer.StartOnce(20);
      return;
    }
    const std::string line = "script.timeout=" + m_steps[m_index] + (saw.empty() ? "" : "|saw " + saw);
    Append(line + "\n");
    Dump(m_frame, "timeout");
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(nullptr);
    std::_Exit(3);
  }

  // A modal-wait job runs with no window of its own yet (its first 300 ms): the main window and
  // every other one are held from input, and nothing is open that holds them (a dialog, a
  // message box, a menu, the print preview). This script's steps then run inside the job's
  // wait, and what the job writes last is not there yet.
  bool JobRunsUnseen() const {
    if (!m_frame->IsShown() || m_frame->IsEnabled() || CModalWindows::AnyOpen()) return false;
    for (wxWindow* w : wxTopLevelWindows)
      if (w->IsShown() && w->IsEnabled()) return false;
    return true;
  }

  // Whether the program has done all that it was asked: every document read, no event
  // waiting to be handled, and the active curve view's picture drawn. It must hold at two
  // looks in a row (an event handled between them may queue more).
  bool Settled(std::string& saw) {
    saw.clear();
    for (CTarvexDoc* doc : wxGetApp().GetDocuments())
      if (!doc->m_readDone) saw = "a document being read (" + doc->GetPathName() + ")";
    if (CTarvexView* view = ActiveCurveView(m_frame); saw.empty() && view && view->IsShownOnScreen()) {
      const int mode = view->m_viewMode;
      const tarvex::canvas::Canvas* picture = view->GetDisplayPicture();
      if ((mode == 2 || mode == 3 || mode == 5 || mode == 6) && !(picture && picture->IsValid()))
        saw = "the curve view (mode " + std::to_string(mode) + ") without its picture";
    }
    // A round trip to the X server first: what it has for the program (the answers to its
    // requests, a selection's contents among them) is then waiting to be handled.
    gdk_display_sync(gdk_display_get_default());
    if (saw.empty()) saw = ResultViewsUnsettled(m_frame);
    if (saw.empty() && JobRunsUnseen()) saw = "a job running before its window shows";
    if (saw.empty() && (wxTheApp->HasPendingEvents() || wxTheApp->Pending())) saw = "events waiting";
    m_settledLooks = saw.empty() ? m_settledLooks + 1 : 0;
    if (saw.empty() && m_settledLooks < 2) saw = "one look settled";
    if (saw.empty()) m_settledLooks = 0;
    return saw.empty();
  }

  // Real input has been sent through the X server: once the server has it all (a round trip
  // of the toolkit's own connection), the script goes on after the program has settled.
  void AfterInput() {
    gdk_display_sync(gdk_display_get_default());
    m_settleFirst = true;
  }

  // The folder that a folder chooser shows now.
  static std::string ChooserFolder(wxDirDialog* dialog) {
#ifdef __WXGTK__
    if (GtkWidget* widget = dialog->GetHandle(); widget && GTK_IS_FILE_CHOOSER(widget)) {
      gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(widget));
      std::string text = folder ? folder : "";
      g_free(folder);
      return text;
    }
#endif
    return dialog->GetPath().utf8_string();
  }

  // The titles of the toolkit's own dialogs shown now, '|'-separated.
  static std::string GtkDialogTitles() {
    std::string titles;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next)
      if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
        const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
        titles += (titles.empty() ? "" : "|") + std::string(title ? title : "");
      }
    g_list_free(all);
    return titles;
  }

  static bool PreviewShown() {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* preview = dynamic_cast<wxPreviewFrame*>(w); preview && preview->IsShown()) return true;
    return false;
  }

  static wxDialog* ModalDialog() {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) return d;
    return nullptr;
  }

  // "dialog LABEL": the modal dialog's title and the labels (and check states) of its
  // controls; "dialogcheck ID 0|1"; "dialogbutton ok|cancel" presses that button.
  void DialogStep(const std::string& op, const std::string& rest) {
    wxDialog* dialog = ModalDialog();
    if (op == "dialog") {
      std::ostringstream out;
      std::string label = rest.empty() ? "dialog" : rest;
      if (!dialog) {
        out << label << ".title=<none>\n";
      } else {
        out << label << ".title=" << dialog->GetTitle().utf8_string() << "\n";
        for (wxWindow* child : dialog->GetChildren()) {
          wxString text = child->GetLabel();
          if (text.empty()) continue;
          out << label << ".control=" << CommandFromWxId(child->GetId()) << "|" << text.utf8_string();
          if (auto* check = dynamic_cast<wxCheckBox*>(child)) out << "|" << (check->GetValue() ? 1 : 0);
          out << "\n";
        }
        for (wxWindow* child : dialog->GetChildren())
          if (auto* edit = dynamic_cast<wxTextCtrl*>(child))
            out << label << ".text=" << CommandFromWxId(edit->GetId()) << "|" << edit->GetValue().utf8_string() << "\n";
      }
      out << label << ".end=1\n";
      Append(out.str());
    } else if (!dialog) {
      return;
    } else if (op == "dialogtext") {
      // "dialogtext ID TEXT": the text of an edit control of the modal dialog.
      std::istringstream args(rest);
      int id = 0;
      args >> id;
      std::string text = RestOfLine(args);
      if (auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(WxId(id)))) edit->SetValue(wxString::FromUTF8(text));
    } else if (op == "dialogcheck") {
      std::istringstream args(rest);
      int id = 0, value = 0;
      args >> id >> value;
      if (auto* check = dynamic_cast<wxCheckBox*>(dialog->FindWindow(WxId(id))))
        check->SetValue(value != 0);
      // A radio button is clicked: selected, and its handler told.
      if (auto* radio = dynamic_cast<wxRadioButton*>(dialog->FindWindow(WxId(id))); radio && value) {
        radio->SetValue(true);
        wxCommandEvent click(wxEVT_RADIOBUTTON, radio->GetId());
        click.SetEventObject(radio);
        click.SetInt(1);
        radio->GetEventHandler()->ProcessEvent(click);
      }
    } else {
      wxCommandEvent click(wxEVT_BUTTON, rest == "ok" ? wxID_OK : wxID_CANCEL);
      click.SetEventObject(dialog);
      dialog->GetEventHandler()->ProcessEvent(click);
    }
  }

  // A modal-wait job that moves the progress dialog and changes its caption.
  void RunProgress() {
    // The dialog is watched from the job's first report: shown at once.
    const auto delay = CModalWaitDialogHost::ShowDelay();
    CModalWaitDialogHost::SetShowDelay(std::chrono::milliseconds(0));
    ProgressDilaog::s_observer = [](const ProgressDilaog& dlg, unsigned message) {
      std::ostringstream out;
      out << "progress." << message << "=" << dlg.GetProgressPos() << "|"
          << dlg.GetTitle().utf8_string() << "|" << (dlg.HasCloseBox() ? 1 : 0) << "\n";
      Append(out.str());
    };
    tarvex::sync::RunModalWait("log数据文件读取中", [](tarvex::sync::ProgressSink& sink) {
      for (int p = 0; p <= 100; p += 25) {
        sink.SetPercent(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (p == 50) sink.SetCaption("数据处理中");
      }
      // A loader's status text from its worker thread, through the document's interface.
      GetMainFrameServices().SetStatusText(3, "fs=44kHz");
    });
    ProgressDilaog::s_observer = nullptr;
    CModalWaitDialogHost::SetShowDelay(delay);
    Append("progress.done=1\n");
  }

  CMainFrame* m_frame;
  std::vector<std::string> m_steps;
  size_t m_index = 0;
  int m_fileDialogTries = 0;
  int m_fileDialogClicked = 0;  // the file dialog (by g_fileDialogShows) whose OK was pressed
  int m_commandDepth = 0;  // menu commands still running
  std::map<std::string, std::string> m_curveMarks;  // values kept by curvemark
  size_t m_waitIndex = size_t(-1);  // the step that waits, since m_waitStart
  std::chrono::steady_clock::time_point m_waitStart;
  int m_stallRequests = 0;  // requests the stalled instrument had had before simstall
  bool m_settleFirst = false;  // settle before the next step (after real input)
  int m_settledLooks = 0;
  wxTimer m_timer;
};

std::unique_ptr<ScriptRunner> g_runner;

// Writes the text of message boxes to the dump; answers them with OK without showing them,
// or (shown) leaves them to the test's real keys.
class MessageBoxHook : public wxModalDialogHook {
 public:
  explicit MessageBoxHook(bool shown) : m_shown(shown) {}

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (!box) return wxID_NONE;
    std::string text = box->GetMessage().utf8_string();
    for (char& c : text)
      if (c == '\n') c = ' ';
    Append("msgbox=" + text + "\n" + "msgboxcaption=" + dialog->GetTitle().utf8_string() + "\n");
    ++g_messageBoxes;
    if (m_shown) return wxID_NONE;
    // The box is not shown: the program's list of open windows must not keep it.
    CModalWindows::Forget(dialog);
    return wxID_OK;
  }

 private:
  bool m_shown;
};

std::unique_ptr<MessageBoxHook> g_messageBoxHook;

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// A main frame whose creation fails half way, after its bars and panes exist.
class CFailingMainFrame : public CMainFrame {
 protected:
  bool OnCreate() override {
    CMainFrame::OnCreate();
    throw std::runtime_error("creation stopped by the test host");
  }
};

class CTestHostApp : public CTarvexApp {
 public:
  bool OnInit() override {
    if (const char* dump = Env("TARVEX_TEST_DUMP")) g_dumpPath = dump;
    // The host keeps the user's files (settings, database) beside itself, where each test puts
    // them in a program folder of its own, never in the tester's home.
    tarvex::os::SetProgramFolder(tarvex::os::ProgramPath().parent_path());
    // What the program and its libraries print from here on (GTK's complaints among it).
    if (const char* errors = Env("TARVEX_TEST_STDERR")) std::freopen(errors, "w", stderr);
    // A full disk: no file of the program grows past the limit, a write beyond it fails.
    if (const char* bytes = Env("TARVEX_TEST_FILE_LIMIT")) {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(std::atoll(bytes));
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Kept for the whole run: the hook list of wx is gone by the time statics are destroyed.
    (new FileDialogHook)->Register();
    // Before anything can show a box.
    if (const char* mode = Env("TARVEX_TEST_MESSAGE_BOX"); mode && (std::string(mode) == "ok" || std::string(mode) == "shown")) {
      g_messageBoxHook = std::make_unique<MessageBoxHook>(std::string(mode) == "shown");
      g_messageBoxHook->Register();
    }
    // A simulated instrument in place of the USB bus: its disk is the folder, its flash holds
    // the folder's files in name order.
    if (const char* folders = Env("TARVEX_TEST_SIM_INSTRUMENT")) {
      g_simBackend = std::make_shared<hid::SimBackend>();
      int n = 0;
      for (const auto& folder : Split(folders, ':')) {
        char number[16];
        std::snprintf(number, sizeof number, "SIM%04d", ++n);
        // FOLDER/number, when it exists, holds another number.
        std::string own;
        if (std::ifstream given(std::filesystem::path(folder) / "number"); given) std::getline(given, own);
        auto instrument = std::make_shared<hid::SimInstrument>(own.empty() ? std::string(number) : own);
        // FOLDER/disk and FOLDER/flash when they exist, else FOLDER for both.
        std::filesystem::path disk = folder, flash = folder;
        if (std::filesystem::is_directory(disk / "disk")) disk /= "disk", flash /= "flash";
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(flash, ec)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
          std::ifstream in(f, std::ios::binary);
          instrument->AddFile({std::istreambuf_iterator<char>(in), {}});
        }
        if (const char* us = Env("TARVEX_TEST_SIM_REPORT_DELAY_US")) instrument->SetReportDelay(std::atoi(us));
        std::string path = g_simBackend->Plug(instrument, disk.string());
        if (g_simPath.empty()) g_simPath = path;
        g_simInstruments.emplace_back(instrument, path);
      }
      hid::SetBackend(g_simBackend);
    }
    if (!CTarvexApp::OnInit()) return false;
    CMainFrame* frame = GetMainFrame();
    if (!frame) return true;  // a second start that handed over
    if (const char* ms = Env("TARVEX_TEST_STATUS_TICK_MS")) frame->SetStatusTimerPeriod(std::atoi(ms));
    if (Env("TARVEX_TEST_PROGRESS_AT_ONCE")) CModalWaitDialogHost::SetShowDelay(std::chrono::milliseconds(0));
    if (const char* script = Env("TARVEX_TEST_SCRIPT")) {
      std::vector<std::string> steps = Split(script, ';');
      // The script starts once the main window is on the screen and the test has made its
      // files (this file exists).
      if (const char* go = Env("TARVEX_TEST_GO")) steps.insert(steps.begin(), std::string("waitfile ") + go);
      steps.insert(steps.begin(), "waitshown");
      g_runner = std::make_unique<ScriptRunner>(frame, std::move(steps));
      g_runner->Start(1);
    }
    if (const char* ms = Env("TARVEX_TEST_EXIT_AFTER_MS")) {
      int delay = std::atoi(ms);
      m_exitTimer.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Close(true); });
      m_exitTimer.StartOnce(delay > 0 ? delay : 1);
    }
    return true;
  }

  int OnExit() override {
    m_exitTimer.Stop();
    g_runner.reset();
    if (g_messageBoxHook) {
      g_messageBoxHook->Unregister();
      g_messageBoxHook.reset();
    }
    int code = CTarvexApp::OnExit();
    // The simulated devices the program still holds once it has shut down (a reader that has
    // just handed its reply over lets go a moment later).
    if (g_simBackend) {
      auto open = [] {
        int n = 0;
        for (const auto& instrument : g_simInstruments) n += g_simBackend->OpenDevices(instrument.second);
        return n;
      };
      WaitFor([&] { return open() == 0; });
      Append("exit.simopen=" + std::to_string(open()) + "\n");
    }
    return code;
  }

  // Every button that is pressed is dumped as "button=LABEL" (the label without mnemonics).
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_BUTTON)
      if (auto* button = dynamic_cast<wxButton*>(event.GetEventObject())) {
        Append("button=" + wxStripMenuCodes(button->GetLabel()).utf8_string() + "\n");
      }
    return CTarvexApp::FilterEvent(event);
  }

  // Called as the main frame goes, before its temporary folder is removed: what is still open.
  void OnMainFrameDestroyed(CMainFrame* frame) override {
    if (frame == GetMainFrame())
      Append("shutdown.frames=" + std::to_string(GetFrames().size()) + "\n" +
             "shutdown.docs=" + std::to_string(GetDocuments().size()) + "\n");
    CTarvexApp::OnMainFrameDestroyed(frame);
  }

 protected:
  CMainFrame* CreateMainFrame() override {
    if (Env("TARVEX_TEST_FAIL_FRAME_CREATE")) return new CFailingMainFrame();
    return CTarvexApp::CreateMainFrame();
  }

 private:
  wxTimer m_exitTimer;
};

}  // namespace

// What wxIMPLEMENT_APP(CTarvexApp) gives the program, with the test host's application object.
wxIMPLEMENT_WX_THEME_SUPPORT
wxIMPLEMENT_WXWIN_MAIN
CTarvexApp& wxGetApp() { return *static_cast<CTarvexApp*>(wxApp::GetInstance()); }
static wxAppConsole* CreateTestHostApp() {
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "TarvexTestHost");
  // The program's views, registered as the program's main registers them.
  RegisterProgramViews();
  return new CTestHostApp;
}
static wxAppInitializer g_testHostInitializer(CreateTestHostApp);
