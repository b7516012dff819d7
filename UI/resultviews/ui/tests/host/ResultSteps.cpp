// Script steps of the test host that drive the result views (see ../README.md): rows of the
// host's table (shell/tests/host/HostSteps.h).
#include "ResultSteps.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "curveview/CurveStatistics.h"
#include "document/TarvexDoc.h"
#include "document/tests/DataEdit.h"
#include "resultviews/Db31470Table.h"
#include "resultviews/EventsTable.h"
#include "resultviews/ui/DB31470View.h"
#include "resultviews/ui/EventDetailView.h"
#include "resultviews/ui/EventsView.h"
#include "resultviews/ui/LeqView.h"
#include "resultviews/ui/ListAnalysisView.h"
#include "resultviews/ui/OctView.h"
#include "resultviews/ui/ResultViewUi.h"
#include "resultviews/ui/SpectrumView.h"
#include "foundation/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/DocTemplate.h"
#include "shell/DocViewOwner.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "shell/tests/host/HostState.h"
#include "shell/tests/host/HostSteps.h"

namespace testhost {
namespace {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

CView* ActiveView(CMainFrame* frame) {
  CChildFrame* child = frame->GetActiveChildFrame();
  return child ? child->GetActiveView() : nullptr;
}

wxListCtrl* ActiveList(CMainFrame* frame) {
  CView* view = ActiveView(frame);
  if (auto* v = dynamic_cast<CEventsView*>(view)) return v->GetList();
  if (auto* v = dynamic_cast<CEventDetailView*>(view)) return v->GetList();
  if (auto* v = dynamic_cast<CDB31470View*>(view)) return v->GetList();
  if (auto* v = dynamic_cast<CListAnalysisView*>(view)) return v->GetList();
  return nullptr;
}

// spectrum LABEL: the active spectrum view's result, state and picture.
const StepRegistration spectrumStep("spectrum", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream o;
  const std::string label = rest.empty() ? "spectrum" : rest;
  auto* view = dynamic_cast<SpectrumView*>(ActiveView(frame));
  o << label << ".view=" << (view ? 1 : 0) << "\n";
  if (view) {
    const OctResult& r = view->State().Result();
    o << label << ".kind=" << r.kind << "\n" << label << ".results=" << view->ResultCount() << "\n";
    o << label << ".fraction=" << r.fraction << "\n" << label << ".file=" << r.fileName << "\n";
    o << label << ".caption=" << (view->GetParentFrame() ? view->GetParentFrame()->CaptionText() : "") << "\n";
    o << label << ".labels=" << r.bandNames.size() << "\n" << label << ".bands=" << r.levels.size() << "\n";
    o << label << ".cursor=" << r.cursorBand << "\n";
    std::string levels;
    for (std::size_t i = 0; i < r.levels.size(); ++i) {
      char cell[32];
      std::snprintf(cell, sizeof cell, "%s%.1f", i ? "," : "", r.levels[i]);
      levels += cell;
    }
    o << label << ".levels=" << levels << "\n";
    const wxSize c = view->GetClientSize();
    o << label << ".client=" << c.x << "x" << c.y << "\n";
    const tarvex::canvas::Canvas* picture = view->GetPicture();
    o << label << ".picture=" << (picture ? std::to_string(picture->Width()) + "x" + std::to_string(picture->Height()) : "none") << "\n";
  }
  o << label << ".end=1\n";
  Append(o.str());
  return Done();
});

// spectrumpng PATH: the picture that the active spectrum view shows, as a PNG file.
const StepRegistration spectrumpngStep("spectrumpng", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  if (auto* view = dynamic_cast<SpectrumView*>(ActiveView(frame)))
    if (const tarvex::canvas::Canvas* picture = view->GetShownPicture()) picture->SavePng(rest);
  return Done();
});

