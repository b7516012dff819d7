// Test host steps of the flight views (../README.md): an airport of the test's own, the
// modal dialogs' fields and buttons, and the report grids (content, sorting, a click on a link).
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <map>
#include <sstream>

#include "AirportSteps.h"
#include "airportstore/AirportTable.h"
#include "airportstore/DataManager.h"
#include "airportstore/EventSourceManager.h"
#include "airportstore/FlightEvents.h"
#include "airportstore/FlightInfoManager.h"
#include "airportstore/SiteModel.h"
#include "airportviews/ui/FightEventsView.h"
#include "airportviews/ui/controls/ACEdit.h"
#include "airportviews/ui/controls/HyperlinkGrid.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/View.h"
#include "shell/tests/host/HostState.h"

namespace testhost {
namespace {

CHyperlinkGrid* ActiveGrid(CMainFrame* frame) {
  CChildFrame* child = frame->GetActiveChildFrame();
  CView* view = child ? child->GetActiveView() : nullptr;
  return view ? dynamic_cast<CHyperlinkGrid*>(view->FindWindow(4072)) : nullptr;
}

std::string Escape(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

void ReloadAirports() {
  GetDataManager().airportTable->Load();
  GetSiteModel().ReloadAirports();
}

// addairport NAME / dropairport NAME: an airport of the test's own, and its removal with its
// flights.
const AirportViewStep addAirport("addairport", [](Script&, const std::string& rest) {
  AirportRow row;
  row.airportname = rest;
  InsertAirport(row);
  ReloadAirports();
  return Done();
});
const AirportViewStep dropAirport("dropairport", [](Script&, const std::string& rest) {
  ReloadAirports();
  AirportTable& table = *GetDataManager().airportTable;
  std::string aid = table.AidOfName(rest);
  if (aid.empty()) return Done();
  std::vector<MonitorPointRow> points;
  SelectMonitorPointsOfAirport(points, aid);
  for (const MonitorPointRow& point : points) GetDataManager().monitorPointManager->Delete(point.mid);
  table.Delete(aid);
  ReloadAirports();
  return Done();
});

// addpoint AIRPORT POINT / droppoint POINT: a monitoring point of the test's own at airport
// AIRPORT, and its removal.
const AirportViewStep addPoint("addpoint", [](Script&, const std::string& rest) {
  std::size_t sp = rest.find(' ');
  if (sp == std::string::npos) return Done();
  // The airport is looked up in a reload, then the table is put back: an open airport form
  // holds its rows and its current airport, which a reload would replace.
  AirportTable& table = *GetDataManager().airportTable;
  const std::vector<AirportRow> rows = table.airports;
  const AirportRow current = table.current;
  ReloadAirports();
  MonitorPointRow point;
  point.aid = table.AidOfName(rest.substr(0, sp));
  table.airports = rows;
  table.current = current;
  point.name = rest.substr(sp + 1);
  if (!point.aid.empty()) InsertMonitorPoint(point);
  return Done();
});
const AirportViewStep dropPoint("droppoint", [](Script&, const std::string& rest) {
  const std::string mid = SelectMonitorPointId(rest);
  if (!mid.empty()) DeleteMonitorPoint(mid);
  return Done();
});

// addflight AIRPORT FLTD: a landing FLTD at 2026-12-14 08:00:00 of the stored airport AIRPORT,
// found in the store itself (no list of the program is read again).
const AirportViewStep addFlight("addflight", [](Script&, const std::string& rest) {
  const std::size_t sp = rest.rfind(' ');
  if (sp == std::string::npos) return Done();
  std::vector<AirportRow> airports;
  SelectAirports(airports);
  FlightInfoRow f;
  for (const AirportRow& a : airports)
    if (a.airportname == rest.substr(0, sp)) f.aid = a.aid;
  if (f.aid.empty()) {
    Append("addflight.error=no airport " + rest.substr(0, sp) + "\n");
    return Done();
  }
  f.fltd = rest.substr(sp + 1);
  f.atot = "2026-12-14 08:00:00";
  f.date = "2026-12-14";
  f.no = "0000001";
  f.type = "0";
  InsertFlightInfo(f);
  return Done();
});

// flightfixture NAME: airport NAME with the point "NAME点", the landings F1 (22:05) and F2
// (22:06) of 2026-12-14, an event source of that point from 22:00 to 23:00 and two of its
// events: 22:05:30 (Td 4, linked to F1) and 22:30:00 (Td 8, no flight).
const AirportViewStep flightFixture("flightfixture", [](Script&, const std::string& rest) {
  AirportRow airport;
  airport.airportname = rest;
  InsertAirport(airport);
  MonitorPointRow point;
  point.aid = airport.aid;
  point.name = rest + "点";
  InsertMonitorPoint(point);
  auto flight = [&](const std::string& fltd, const std::string& atot, const std::string& no) {
    FlightInfoRow f;
    f.aid = airport.aid;
    f.fltd = fltd;
    f.atot = atot;
    f.date = atot.substr(0, 10);
    f.no = no;
    f.type = "0";
    InsertFlightInfo(f);
    return f.fid;
  };
  const std::string f1 = flight("F1", "2026-12-14 22:05:00", "0000001");
  flight("F2", "2026-12-14 22:06:00", "0000002");
  EventSourceRow source;
  source.mid = point.mid;
  source.startTime = "2026-12-14 22:00:00";
  source.endTime = "2026-12-14 23:00:00";
  InsertEventSource(source);
  auto event = [&](const std::string& start, const std::string& no, double td) {
    FlightEventRow e;
    e.mid = point.mid;
    e.sid = source.sid;
    e.startTime = start;
    e.endTime = start;
    e.no = no;
    e.td = td;
    e.type = 1;
    InsertFlightEvent(e);
    return e.eid;
  };
  const std::string e1 = event("2026-12-14 22:05:30", "0000001", 4.0);
  event("2026-12-14 22:30:00", "0000002", 8.0);
  InsertEventMapFlight(f1, e1);
  RefreshRelatedEvent(f1);
  RebuildFlightList(e1);
  ReloadAirports();
  return Done();
});

// setday YYYY-MM-DD hh:mm:ss: the flight-event list's date picker gets the day and its end
// picker the time.
const AirportViewStep setDay("setday", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CChildFrame* child = frame->GetActiveChildFrame();
  auto* view = child ? dynamic_cast<CFightEventsView*>(child->GetActiveView()) : nullptr;
  wxDateTime when;
  if (!view || !when.ParseFormat(wxString::FromUTF8(rest), "%Y-%m-%d %H:%M:%S")) return Done();
  view->SetDay(when, when);
  return Done();
});

// dlgtext ID TEXT: the modal dialog's edit or combo ID gets TEXT.
const AirportViewStep dlgText("dlgtext", [](Script&, const std::string& rest) {
  std::istringstream in(rest);
  int id = 0;
  in >> id;
  std::string text;
  std::getline(in, text);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  wxDialog* dialog = ModalDialog();
  wxWindow* w = dialog ? dialog->FindWindow(id) : nullptr;
  if (auto* combo = dynamic_cast<wxComboBox*>(w)) combo->SetValue(wxString::FromUTF8(text));
  else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) edit->SetValue(wxString::FromUTF8(text));
  return Done();
});

// dlgpick ID TEXT: the user chooses the entry TEXT of the modal dialog's choice ID.
const AirportViewStep dlgPick("dlgpick", [](Script&, const std::string& rest) {
  std::size_t sp = rest.find(' ');
  if (sp == std::string::npos) return Done();
  wxDialog* dialog = ModalDialog();
  auto* choice =
      dialog ? dynamic_cast<wxChoice*>(dialog->FindWindow(std::stoi(rest.substr(0, sp)))) : nullptr;
  if (!choice) return Done();
  int n = choice->FindString(wxString::FromUTF8(rest.substr(sp + 1)), true);
  if (n == wxNOT_FOUND) return Done();
  choice->SetSelection(n);
  wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
  e.SetEventObject(choice);
  e.SetInt(n);
  choice->GetEventHandler()->ProcessEvent(e);
  return Done();
});

// dlgtime ID YYYY-MM-DD hh:mm:ss: the modal dialog's date picker ID takes the day, or its time
// picker ID the time of day.
const AirportViewStep dlgTime("dlgtime", [](Script&, const std::string& rest) {
  std::size_t sp = rest.find(' ');
  wxDateTime when;
  if (sp == std::string::npos ||
      !when.ParseFormat(wxString::FromUTF8(rest.substr(sp + 1)), "%Y-%m-%d %H:%M:%S"))
    return Done();
  wxDialog* dialog = ModalDialog();
  wxWindow* w = dialog ? dialog->FindWindow(std::stoi(rest.substr(0, sp))) : nullptr;
  if (auto* date = dynamic_cast<wxDatePickerCtrl*>(w)) date->SetValue(when);
  else if (auto* time = dynamic_cast<wxTimePickerCtrl*>(w)) time->SetValue(when);
  return Done();
});

// press TEXT: presses the active view's button labelled TEXT once the step has returned (the
// button may open a modal dialog, which the next steps then answer).
const AirportViewStep press("press", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CChildFrame* child = frame->GetActiveChildFrame();
  CView* view = child ? child->GetActiveView() : nullptr;
  if (!view) return Done();
  // The button may lie on a page inside the view (a view that scrolls).
  std::function<wxButton*(wxWindow*)> find = [&](wxWindow* parent) -> wxButton* {
    for (wxWindow* w : parent->GetChildren()) {
      auto* button = dynamic_cast<wxButton*>(w);
      if (button && button->GetLabel().utf8_string() == rest) return button;
      if (wxButton* inner = find(w)) return inner;
    }
    return nullptr;
  };
  if (wxButton* button = find(view)) PressWhenItTakesInput(button);
  return Done();
});

