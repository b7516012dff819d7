// The test host's dumps of what the program shows: the main window's state (`dump`) and the
// active curve view's (`curve`).
#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/print.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "HostState.h"
#include "curveview/WavePlayback.h"
#include "curveview/ui/TarvexView.h"
#include "document/TarvexDoc.h"
#include "import/ui/InstrumentPane.h"
#include "platform/gui/CanvasPaint.h"
#include "platform/hid/SimInstrument.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/DocTemplate.h"
#include "shell/DocViewOwner.h"
#include "shell/FileDisplayView.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

namespace testhost {

// Gathers the whole state as lines of text and hands them to Append in one go at the end. A lookup
// that finds nothing either leaves its keys out or writes a fixed value such as 0 or an empty
// text, so a reader must tell a missing key from an empty one. The frame must not be null. The
// call is not purely a look: it runs the menu updates first.
void Dump(CMainFrame* frame, const std::string& label) {
  std::ostringstream out;
  // Makes one line a value: label "a", key "docs" and value "2" give "a.docs=2". Nothing is
  // escaped, so a value with a line break in it would spill into a line without a key.
  auto line = [&](const std::string& key, const std::string& value) {
    out << label << "." << key << "=" << value << "\n";
  };
  line("title", frame->GetTitle().utf8_string());
  if (wxMenuBar* bar = frame->GetMenuBar()) {
    frame->DoMenuUpdates();  // the enabled states as an opened menu shows them
    std::string tops;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
      // GetMenuLabel and GetItemLabel keep the mnemonic marks, so the texts here are those the
      // menus were given, not the bare words a user reads.
      tops += (i ? "|" : "") + bar->GetMenuLabel(i).utf8_string();
      wxMenu* menu = bar->GetMenu(i);
      // Goes through the menu's direct items only. A submenu shows up as the one item that opens
      // it, and its own entries are not listed.
      for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        std::ostringstream it;
        it << CommandFromWxId(item->GetId()) << "|" << item->GetItemLabel().utf8_string() << "|"
           << (item->IsEnabled() ? 1 : 0);
        // The key holds the menu's index, not the item's, so all items of a menu share one key. An
        // enabled item of command 5 labelled Open in the second menu gives "menuitem.1=5|Open|1",
        // and a reader finds it by its command number.
        line("menuitem." + std::to_string(i), it.str());
      }
    }
    line("menubar", tops);
  }
  line("panelayouts", std::to_string(frame->PaneLayoutsApplied()));
  // The passes of follow-ups run, and the fills of the view-properties grid (one a pass at most).
  line("followpasses", std::to_string(followups::PassesRun()));
  line("gridfills", std::to_string(frame->GridFills()));
  // The picture made ahead for the next window's first paint (0x0: none, or a window took it).
  const auto [spareWidth, spareHeight] = tarvex::gui::SparePictureSize();
  line("sparepicture", std::to_string(spareWidth) + "x" + std::to_string(spareHeight));
  auto& mgr = frame->GetPaneManager();
  // GetPane gives an invalid pane info for a name it does not know, hence the IsOk tests. Both
  // lines are written even then, as "0" and an empty caption, so an absent pane reads like a
  // hidden one without a caption.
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
      // Separators, spacers, labels, embedded controls and check tools have another kind and are
      // passed over, so they get no tool line.
      if (!tool || tool->GetKind() != wxITEM_NORMAL) continue;
      const int command = CommandFromWxId(tool->GetId());
      const wxBitmap theme = CMainFrame::ToolIcon(command);
      const wxBitmap shown = tool->GetBitmapFor(bar);
      bool same = false;
      // The sizes must match before the pixels are compared, because std::equal reads as many
      // bytes from the second image as the first one has.
      if (theme.IsOk() && shown.IsOk() && theme.GetSize() == shown.GetSize()) {
        const wxImage a = theme.ConvertToImage(), b = shown.ConvertToImage();
        // Three bytes a pixel, red, green and blue: a 16x16 icon compares 768 bytes. wxImage keeps
        // alpha in a separate array, so icons that differ only in transparency count as the same.
        same = std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
      }
      line("tool." + std::to_string(command), tool->GetShortHelp().utf8_string() + "|" +
                                                  CMainFrame::ToolIconName(command) + "|" + (same ? "1" : "0"));
    }
  }
  // Print previews shown: each one's page count.
  std::string previews;
  // Looks through all top-level windows of the toolkit, since a preview is a frame of its own. The
  // page count comes from the preview that the frame's control bar works on; two previews of 3
  // pages and 1 page give "3,1".
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* preview = dynamic_cast<wxPreviewFrame*>(w); preview && preview->IsShown())
      for (wxWindow* child : preview->GetChildren())
        if (auto* bar = dynamic_cast<wxPreviewControlBar*>(child); bar && bar->GetPrintPreview())
          previews += (previews.empty() ? "" : ",") + std::to_string(bar->GetPrintPreview()->GetMaxPage());
  line("previews", previews);
  // The playback bar's volume slider: shown on the screen, its value, and whether the whole
  // slider lies inside the bar's window.
  if (wxSlider* slider = frame->GetVolumeSlider()) {
    // GetPosition counts from the slider's parent, so the two rectangles compare only while the
    // slider is a direct child of the playback bar. In a bar with a client width of 200, a slider
    // at x 190 that is 20 wide ends at 209 and gives 0.
    const wxRect inBar(slider->GetPosition(), slider->GetSize());
    const wxRect bar(wxPoint(0, 0), frame->GetPlayBar()->GetClientSize());
    line("volume", std::to_string(slider->IsShownOnScreen() ? 1 : 0) + "|" + std::to_string(slider->GetValue()) + "|" +
                       std::to_string(bar.Contains(inBar) ? 1 : 0));
  }
  if (wxStatusBar* bar = frame->GetStatusBar())
    for (int i = 0; i < bar->GetFieldsCount(); ++i)
      line("status." + std::to_string(i), bar->GetStatusText(i).utf8_string());
  line("countdown", std::to_string(frame->GetStatusCountdown()));
  // One list serves the whole dump, so the same index means the same window in the frame,
  // docredraws, heard and filelist keys. The tab keys count in the tab bar's order instead; match
  // those by window id.
  std::vector<CChildFrame*> frames = wxGetApp().GetFrames();
  line("frames", std::to_string(frames.size()));
  // The tabs as the tab bar has them: each page's window (by its id) and caption.
  if (wxAuiNotebook* tabs = frame->GetClientWindow()) {
    line("tabs", std::to_string(tabs->GetPageCount()));
    for (size_t i = 0; i < tabs->GetPageCount(); ++i)
      line("tab." + std::to_string(i),
           std::to_string(tabs->GetPage(i)->GetId()) + "|" + tabs->GetPageText(i).utf8_string());
  }
  line("docs", std::to_string(wxGetApp().GetDocuments().size()));
  // Each document's events, as it holds them (whatever its views show).
  for (std::size_t i = 0; i < wxGetApp().GetDocuments().size(); ++i)
    line("docevents." + std::to_string(i), std::to_string(wxGetApp().GetDocuments()[i]->Events().size()));
  // What the owner of the views keeps of documents that are gone ("whole": nothing).
  const std::string stale = frame->ViewOwner().CheckEntries();
  line("viewowner", stale.empty() ? "whole" : stale);
  for (size_t i = 0; i < frames.size(); ++i) {
    CChildFrame* f = frames[i];
    std::ostringstream fr;
    // Four parts that every frame has: title, class of the active view, template number (0 without
    // a template) and 1 for the active frame. The named parts added below depend on the kind of
    // view, so read those by name and not by position.
    fr << f->GetTitle().utf8_string() << "|" << ViewClass(f->GetActiveView()) << "|"
       << (f->GetTemplate() ? f->GetTemplate()->GetNumber() : 0) << "|"
       << (frame->GetActiveChildFrame() == f ? 1 : 0);
    if (auto* curve = dynamic_cast<CTarvexView*>(f->GetActiveView()))
      fr << "|mode=" << int(curve->State().Shows()) << "|log=" << curve->State().LogPath()
         << "|wav=" << (curve->State().HasRecordings() ? curve->State().Recordings().front().file : "")
         << "|source=" << curve->State().SourceDevice()
         << "|saved=" << (curve->State().LogOpenedAsSavedLog() ? 1 : 0);
    if (auto* files = dynamic_cast<CFileDisplayView*>(f->GetActiveView()))
      fr << "|mode=" << files->Mode() << "|inst=" << files->Instrument();
    line("frame." + std::to_string(i), fr.str());
    if (auto* curve = dynamic_cast<CTarvexView*>(f->GetActiveView()))
      line("docredraws." + std::to_string(i), std::to_string(curve->DocPictureRedraws()));
    // The changes of its document the frame's view has heard.
    if (CView* view = f->GetActiveView())
      line("heard." + std::to_string(i), ViewClass(view) + "|" + std::to_string(view->ChangesHeard()));
    if (auto* files = dynamic_cast<CFileDisplayView*>(f->GetActiveView())) {
      std::string labels;
      for (const auto& l : files->GetItemLabels()) labels += (labels.empty() ? "" : ",") + l;
      line("filelist." + std::to_string(i), labels);
    }
  }
  // Without the pane none of the instrument keys is written, whereas a pane with no items gives an
  // empty "instruments" line.
  if (CPanePropertyGrid* pane = CPanePropertyGrid::Get()) {
    std::string items;
    for (const auto& c : pane->GetItemCaptions()) items += (items.empty() ? "" : ";") + c;
    line("instruments", items);
    for (int i = 0; i < pane->GetTable().GetCount(); ++i)
      line("instrument." + std::to_string(i) + ".drive", pane->GetTable().GetDrive(i));
    // The shown captions that the pane cuts off at its width.
    std::string cut;
    if (wxTreeCtrl* tree = pane->GetTaskPanel(); tree && tree->GetRootItem().IsOk()) {
      // The root and its direct children are measured; anything nested deeper is not looked at.
      std::vector<wxTreeItemId> items = {tree->GetRootItem()};
      wxTreeItemIdValue cookie;
      for (wxTreeItemId it = tree->GetFirstChild(items[0], cookie); it.IsOk(); it = tree->GetNextChild(items[0], cookie))
        items.push_back(it);
      for (const wxTreeItemId& it : items) {
        wxRect rect;
        // With true the rectangle covers the label's text alone, and the call fails for an item
        // that is not visible, which is then not counted as cut. GetRight is the last pixel
        // inside: in a client width of 100, a text at x 20 fits when 80 wide (last pixel 99) and
        // is cut when 81 wide (100).
        if (tree->GetBoundingRect(it, rect, true) && (rect.x < 0 || rect.GetRight() >= tree->GetClientSize().x))
          cut += (cut.empty() ? "" : ";") + tree->GetItemText(it).utf8_string();
      }
    }
    line("instrumentscut", cut);
  }
  std::vector<CTarvexDoc*> docs = wxGetApp().GetDocuments();
  for (size_t i = 0; i < docs.size(); ++i) {
    line("docpath." + std::to_string(i), docs[i]->GetPathName());
    line("docdata." + std::to_string(i), std::to_string(docs[i]->FileType()) + "|" +
                                              std::to_string(docs[i]->GetSampleCount()) + "|" +
                                              docs[i]->FileName());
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
  // A folder dialog counts here too; the next line tells the two apart.
  line("filedialog", g_fileDialog || g_dirDialog ? "1" : "0");
  line("dirdialog", g_dirDialog ? "1" : "0");
  line("tempdir", frame->GetTempFolder().string());
  line("tempexists", std::filesystem::is_directory(frame->GetTempFolder()) ? "1" : "0");
  {
    // With the error code a folder that cannot be opened gives an empty listing and the count 0,
    // where the plain form would throw and lose the whole dump. Only files directly in the folder
    // count.
    std::error_code ec;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(frame->GetTempFolder(), ec))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') ++files;  // not the folder's marks
    line("tempfiles", std::to_string(files));
  }
  line("activations", std::to_string(frame->GetActivateInstanceCount()));
  line("openmode", std::to_string(frame->SkipsLogOpenDialog() ? 1 : 0) + "," +
                       std::to_string(frame->OpensLogRecordings() ? 1 : 0));
  wxTopLevelWindow* progress = FlashProgressWindow();
  line("flashprogress", progress ? progress->GetTitle().utf8_string() : "");
  const CHidOperate& link = wxGetApp().GetHidLink();
  line("applink", link.GetDevicePath() + (link.IsOpen() ? "|open" : "|closed"));
  // The pair holds the instrument first and its device path second. The list is filled only after
  // the backend exists, so without simulated instruments the loop does not run and the null
  // backend is not touched.
  for (size_t i = 0; i < g_simInstruments.size(); ++i)
    line("sim." + std::to_string(i),
         std::to_string(g_simBackend->OpenDevices(g_simInstruments[i].second)) + "|" +
             std::to_string(g_simInstruments[i].first->RequestCount()));
  wxPoint pos = frame->GetScreenPosition();
  wxSize size = frame->GetSize();
  // Where the client area begins on the screen. Against the outer position it shows what lies
  // above and left of it: a frame at 100,50 with its client origin at 100,80 has 30 pixels on top.
  wxPoint client = frame->ClientToScreen(wxPoint(0, 0));
  std::ostringstream geo;
  geo << pos.x << "," << pos.y << "," << size.x << "," << size.y << "," << client.x << ","
      << client.y;
  line("geometry", geo.str());
  line("font", wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetNativeFontInfoDesc().utf8_string());
  // Must stay the last line: it tells a reader of the dump that everything before it under this
  // label has been written.
  line("end", "1");
  Append(out.str());
}