// samples CODE NAMES|ROW|ROW...: one sample per second from 2026-12-14 08:00:00, the
// comma-separated values of a row in the named columns.
const StepRegistration samplesStep("samples", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CTarvexDoc* doc = frame->GetActiveDocument();
  if (!doc) return Done();
  std::istringstream in(rest);
  int code = 0;
  std::string spec;
  in >> code >> spec;
  std::vector<std::string> parts = Split(spec, '|');
  if (parts.empty()) return Done();
  std::vector<std::string> names = Split(parts[0], ',');
  doctest::RemoveAllSamples(*doc);
  doc->ClearEvents();
  doctest::SetColumnNames(*doc, names);
  doctest::Reshape(*doc, [&](CTarvexDoc::ReadData& d) { d.bandCount = int(names.size()); });
  doctest::Reshape(*doc, [&](CTarvexDoc::ReadData& d) { d.fileType = code; });
  doc->SetSampleRate(1.0f);
  std::int64_t start = ParseDateTimeText("2026-12-14 08:00:00");
  // All rows taken in one read (a read per row restarts the document's background work each
  // time: seconds of the UI thread's for a long list).
  doctest::Reshape(*doc, [&](CTarvexDoc::ReadData& d) {
    for (std::size_t r = 1; r < parts.size(); ++r) {
      auto sample = std::make_unique<CDateObject>();
      std::vector<std::string> values = Split(parts[r], ',');
      for (std::size_t c = 0; c < values.size(); ++c) sample->SetColumn(int(c), std::strtof(values[c].c_str(), nullptr));
      sample->m_PNLT = values.empty() ? 0.f : std::strtof(values[0].c_str(), nullptr);
      sample->SetTime(start + std::int64_t(r - 1), 0);
      d.samples.Append(*sample, sample->m_time, sample->m_hundredths);
    }
  });
  return Done();
});

// listdump LABEL: the active view's list (columns, rows, their checks and colour) and view state.
const StepRegistration listdumpStep("listdump", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream o;
  const std::string label = rest.empty() ? "list" : rest;
  if (wxListCtrl* list = ActiveList(frame)) {
    std::string cols;
    for (int c = 0; c < list->GetColumnCount(); ++c) {
      wxListItem item;
      item.SetMask(wxLIST_MASK_TEXT);
      list->GetColumn(c, item);
      cols += (c ? "|" : "") + item.GetText().utf8_string();
    }
    o << label << ".shown=" << (list->IsShown() ? 1 : 0) << "\n";
    o << label << ".columns=" << cols << "\n";
    // Where the list and its header lie on the screen, and how far its cells are scrolled.
    const wxPoint at = list->GetScreenPosition();
    int header = 0;
    for (wxWindow* part : list->GetChildren())
      if (part->GetPosition().y == 0 && part->GetSize().y < list->GetSize().y / 2)
        header = part->GetSize().y;
    int unitX = 0, unitY = 0, startX = 0, startY = 0;
    list->GetScrollPixelsPerUnit(&unitX, &unitY);
    list->GetViewStart(&startX, &startY);
    o << label << ".screen=" << at.x << "," << at.y << "," << list->GetSize().x << "," << header
      << "," << startX * unitX << "\n";
    // Whether every column is as wide as its caption and its texts (and the check box).
    bool fit = true;
    for (int c = 0; c < list->GetColumnCount(); ++c) {
      wxListItem item;
      item.SetMask(wxLIST_MASK_TEXT);
      list->GetColumn(c, item);
      int need = list->GetTextExtent(item.GetText()).x;
      for (int r = 0; r < list->GetItemCount(); ++r)
        need = std::max(need, list->GetTextExtent(list->GetItemText(r, c)).x);
      if (c == 0 && list->HasCheckBoxes()) need += wxRendererNative::Get().GetCheckBoxSize(list).x;
      if (list->GetColumnWidth(c) < need) {
        fit = false;
        o << label << ".narrow." << c << "=" << list->GetColumnWidth(c) << "<" << need << "\n";
      }
    }
    o << label << ".fit=" << (fit ? 1 : 0) << "\n";
    o << label << ".rows=" << list->GetItemCount() << "\n";
    auto rows = resultui::ListTexts(list);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      o << label << ".row." << i << "=";
      for (std::size_t c = 0; c < rows[i].size(); ++c) o << (c ? "|" : "") << rows[i][c];
      if (list->HasCheckBoxes()) o << "|check=" << (list->IsItemChecked(long(i)) ? 1 : 0);
      o << "|red=" << (list->GetItemTextColour(long(i)) == wxColour(255, 0, 0) ? 1 : 0) << "\n";
    }
  }
  if (auto* events = dynamic_cast<CEventsView*>(ActiveView(frame))) {
    CTarvexDoc* doc = events->GetDocument();
    o << label << ".save=" << (events->GetSaveButton()->IsEnabled() ? 1 : 0) << "\n";
    o << label << ".included=" << doc->Figures().includedEvents << "\n";
    o << label << ".sound=" << events->GetSound().Current().filename().string() << "\n";
    o << label << ".sounds=" << events->GetSound().Started() << "\n";
    const auto* output = events->GetSound().Output();
    o << label << ".playing=" << (output && output->IsStarted() ? 1 : 0) << "\n";
    for (std::size_t i = 0; i < doc->Events().size(); ++i)
      o << label << ".flag." << i << "=" << doc->Events()[i].m_included << "\n";
    // The summary table drawn above the list: LABEL.summary.ROW.PAIR=LABEL|VALUE.
    for (const eventsview::SummaryCell& c : eventsview::Summary(*doc))
      o << label << ".summary." << c.row << "." << c.pair << "=" << c.label << "|" << c.value << "\n";
  }
  if (auto* detail = dynamic_cast<CEventDetailView*>(ActiveView(frame)))
    o << label << ".event=" << detail->EventIndex() << "\n" << label << ".cursor=" << detail->Cursor() << "\n";
  if (auto* oct = dynamic_cast<COctView*>(ActiveView(frame))) {
    wxPoint p = oct->ClientToScreen(wxPoint(0, 0));
    const octview::Layout& l = oct->GetLayout();
    wxSize c = oct->GetClientSize();
    o << label << ".oct=" << p.x << "," << p.y << "," << l.L << "," << l.B() << "," << l.R() << ","
      << (oct->IsGridShown() ? 1 : 0) << "," << c.x << "," << c.y << "\n";
  }
  o << label << ".end=1\n";
  Append(o.str());
  return Done();
});

