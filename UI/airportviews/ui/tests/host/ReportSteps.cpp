// Test host steps of the daily report view (../README.md).
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>

#include <sstream>

#include "AirportSteps.h"
#include "airportviews/ui/CardView.h"
#include "airportviews/ui/ReportView.h"
#include "foundation/DateTime.h"
#include "platform/report/ui/ReportViewerCtrl.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/tests/host/HostState.h"

namespace testhost {
namespace {

CReportView* ActiveReportView(CMainFrame* frame) {
  CChildFrame* child = frame->GetActiveChildFrame();
  return child ? dynamic_cast<CReportView*>(child->GetActiveView()) : nullptr;
}

// reportdate YYYY-MM-DD: the date picker shows that day.
const AirportViewStep reportdate("reportdate", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CReportView* view = ActiveReportView(frame);
  if (!view) return Done();
  DateTime day(rest + " 12:00:00", "-", " ", ":");
  view->GetDatePicker()->SetValue(wxDateTime(static_cast<time_t>(day.GetTime())));
  return Done();
});

// postclick ID: presses button ID of the report view from the event loop, so the script goes
// on while the button's handler runs a dialog.
const AirportViewStep postclick("postclick", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CReportView* view = ActiveReportView(frame);
  if (!view) return Done();
  wxButton* button = view->GetButton(std::stoi(rest));
  if (!button) return Done();
  button->CallAfter([button] {
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
  });
  return Done();
});

// reportpick N: the user clicks card N of the saved-report list.
const AirportViewStep reportpick("reportpick", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CReportView* view = ActiveReportView(frame);
  if (!view) return Done();
  CardView* list = view->GetReportList();
  list->SetSelection(std::stoi(rest));
  wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
  e.SetEventObject(list);
  e.SetInt(list->GetSelection());
  list->GetEventHandler()->ProcessEvent(e);
  return Done();
});

// reportpdf PATH: the viewer saves the report it shows as a PDF file.
const AirportViewStep reportpdf("reportpdf", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CReportView* view = ActiveReportView(frame);
  if (!view) return Done();
  std::string error;
  if (!view->GetViewer()->SavePdf(rest, error)) Append("reportpdf.error=" + error + "\n");
  return Done();
});

// reportprint PATH: the viewer's print button, printing into the PDF file PATH instead of the
// print dialog (the same print operation).
const AirportViewStep reportprint("reportprint", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  CReportView* view = ActiveReportView(frame);
  if (!view) return Done();
  view->GetViewer()->SetPrintExportFile(rest);
  view->GetViewer()->OnPrint();
  return Done();
});

// reportdump LABEL: the report view's combos, card list (LABEL.card.N=TEXT, LABEL.sel), the
// enabled state of its buttons (LABEL.button.ID), the viewer's pages and the parameters and
// records of the report it shows (LABEL.param.NAME, LABEL.record.N=fields joined by "|").
const AirportViewStep reportdump("reportdump", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream s;
  CReportView* view = ActiveReportView(frame);
  s << rest << ".view=" << (view ? 1 : 0) << "\n";
  if (view) {
    s << rest << ".airport=" << view->GetAirportCombo()->GetValue().utf8_string() << "\n";
    s << rest << ".point=" << view->GetMonitorPointCombo()->GetValue().utf8_string() << "\n";
    CardView* list = view->GetReportList();
    s << rest << ".cards=" << list->GetItemCount() << "\n";
    for (int i = 0; i < list->GetItemCount(); ++i)
      s << rest << ".card." << i << "=" << list->GetItemText(i) << "\n";
    s << rest << ".sel=" << list->GetNextSelected() << "\n";
    for (int id : {CReportView::kIdCreate, CReportView::kIdDelete, CReportView::kIdSave,
                   CReportView::kIdExport})
      s << rest << ".button." << id << "=" << (view->GetButton(id)->IsEnabled() ? 1 : 0) << "\n";
    const auto& viewer = view->GetViewer()->GetViewer();
    s << rest << ".pages=" << view->GetViewer()->Pages().pages.size() << "\n";
    if (const tarvex::report::Report* report = viewer ? viewer->ShownReport() : nullptr) {
      for (const auto& [name, value] : report->ParameterValues())
        s << rest << ".param." << name << "=" << value << "\n";
      int n = 0;
      for (const auto& record : report->Records()) {
        s << rest << ".record." << n++ << "=";
        for (std::size_t i = 0; i < record.size(); ++i) s << (i ? "|" : "") << record[i];
        s << "\n";
      }
    }
  }
  s << rest << ".end=1\n";
  Append(s.str());
  return Done();
});

}  // namespace
}  // namespace testhost