// dlgclick ID: presses button ID of the modal dialog once the step has returned (the button
// may open a dialog of its own, which the next steps then answer).
const AirportViewStep dlgClick("dlgclick", [](Script&, const std::string& rest) {
  wxDialog* dialog = ModalDialog();
  auto* button = dialog ? dynamic_cast<wxButton*>(dialog->FindWindow(std::stoi(rest))) : nullptr;
  if (!button) return Done();
  PressWhenItTakesInput(button);
  return Done();
});

// dlgvalue ID LABEL: LABEL=the text of the modal dialog's control ID (line ends escaped).
const AirportViewStep dlgValue("dlgvalue", [](Script&, const std::string& rest) {
  std::istringstream in(rest);
  int id = 0;
  std::string label;
  in >> id >> label;
  wxDialog* dialog = ModalDialog();
  wxWindow* w = dialog ? dialog->FindWindow(id) : nullptr;
  std::string text;
  if (auto* combo = dynamic_cast<wxComboBox*>(w)) text = combo->GetValue().utf8_string();
  else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) text = edit->GetValue().utf8_string();
  else if (auto* choice = dynamic_cast<wxChoice*>(w)) text = choice->GetStringSelection().utf8_string();
  else if (w) text = w->GetLabel().utf8_string();
  Append(label + "=" + Escape(text) + "\n");
  return Done();
});