// detailchart LABEL: where the active event detail view's chart lies on the screen and some of
// its pixels: LABEL.origin=X,Y (the view's upper left on the screen), LABEL.size=W,H (the chart),
// and LABEL.px=X,Y,RRGGBB for 20 of its drawn pixels and 20 of its white ones, taken evenly.
const StepRegistration detailchartStep("detailchart", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream o;
  const std::string label = rest.empty() ? "detailchart" : rest;
  if (auto* detail = dynamic_cast<CEventDetailView*>(ActiveView(frame)); detail && detail->GetDocument()) {
    const tarvex::canvas::Canvas chart = detail->RenderChart();
    const wxPoint at = detail->ClientToScreen(wxPoint(0, 0));
    o << label << ".origin=" << at.x << "," << at.y << "\n";
    o << label << ".size=" << chart.Width() << "," << chart.Height() << "\n";
    // Every pixel of the chart, drawn and white apart; a few of each taken evenly.
    std::vector<std::pair<int, int>> drawn, blank;
    for (int y = 0; y < chart.Height(); ++y)
      for (int x = 0; x < chart.Width(); ++x)
        ((chart.GetPixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? blank : drawn).emplace_back(x, y);
    for (const auto* points : {&drawn, &blank})
      for (std::size_t k = 0; k < 20 && !points->empty(); ++k) {
        const auto [x, y] = (*points)[k * points->size() / 20];
        char line[96];
        std::snprintf(line, sizeof line, "%s.px=%d,%d,%06X\n", label.c_str(), x, y,
                      unsigned(chart.GetPixel(x, y) & 0xFFFFFF));
        o << line;
      }
  }
  o << label << ".end=1\n";
  Append(o.str());
  return Done();
});

// select I,J,...: exactly these rows of the active view's list are selected.
const StepRegistration selectStep("select", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  wxListCtrl* list = ActiveList(frame);
  if (!list) return Done();
  for (int i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
  for (const std::string& s : Split(rest, ','))
    if (!s.empty()) list->SetItemState(std::atoi(s.c_str()), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  return Done();
});

// check I 0|1: row I's check box set or cleared.
const StepRegistration checkStep("check", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::istringstream in(rest);
  int item = 0, value = 0;
  in >> item >> value;
  if (wxListCtrl* list = ActiveList(frame)) list->CheckItem(item, value != 0);
  return Done();
});