// Turns the samples in g_heard back into 16-bit values and returns each distinct one once, in the
// order first met. Zeros are left out, so silence gives an empty list.
std::vector<long> HeardValues(WavePlayback& play) {
  const float gain = WavePlayer::GainFromAttenuation(play.Player().GetAttenuation());
  std::vector<long> heard;
  std::lock_guard<std::mutex> lock(g_heardLock);
  for (float f : g_heard) {
    // Undoes the scaling to ±1 and the volume: a sample of 0.125 at gain 0.5 is 0.125 * 32768 /
    // 0.5 = 8192. The present gain is used for all samples, so the values are right only for sound
    // played at the present volume. A gain of 0 yields 0 instead of a division by zero.
    const long v = gain > 0 ? std::lround(f * 32768.0f / gain) : 0;
    if (v != 0 && std::find(heard.begin(), heard.end(), v) == heard.end()) heard.push_back(v);
  }
  return heard;
}

// Returns the text instead of appending it, so the caller decides where it goes. Without an active
// curve view it consists of "view=0" and "end=1" alone.
std::string CurveDumpText(CMainFrame* frame, const std::string& label) {
  std::ostringstream out;
  auto line = [&](const std::string& key, const std::string& value) {
    out << label << "." << key << "=" << value << "\n";
  };
  CTarvexView* view = ActiveCurveView(frame);
  line("view", view ? "1" : "0");
  if (view) {
    const CurveViewState& state = view->State();
    line("mode", std::to_string(int(state.Shows())));
    line("display", std::to_string(state.Settings().m_displayMode));
    line("xaxis", std::to_string(state.Settings().m_xAxisMode));
    line("source", std::to_string(state.SourceDevice()));
    line("wavfiles", std::to_string(state.Recordings().size()));
    line("caption", view->GetParentFrame() ? view->GetParentFrame()->Caption() : "");
    // Ten fields joined by '|'. The column name is free text and comes last, so whatever it
    // contains cannot shift the numbers before it.
    auto channel = [&](const std::string& key, const NoiseViewData& v) {
      std::ostringstream c;
      c << v.StoreCount() << "|" << v.CutLeft() << "|" << v.CutRight() << "|" << v.ValueMin()
        << "|" << v.ValueMax() << "|" << v.ValueZoom() << "|" << v.SelStart() << "|"
        << v.SelEnd() << "|" << v.CursorPos() << "|" << v.Data().m_columnName;
      line(key, c.str());
    };
    // Slots without samples are skipped but keep their numbers: if only slots 0 and 3 are filled,
    // the keys are log.0 and log.3.
    for (int i = 0; i < 8; ++i)
      if (state.LogCopies()[i].StoreCount() > 0) channel("log." + std::to_string(i), state.LogCopies()[i]);
    const std::span<const CurveRecording> recordings = state.Recordings();
    // Indexed by the side that ForEachChannel passes, 0 for left and 1 for right; the second
    // recording's right channel becomes "right.1".
    const char* const sides[2] = {"left.", "right."};
    ForEachChannel(recordings, [&](const RecordingChannel& c, size_t i, int side) {
      channel(sides[side] + std::to_string(i), c.copy);
    });
    // Each recording copy's start (seconds since the epoch), as it is drawn and played.
    for (size_t i = 0; i < recordings.size(); ++i)
      line("start.left." + std::to_string(i), std::to_string(recordings[i].left.copy.Data().m_startTime));
    // What each channel's cursor read-out shows (lines joined by '|'), for those that show one.
    auto readout = [&](const std::string& key, const NoiseViewData& v) {
      // No line at all for a channel without a read-out, so the presence of the key is itself the
      // answer.
      if (v.ReadoutText().empty()) return;
      // A copy, because the line breaks are replaced in it: left in, they would break up the
      // one-line-a-value format.
      std::string text = v.ReadoutText();
      std::replace(text.begin(), text.end(), '\n', '|');
      line("readout." + key, text);
    };
    for (int i = 0; i < 8; ++i) readout("log." + std::to_string(i), state.LogCopies()[i]);
    // The time-axis labels each log copy drew last: TEXT@LEFT-RIGHT, comma-separated.
    for (int i = 0; i < 8; ++i) {
      if (state.LogCopies()[i].TimeLabels().empty()) continue;
      std::string labels;
      for (const NoiseViewData::DrawnLabel& l : state.LogCopies()[i].TimeLabels())
        labels += (labels.empty() ? "" : ",") + l.text + "@" + std::to_string(l.left) + "-" + std::to_string(l.right);
      line("timelabels.log." + std::to_string(i), labels);
    }
    ForEachChannel(recordings, [&](const RecordingChannel& c, size_t i, int side) {
      readout(sides[side] + std::to_string(i), c.copy);
    });
    wxPoint origin = view->ClientToScreen(wxPoint(0, 0));
    wxSize size = view->GetClientSize();
    std::ostringstream rect;
    rect << origin.x << "," << origin.y << "," << size.x << "," << size.y;
    line("screen", rect.str());
    const tarvex::canvas::Canvas* picture = view->GetDisplayPicture();
    line("picture", picture ? std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()) : "none");
    // 1 while a recording's picture is drawn from part of its samples (and marked so).
    bool preview = false;
    // The flag is kept once set, so a single channel still on its first picture is enough for 1.
    ForEachChannel(recordings, [&preview](const RecordingChannel& c, size_t, int) {
      preview = preview || c.copy.ShowsFirstPicture();
    });
    line("preview", preview ? "1" : "0");
    std::ostringstream colours;
    for (int i = 0; i < 8; ++i) colours << (i ? "," : "") << state.Settings().m_curveColour[i];
    line("colours", colours.str());
    // What the status panes 2 and 3 should say of this view, worked out afresh from its state.
    line("axistext", state.TimeAxisText());
    line("ratetext", view->RecordingRateText());
    line("gridrebuilds", std::to_string(view->GridRebuilds()));
    line("pictures", std::to_string(view->PicturesBegun()));
    // The view's own events (start-end-mark each) and the slot that shows them (-1 none).
    std::ostringstream events;
    const ViewEventList& viewEvents = state.Events();
    // Two events, 10 to 20 unmarked and 30 to 45 marked, give "10-20-0,30-45-1".
    for (size_t e = 0; e < viewEvents.Size(); ++e)
      events << (e ? "," : "") << viewEvents.Start(e) << "-" << viewEvents.End(e) << "-"
             << (viewEvents.Marked(e) ? 1 : 0);
    line("events", events.str());
    int shown = -1;
    // Ends at the first slot that shows events, so the lowest one is reported if several do.
    for (int i = 0; i < 8 && shown < 0; ++i)
      if (state.LogCopies()[i].ShowEvents() == 1) shown = i;
    line("eventslot", std::to_string(shown));
    line("timeaxis", std::to_string(state.LogCopies()[0].TimeAxisMode()));
    // Document-data mode: the tooltip's text (lines joined by '|'), the picture's begin and
    // step, its events and whether a rectangle is being dragged.
    std::string tip = view->TipText();
    std::replace(tip.begin(), tip.end(), '\n', '|');
    line("tip", tip);
    // These keys appear only for a view with a document. The docevents count is the document's own
    // list, separate from the view's events above.
    if (CTarvexDoc* doc = view->GetDocument()) {
      line("docbegin", std::to_string(view->DocRange().Begin()));
      line("docstep", std::to_string(view->DocRange().Step()));
      line("docevents", std::to_string(doc->Events().size()));
    }
    line("rubber", std::to_string(int(view->RubberBand())));
    line("volume", std::to_string(state.Settings().m_volume));
    // Without a playback object both the playing and the heard lines are missing, which is not the
    // same as a playback that stands still.
    if (WavePlayback* play = view->Playback()) {
      line("playing", std::to_string(int(play->IsPlaying())) + "|" + std::to_string(int(play->IsPaused())) +
                          "|" + std::to_string(play->Player().GetPlayedBytes()));
      const std::vector<long> heard = HeardValues(*play);
      std::ostringstream values;
      for (size_t i = 0; i < heard.size(); ++i) values << (i ? "," : "") << heard[i];
      line("heard", values.str());
    }
  }
  // Outside the test for a view, so the text is closed in either case.
  line("end", "1");
  return out.str();
}

}  // namespace testhost