// ackey ID KEY: a key-down of KEY (down, up, pagedown, pageup, home, end) in the modal
// dialog's auto-complete edit ID; acenter ID: a key-down of Enter that the edit had the focus
// for, as the dialog receives it first.
const AirportViewStep acKey("ackey", [](Script&, const std::string& rest) {
  std::istringstream in(rest);
  int id = 0;
  std::string name;
  in >> id >> name;
  wxDialog* dialog = ModalDialog();
  auto* edit = dialog ? dynamic_cast<ACEdit*>(dialog->FindWindow(id)) : nullptr;
  if (!edit) return Done();
  const std::map<std::string, int> keys = {{"down", WXK_DOWN},         {"up", WXK_UP},
                                           {"pagedown", WXK_PAGEDOWN}, {"pageup", WXK_PAGEUP},
                                           {"home", WXK_HOME},         {"end", WXK_END}};
  auto key = keys.find(name);
  if (key == keys.end()) return Done();
  wxKeyEvent e(wxEVT_KEY_DOWN);
  e.m_keyCode = key->second;
  e.SetEventObject(edit);
  edit->GetEventHandler()->ProcessEvent(e);
  return Done();
});
const AirportViewStep acEnter("acenter", [](Script&, const std::string& rest) {
  wxDialog* dialog = ModalDialog();
  wxWindow* edit = dialog ? dialog->FindWindow(std::stoi(rest)) : nullptr;
  if (!edit) return Done();
  wxKeyEvent e(wxEVT_CHAR_HOOK);
  e.m_keyCode = WXK_RETURN;
  e.SetEventObject(edit);
  dialog->GetEventHandler()->ProcessEvent(e);
  return Done();
});