// activate I: the double click on row I, which selects it and activates it.
const StepRegistration activateStep("activate", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  wxListCtrl* list = ActiveList(frame);
  if (!list) return Done();
  int item = std::atoi(rest.c_str());
  for (int i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
  list->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
  event.SetEventObject(list);
  event.m_itemIndex = item;
  list->GetEventHandler()->ProcessEvent(event);
  return Done();
});

// clipboard LABEL: the clipboard's text (tabs and line ends escaped) and picture size.
const StepRegistration clipboardStep("clipboard", [](Script&, const std::string& rest) {
  std::ostringstream o;
  const std::string label = rest.empty() ? "clip" : rest;
  if (wxTheClipboard->Open()) {
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
      wxTextDataObject text;
      wxTheClipboard->GetData(text);
      o << label << ".text=" << Escape(text.GetText().utf8_string()) << "\n";
    }
    if (wxTheClipboard->IsSupported(wxDF_BITMAP)) {
      wxBitmapDataObject bitmap;
      wxTheClipboard->GetData(bitmap);
      o << label << ".bitmap=" << bitmap.GetBitmap().GetWidth() << "x" << bitmap.GetBitmap().GetHeight() << "\n";
    }
    wxTheClipboard->Close();
  }
  o << label << ".end=1\n";
  Append(o.str());
  return Done();
});

// clipboardpng PATH: the clipboard's picture saved as a PNG file (nothing when it has none).
const StepRegistration clipboardpngStep("clipboardpng", [](Script&, const std::string& rest) {
  if (wxTheClipboard->Open()) {
    if (wxTheClipboard->IsSupported(wxDF_BITMAP)) {
      wxBitmapDataObject bitmap;
      if (wxTheClipboard->GetData(bitmap) && bitmap.GetBitmap().IsOk()) {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        bitmap.GetBitmap().ConvertToImage().SaveFile(wxString::FromUTF8(rest), wxBITMAP_TYPE_PNG);
      }
    }
    wxTheClipboard->Close();
  }
  return Done();
});

// statrow MSG KEY T,LEQ,LEX,E,DOSE,...: a statistics result as the curve view sends it.
const StepRegistration statrowStep("statrow", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::istringstream in(rest);
  unsigned message = 0;
  std::string key, values;
  in >> message >> key >> values;
  std::vector<std::string> v = Split(values, ',');
  auto f = [&](std::size_t i) { return i < v.size() ? std::strtod(v[i].c_str(), nullptr) : 0.0; };
  StatisticsRecord r;
  r.start = ParseDateTimeText("2026-12-14 08:00:00") + std::int64_t(f(0));
  float* fields[] = {&r.leq, &r.lex8h};
  for (std::size_t i = 0; i < 2; ++i) *fields[i] = float(f(1 + i));
  r.exposure = f(3);
  float* rest2[] = {&r.dose, &r.lmax, &r.lmin, &r.l5, &r.l10, &r.l50, &r.l90, &r.l95, &r.sd,
                    &r.tm, &r.ts, &r.twa, &r.exchangeRate, &r.threshold, &r.criterion};
  for (std::size_t i = 0; i < 15; ++i) *rest2[i] = float(f(4 + i));
  SendAppMessage(frame, message, reinterpret_cast<AppWParam>(&key), reinterpret_cast<AppLParam>(&r));
  return Done();
});

// octview E S: the octave view of event E and sample S.
const StepRegistration octviewStep("octview", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::istringstream in(rest);
  int e = -1, s = -1;
  in >> e >> s;
  frame->ShowOctView(e, s);
  return Done();
});

