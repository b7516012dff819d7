// Steps that drive the curve view: its dump, the mouse and real input on it, playback, its
// menus, its printed page, and the document it shows.
#include <wx/aui/auibar.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "HostState.h"
#include "HostSteps.h"
#include "curveview/WavePlayback.h"
#include "curveview/ui/CurvePrintout.h"
#include "curveview/ui/TarvexView.h"
#include "document/TarvexDoc.h"
#include "document/tests/DataEdit.h"
#include "platform/audio/AudioDevice.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"

namespace testhost {
namespace {

// "curve LABEL": the active curve view's dump (CurveDumpText).
const StepRegistration curveDump("curve", [](Script& script, const std::string& rest) {
  Append(CurveDumpText(script.Frame(), rest.empty() ? "curve" : rest));
  return Done();
});

// "waitcurve KEY[=PREFIX]": until the active curve view's dump (`curve`) has KEY, with a value
// that starts with PREFIX when one is given
const StepRegistration waitCurve("waitcurve", [](Script& script, const std::string& rest) {
  const std::string text = "\n" + CurveDumpText(script.Frame(), "w");
  const size_t eq = rest.find('=');
  const std::string key = eq == std::string::npos ? rest + "=" : rest;
  return text.find("\nw." + key) == std::string::npos ? Waiting() : Done();
});

// The value KEY has in the active curve view's dump now ("<missing>" when none).
std::string CurveValue(CMainFrame* frame, const std::string& key) {
  const std::string text = "\n" + CurveDumpText(frame, "w");
  const size_t at = text.find("\nw." + key + "=");
  if (at == std::string::npos) return "<missing>";
  const size_t from = at + 4 + key.size();
  return text.substr(from, text.find('\n', from) - from);
}

std::map<std::string, std::string> g_curveMarks;  // values kept by curvemark

// "curvemark KEY" keeps the value KEY has in the active curve view's dump now;
// "waitcurvechange KEY" waits until it has another one
const StepRegistration curveMark("curvemark", [](Script& script, const std::string& rest) {
  g_curveMarks[rest] = CurveValue(script.Frame(), rest);
  return Done();
});

const StepRegistration waitCurveChange("waitcurvechange", [](Script& script, const std::string& rest) {
  return CurveValue(script.Frame(), rest) == g_curveMarks[rest] ? Waiting() : Done();
});

// until the active curve view shows data of that mode
const StepRegistration waitCurveMode("waitcurvemode", [](Script& script, const std::string& rest) {
  CTarvexView* view = ActiveCurveView(script.Frame());
  return !view || int(view->State().Shows()) != std::atoi(rest.c_str()) ? Waiting() : Done();
});

// until the active curve view shows a recording or log whose path holds TEXT
const StepRegistration waitCurveFile("waitcurvefile", [](Script& script, const std::string& rest) {
  CTarvexView* view = ActiveCurveView(script.Frame());
  const std::string shown = !view ? "no curve view" : view->State().ShownFile();
  return shown.find(rest) == std::string::npos ? Waiting("the curve view shows " + shown) : Done();
});

// "mouse KIND X Y [ctrl|xN]": a mouse event at view point X, Y of the active curve view ("30%":
// that share of the client size), KIND one of down, up, move, drag (a move with the left
// button held), dclick, wheel+ and wheel-.
const StepRegistration mouseEvent("mouse", [](Script& script, const std::string& rest) {
  CTarvexView* view = ActiveCurveView(script.Frame());
  if (!view) return Done();
  std::istringstream args(rest);
  std::string kind, xs, ys, mod;
  args >> kind >> xs >> ys >> mod;
  wxSize size = view->GetClientSize();
  const int x = Coordinate(xs, size.x);
  const int y = Coordinate(ys, size.y);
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
  return Done();
});

// "input KIND X Y [TARGET]": real input through the X server (the pointer and keys of XTest)
// at point X, Y of a target ("30%": that share of its size): the active curve view, or
// "slider" the playback bar's volume slider, or "toolN" tool N of the playback bar. KIND is
// move, click, down, up, dclick or rclick. "input key KEY [ctrl|shift]" presses a key (a
// letter, Delete, Escape) with the focus where it is.
const StepRegistration realInput(
    "input",
    [](Script& script, const std::string& rest) {
      CMainFrame* frame = script.Frame();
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
        return Done();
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
      if (!window || area.IsEmpty()) return Done();
      sim.MouseMove(window->ClientToScreen(
          wxPoint(area.x + Coordinate(xs, area.width), area.y + Coordinate(ys, area.height))));
      if (kind == "click") sim.MouseClick();
      else if (kind == "down") sim.MouseDown();
      else if (kind == "up") sim.MouseUp();
      else if (kind == "dclick") sim.MouseDblClick();
      else if (kind == "rclick") sim.MouseClick(wxMOUSE_BTN_RIGHT);
      return Done();
    },
    StepInput::kReal);

// A real right click at view point "X Y" of view (none: nothing), through the X server.
void RightClickAt(wxWindow* view, const std::string& rest) {
  if (!view) return;
  std::istringstream args(rest);
  std::string xs, ys;
  args >> xs >> ys;
  const wxSize size = view->GetClientSize();
  wxUIActionSimulator sim;
  sim.MouseMove(view->ClientToScreen(wxPoint(Coordinate(xs, size.x), Coordinate(ys, size.y))));
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
}

// "viewrclick X Y": a real right click at point X, Y of the active view, whatever its kind
// ("30%": that share of the view's client size).
const StepRegistration viewRightClick(
    "viewrclick",
    [](Script& script, const std::string& rest) {
      CChildFrame* child = script.Frame()->GetActiveChildFrame();
      RightClickAt(child ? child->GetActiveView() : nullptr, rest);
      return Done();
    },
    StepInput::kReal);

// "rclick X Y": a real right click at view point X, Y of the active curve view ("30%": that
// share of the view's client size).
const StepRegistration rightClick(
    "rclick",
    [](Script& script, const std::string& rest) {
      RightClickAt(ActiveCurveView(script.Frame()), rest);
      return Done();
    },
    StepInput::kReal);

// The active curve view's player plays into a device that keeps what it is sent.
const StepRegistration playCapture("playcapture", [](Script& script, const std::string&) {
  if (CTarvexView* view = ActiveCurveView(script.Frame()); view && view->Playback()) {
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
  return Done();
});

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

const StepRegistration noSoundDevice("nosounddevice", [](Script& script, const std::string&) {
  if (CTarvexView* view = ActiveCurveView(script.Frame()))
    if (WavePlayback* play = view->Playback())
      play->Player().SetDeviceFactory([] { return std::make_unique<UnusableSoundDevice>(); });
  return Done();
});

// until the active curve view's playback has ended
const StepRegistration waitPlayed("waitplayed", [](Script& script, const std::string&) {
  CTarvexView* view = ActiveCurveView(script.Frame());
  return view && view->Playback() && view->Playback()->IsPlaying() ? Waiting("still playing") : Done();
});

// until the active curve view plays
const StepRegistration waitPlaying("waitplaying", [](Script& script, const std::string&) {
  CTarvexView* view = ActiveCurveView(script.Frame());
  return !view || !view->Playback() || !view->Playback()->IsPlaying() ? Waiting("not playing") : Done();
});

// until the active curve view plays and its played position has moved
const StepRegistration waitPlayMoved("waitplaymoved", [](Script& script, const std::string&) {
  CTarvexView* view = ActiveCurveView(script.Frame());
  WavePlayback* play = view ? view->Playback() : nullptr;
  if (!play || !play->IsPlaying() || play->Player().GetPlayedBytes() == 0)
    return Waiting(play ? "playing " + std::to_string(int(play->IsPlaying())) + ", played bytes " +
                              std::to_string(play->Player().GetPlayedBytes())
                        : "no player");
  return Done();
});

// until the active curve view's player has sent N different values to its capturing device
// (playcapture)
const StepRegistration waitHeard("waitheard", [](Script& script, const std::string& rest) {
  CTarvexView* view = ActiveCurveView(script.Frame());
  const size_t heard = view && view->Playback() ? HeardValues(*view->Playback()).size() : 0;
  if (heard < size_t(std::atoi(rest.c_str()))) return Waiting(std::to_string(heard) + " values heard");
  return Done();
});

// "curvepng PATH": the picture that the active curve view paints, as a PNG file
const StepRegistration curvePng("curvepng", [](Script& script, const std::string& rest) {
  if (CTarvexView* view = ActiveCurveView(script.Frame()))
    if (const tarvex::canvas::Canvas* picture = view->GetDisplayPicture()) picture->SavePng(rest);
  return Done();
});

// "printpage LABEL W H PATH": the active curve view's print page on a W x H page at 72 dots per
// inch, saved as PNG; LABEL.placed=x,y,w,h in page pixels
const StepRegistration printPage("printpage", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  std::string label, path;
  int w = 0, h = 0;
  args >> label >> w >> h >> path;
  CTarvexView* view = ActiveCurveView(script.Frame());
  const tarvex::canvas::Canvas* picture = view ? view->GetDisplayPicture() : nullptr;
  if (!picture || w <= 0 || h <= 0) return Done();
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
  return Done();
});

// until a print preview is shown
const StepRegistration waitPreview("waitpreview", [](Script&, const std::string&) {
  return PreviewShown() ? Done() : Waiting("no print preview");
});

// "viewmenu LABEL X Y": the context menu of the active curve view at that point, each item as
// the menu shows it (submenus' items after their popup): text, and the key after '|'
const StepRegistration viewMenu("viewmenu", [](Script& script, const std::string& rest) {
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
  if (CTarvexView* view = ActiveCurveView(script.Frame())) {
    wxMenu menu;
    if (view->BuildContextMenu(x, y, menu)) walk(menu);
  }
  Append(label + ".items=" + items + "\n");
  return Done();
});

// "docmenu LABEL X Y": the items of the right-click menu of the active curve view there, and
// the event and sample it is for
const StepRegistration docMenu("docmenu", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  std::string label;
  int x = 0, y = 0;
  args >> label >> x >> y;
  std::ostringstream out;
  if (CTarvexView* view = ActiveCurveView(script.Frame())) {
    wxMenu menu;
    std::string items;
    if (view->BuildDocMenu(x, y, menu))
      for (wxMenuItem* item : menu.GetMenuItems())
        items += (items.empty() ? "" : ",") + item->GetItemLabelText().utf8_string();
    out << label << ".items=" << items << "\n" << label << ".event=" << view->MenuEvent() << "\n"
        << label << ".sample=" << view->MenuSample() << "\n";
  }
  Append(out.str());
  return Done();
});

// "docmenucmd N": the command of the last right-click menu
const StepRegistration docMenuCmd("docmenucmd", [](Script& script, const std::string& rest) {
  if (CTarvexView* view = ActiveCurveView(script.Frame())) view->OnDocMenuCommand(std::atoi(rest.c_str()));
  return Done();
});

// "docevent FIRST LAST LEPN": an event of the active document over those samples
const StepRegistration docEvent("docevent", [](Script& script, const std::string& rest) {
  if (CTarvexDoc* doc = script.Frame()->GetActiveDocument()) {
    std::istringstream args(rest);
    CEventObject e;
    args >> e.m_start >> e.m_end >> e.m_lepn;
    const int n = doc->GetSampleCount();
    if (e.m_start >= 0 && e.m_end < n && e.m_start <= e.m_end) {
      e.m_startTime = doc->Samples().TimeLabel(size_t(e.m_start));
      e.m_endTime = doc->Samples().TimeLabel(size_t(e.m_end));
      std::vector<CEventObject> events = doc->Events();
      events.push_back(e);
      doc->SetEvents(std::move(events));  // through the document, as an edit goes
    }
  }
  return Done();
});

// the active document's column extremes from its samples, as its readers keep them
const StepRegistration docExtremes("docextremes", [](Script& script, const std::string&) {
  if (CTarvexDoc* doc = script.Frame()->GetActiveDocument()) {
    doctest::Reshape(*doc, [](CTarvexDoc::ReadData& d) {
      d.colMax.fill(0);
      d.colMin.fill(1000);
      const int columns = std::min(CTarvexDoc::kColumns, d.bandCount);
      for (std::size_t i = 0; i < d.samples.size(); ++i)
        for (int k = 0; k < columns; ++k) {
          const float value = d.samples.Value(i, k);
          d.colMax[std::size_t(k)] = std::max(d.colMax[std::size_t(k)], value);
          d.colMin[std::size_t(k)] = std::min(d.colMin[std::size_t(k)], value);
        }
    });
  }
  return Done();
});

}  // namespace
}  // namespace testhost