// acdump ID LABEL: the auto-complete edit ID of the modal dialog: LABEL.text, LABEL.shown (the
// popup), LABEL.list (the offered entries before their "(", joined by ","), LABEL.sel.
const AirportViewStep acDump("acdump", [](Script&, const std::string& rest) {
  std::istringstream in(rest);
  int id = 0;
  std::string label;
  in >> id >> label;
  wxDialog* dialog = ModalDialog();
  auto* edit = dialog ? dynamic_cast<ACEdit*>(dialog->FindWindow(id)) : nullptr;
  std::ostringstream s;
  if (edit && edit->GetList()) {
    const ACListModel& m = edit->GetList()->Model();
    std::string list;
    for (const std::string& e : m.Shown()) list += (list.empty() ? "" : ",") + ACEntryValue(e);
    s << label << ".text=" << edit->GetValue().utf8_string() << "\n"
      << label << ".shown=" << (edit->IsListShown() ? 1 : 0) << "\n"
      << label << ".list=" << (m.IsVisible() ? list : "") << "\n"
      << label << ".sel=" << m.Selection() << "\n";
  }
  Append(s.str());
  return Done();
});

// griddump LABEL: the active view's report grid: LABEL.rows=N, LABEL.R=item|item|... (every
// column, hidden ones too), LABEL.links.R=links per item, LABEL.end=1.
const AirportViewStep gridDump("griddump", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream s;
  if (CHyperlinkGrid* grid = ActiveGrid(frame)) {
    const ReportGridModel& m = grid->Model();
    s << rest << ".rows=" << m.RowCount() << "\n";
    // The column whose header shows the sort arrow, and the arrow's direction.
    for (int c = 0; c < grid->GetNumberCols(); ++c)
      if (grid->IsSortingBy(c))
        s << rest << ".sortarrow=" << c << "|" << (grid->IsSortOrderAscending() ? "up" : "down")
          << "\n";
    for (int r = 0; r < m.RowCount(); ++r) {
      s << rest << "." << r << "=";
      std::string links;
      for (int c = 0; c < m.ColumnCount(); ++c) {
        const ReportItem& item = m.records[r].items[c];
        s << (c ? "|" : "") << item.text;
        links += (c ? "|" : "") + std::to_string(item.links.size());
      }
      s << "\n" << rest << ".links." << r << "=" << links << "\n";
    }
  }
  s << rest << ".end=1\n";
  Append(s.str());
  return Done();
});

// gridsort COL: a click on the header of column COL of the active view's grid.
const AirportViewStep gridSort("gridsort", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CHyperlinkGrid* grid = ActiveGrid(frame);
  if (!grid) return Done();
  wxGridEvent e(grid->GetId(), wxEVT_GRID_COL_SORT, grid, -1, std::stoi(rest));
  grid->GetEventHandler()->ProcessEvent(e);
  return Done();
});

// gridlink ROW COL LINK: a left click in the middle of that link of the active view's grid.
const AirportViewStep gridLink("gridlink", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CHyperlinkGrid* grid = ActiveGrid(frame);
  if (!grid) return Done();
  std::istringstream in(rest);
  int row = 0, col = 0, link = 0;
  in >> row >> col >> link;
  grid->MakeCellVisible(row, col);
  wxRect r = grid->GetLinkRect(row, col, link);
  if (r.IsEmpty()) return Done();
  wxPoint at = grid->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  wxMouseEvent down(wxEVT_LEFT_DOWN);
  down.SetPosition(at);
  down.SetEventObject(grid->GetGridWindow());
  down.m_leftDown = true;
  grid->GetGridWindow()->GetEventHandler()->ProcessEvent(down);
  wxMouseEvent up(wxEVT_LEFT_UP);
  up.SetPosition(at);
  up.SetEventObject(grid->GetGridWindow());
  grid->GetGridWindow()->GetEventHandler()->ProcessEvent(up);
  return Done();
});


// gridrow ROW: a real left click (through the X server) in the middle of the first shown cell
// of row ROW of the active view's grid: the row the user works on.
const AirportViewStep gridRow(
    "gridrow",
    [](Script& script, const std::string& rest) {
      CHyperlinkGrid* grid = ActiveGrid(script.Frame());
      if (!grid) return Done();
      const int row = std::stoi(rest);
      int col = 0;
      while (col < grid->GetNumberCols() && grid->GetColSize(col) <= 0) ++col;
      if (row >= grid->GetNumberRows() || col >= grid->GetNumberCols()) {
        Append("gridrow.error=no cell " + rest + "\n");
        return Done();
      }
      grid->MakeCellVisible(row, col);
      const wxRect cell = grid->CellToRect(row, col);
      const wxPoint at = grid->GetGridWindow()->ClientToScreen(
          grid->CalcScrolledPosition(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2)));
      if (wxWindow* top = wxGetTopLevelParent(grid)) top->Raise();
      wxUIActionSimulator sim;
      sim.MouseMove(at);
      wxYield();
      sim.MouseClick();
      return Done();
    },
    StepInput::kReal);

}  // namespace
}  // namespace testhost