// octgridpx LABEL: points of the active octave band view away from its upper left corner
// (where a context menu opened there lies) that its grid colours, as
// LABEL.px=X,Y,WITH,WITHOUT: view point and colour (0xRRGGBB) with the grid and without;
// LABEL.differ: how many points of the whole picture the grid colours.
const StepRegistration octgridpxStep("octgridpx", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream o;
  const std::string label = rest.empty() ? "octgrid" : rest;
  if (auto* oct = dynamic_cast<COctView*>(ActiveView(frame)); oct && oct->GetDocument()) {
    const octview::Layout& l = oct->GetLayout();
    const octview::Keys keys{oct->GetKey1(), oct->GetKey2()};
    tarvex::canvas::Canvas with(l.width, l.height), without(l.width, l.height);
    octview::Draw(with, *oct->GetDocument(), keys, l, true);
    octview::Draw(without, *oct->GetDocument(), keys, l, false);
    int found = 0, differ = 0;
    for (int y = 0; y < l.height; ++y)
      for (int x = 0; x < l.width; ++x) {
        const auto a = with.GetPixel(x, y) & 0xFFFFFF, b = without.GetPixel(x, y) & 0xFFFFFF;
        if (a == b) continue;
        ++differ;
        if (found >= 8 || (x < 400 && y < 300) || y % 7 != 0 || x % 5 != 0) continue;
        char line[96];
        std::snprintf(line, sizeof line, "%s.px=%d,%d,%06X,%06X\n", label.c_str(), x, y, unsigned(a), unsigned(b));
        o << line;
        ++found;
      }
    o << label << ".differ=" << differ << "\n";
  }
  o << label << ".end=1\n";
  Append(o.str());
  return Done();
});

// hscroll UNITS: the active view's list scrolled sideways to that position.
const StepRegistration hscrollStep("hscroll", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  if (wxListCtrl* list = ActiveList(frame)) list->Scroll(std::atoi(rest.c_str()), -1);
  return Done();
});

// framesize W H: the main window's size.
const StepRegistration framesizeStep("framesize", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::istringstream in(rest);
  int w = 0, h = 0;
  in >> w >> h;
  frame->SetSize(w, h);
  frame->SendSizeEvent();
  return Done();
});

// pagedump LABEL: the active result view's page; scrolled to its right and bottom end,
// the part of the page the view then shows.
const StepRegistration pagedumpStep("pagedump", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream o;
  const std::string label = rest.empty() ? "page" : rest;
  resultui::ScrolledPage* page = nullptr;
  if (CView* view = ActiveView(frame))
    for (wxWindow* child : view->GetChildren())
      if ((page = dynamic_cast<resultui::ScrolledPage*>(child))) break;
  if (page) {
    const wxSize size = page->PageSize(), client = page->GetClientSize();
    o << label << ".page=" << size.x << "x" << size.y << "\n";
    o << label << ".client=" << client.x << "x" << client.y << "\n";
    page->Scroll(size.x, size.y);
    const wxPoint from = page->PagePoint(wxPoint(0, 0));
    const wxPoint to = page->PagePoint(wxPoint(client.x, client.y));
    o << label << ".shown=" << from.x << "," << from.y << "," << to.x << "," << to.y << "\n";
    if (auto* events = dynamic_cast<CEventsView*>(ActiveView(frame))) {
      // The list and the save button lie where the page puts them.
      const wxRect list = events->GetList()->GetRect();
      const wxPoint l = page->PagePoint(list.GetPosition());
      o << label << ".list=" << l.x << "," << l.y << "," << list.width << "," << list.height << "\n";
    }
  }
  o << label << ".end=1\n";
  Append(o.str());
  return Done();
});

// docpath PATH: the active document's data file (its folder holds the recordings).
const StepRegistration docpathStep("docpath", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  if (CTarvexDoc* doc = frame->GetActiveDocument()) doctest::Reshape(*doc, [&](CTarvexDoc::ReadData& d) { d.path = rest; });
  return Done();
});

// db31470 LABEL: the active document's DB31/470 figures and list.
const StepRegistration db31470Step("db31470", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream o;
  const std::string label = rest.empty() ? "db" : rest;
  wxUpdateUIEvent update(WxId(32852));
  update.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(update);
  o << label << ".enabled=" << (update.GetSetEnabled() && update.GetEnabled() ? 1 : 0) << "\n";
  if (CTarvexDoc* doc = frame->GetActiveDocument()) {
    o << label << ".entries=" << doc->Db31470Events().size() << "\n";
    o << label << ".count=" << doc->Db31470Figures().count << "\n";
    o << label << ".view=" << (frame->ViewOwner().SlotView(*doc, ViewSlot::Db31470) ? 1 : 0) << "\n";
    // The table the view draws: label|value per row.
    if (!doc->Samples().empty()) {
      const db31470view::Table table = db31470view::BuildTable(*doc);
      for (std::size_t i = 0; i < table.labels.size() && i < table.values.size(); ++i)
        o << label << ".table." << i << "=" << table.labels[i] << "|" << table.values[i] << "\n";
      // The passes the view lists: number|start|end|maximum per row.
      const std::vector<std::vector<std::string>> rows = db31470view::EventRows(*doc);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string line;
        for (const std::string& cell : rows[i]) line += (line.empty() ? "" : "|") + cell;
        o << label << ".row." << i << "=" << line << "\n";
      }
    }
  }
  o << label << ".end=1\n";
  Append(o.str());
  return Done();
});

// update: the active document refreshes its views.
const StepRegistration updateStep("update", [](Script& script, const std::string&) {
  CMainFrame* frame = script.Frame();
  // As a change of everything the views show would: each view of it follows.
  if (CTarvexDoc* doc = frame->GetActiveDocument())
    for (IDocView* view : std::vector<IDocView*>(doc->GetViews()))
      view->OnDocumentChange(DocChange::Data | DocChange::Events | DocChange::Settings | DocChange::Figures);
  return Done();
});

// calcleq: the active document's equivalent-level analysis.
const StepRegistration calcleqStep("calcleq", [](Script& script, const std::string&) {
  CMainFrame* frame = script.Frame();
  // As the menu command does: the statistics view opens once they are computed.
  if (CTarvexDoc* doc = frame->GetActiveDocument(); doc && doc->OnCalculateLeq())
    frame->ViewOwner().OpenWithChange(*doc, ViewSlot::Leq);
  return Done();
});

// The page of the active equivalent-level view, or null.
resultui::ScrolledPage* ActiveLeqPage(CMainFrame* frame) {
  if (auto* view = dynamic_cast<CLeqView*>(ActiveView(frame)))
    for (wxWindow* child : view->GetChildren())
      if (auto* page = dynamic_cast<resultui::ScrolledPage*>(child)) return page;
  return nullptr;
}

// leqmouse X Y: real input: the pointer moves to page point X, Y of the active
// equivalent-level view.
const StepRegistration leqmouseStep(
    "leqmouse",
    [](Script& script, const std::string& rest) {
      if (resultui::ScrolledPage* page = ActiveLeqPage(script.Frame())) {
        std::istringstream args(rest);
        int x = 0, y = 0;
        args >> x >> y;
        wxUIActionSimulator sim;
        sim.MouseMove(page->ClientToScreen(page->CalcScrolledPosition(wxPoint(x, y))));
      }
      return Done();
    },
    StepInput::kReal);

// leqpng LABEL PATH: the active equivalent-level view's page drawn afresh as a PNG file, and
// where the page's origin lies on the screen (LABEL.at=X,Y), then LABEL.end=1.
const StepRegistration leqpngStep("leqpng", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  std::string label, path;
  args >> label >> path;
  CMainFrame* frame = script.Frame();
  resultui::ScrolledPage* page = ActiveLeqPage(frame);
  if (!page) return Done();
  static_cast<CLeqView*>(ActiveView(frame))->RenderPage().SavePng(path);
  const wxPoint at = page->ClientToScreen(page->CalcScrolledPosition(wxPoint(0, 0)));
  Append(label + ".at=" + std::to_string(at.x) + "," + std::to_string(at.y) + "\n" + label + ".end=1\n");
  return Done();
});

}  // namespace

std::string ResultViewsUnsettled(CMainFrame* frame) {
  auto* view = dynamic_cast<SpectrumView*>(ActiveView(frame));
  if (view && view->IsShownOnScreen() && view->IsDrawingWaterfall()) return "the waterfall's rows being drawn";
  return {};
}

}  // namespace testhost
