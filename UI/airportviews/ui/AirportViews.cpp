// The airport views' openers: the menu commands that open the single views of the program and
// the flight import, and the flight-event detail that the save-events dialog opens.
#include "airportviews/ui/AirportViews.h"

#include "airportviews/ChooseMonitorPointPresenter.h"
#include "airportviews/ui/AirPortView.h"
#include "airportviews/ui/FightEventsView.h"
#include "airportviews/ui/FlightDetailView.h"
#include "airportviews/ui/FlightEventDetailView.h"
#include "airportviews/ui/FlightInfoView.h"
#include "airportviews/ui/FlightOpeners.h"
#include "airportviews/ui/ImportFlightDlg.h"
#include "airportviews/ui/MonitorPointView.h"
#include "airportviews/ui/ReportView.h"
#include "document/TarvexDoc.h"
#include "shell/ChildFrame.h"
#include "shell/DocViewOwner.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "shell/ViewRegistry.h"

namespace {

// At most one such view in the whole program: any document's view is activated, else a new
// one of template templateNumber goes into the slot of the active document.
template <class TView>
viewregistry::CommandOpener SingleView(int templateNumber, ViewSlot slot) {
  return [templateNumber, slot](CMainFrame& f) {
    CChildFrame* active = f.GetActiveChildFrame();
    if (!active) return;
    CTarvexDoc* doc = active->GetDocument();
    if (!doc) return;
    for (CTarvexDoc* other : wxGetApp().GetDocuments()) {
      if (auto* view = dynamic_cast<CView*>(f.ViewOwner().SlotView(*other, slot))) {
        f.ActivateChild(view->GetParentFrame());
        return;
      }
    }
    CChildFrame* frame = f.CreateViewFrame(templateNumber, doc);
    if (!frame) return;
    if (auto* view = dynamic_cast<TView*>(frame->GetActiveView())) f.ViewOwner().SlotViewOpened(*doc, slot, view);
  };
}

}  // namespace

void RegisterAirportViews() {
  viewregistry::AddTemplate(kAirportTemplate, 129, [] { return new CAirPortView(); });
  viewregistry::AddTemplate(kMonitorPointTemplate, 129, [] { return new CMonitorPointView(); });
  viewregistry::AddTemplate(kFlightEventsTemplate, 129, [] { return new CFightEventsView(); });
  viewregistry::AddTemplate(kFlightEventDetailTemplate, 129, [] { return new CFlightEventDetailView(); });
  viewregistry::AddTemplate(kFlightInfoTemplate, 129, [] { return new CFlightInfoView(); });
  viewregistry::AddTemplate(kFlightDetailTemplate, 129, [] { return new CFlightDetailView(); });
  viewregistry::AddTemplate(kReportTemplate, 129, [] { return new CReportView(); });

  viewregistry::AddCommandOpener(ID_AIRPORT, "OnAirPort",
                                 SingleView<CAirPortView>(kAirportTemplate, ViewSlot::Airport));
  viewregistry::AddCommandOpener(
      ID_MONITOR_POINT, "OnMonitorPoint",
      SingleView<CMonitorPointView>(kMonitorPointTemplate, ViewSlot::MonitorPoint));
  viewregistry::AddCommandOpener(ID_FLIGHT_INFO, "OnFlightInfo",
                                 SingleView<CFlightInfoView>(kFlightInfoTemplate, ViewSlot::FlightInfo));
  viewregistry::AddCommandOpener(
      ID_FLIGHT_EVENTS, "OnFlightEvents",
      SingleView<CFightEventsView>(kFlightEventsTemplate, ViewSlot::FightEvents));
  viewregistry::AddCommandOpener(ID_REPORT_INFO, "OnReportInfo",
                                 SingleView<CReportView>(kReportTemplate, ViewSlot::Report));
  viewregistry::AddCommandOpener(ID_IMPORT_FLIGHT, "OnImportFlight", [](CMainFrame&) {
    CImportFlightDlg dialog(nullptr);
    dialog.DoModal();
  });

  // The save-events dialog opens the flight-event detail view of the saved source.
  SetShowFlightEventDetail([](const std::string& sid, const std::string&) { ShowFlightEventDetailFromDialog(sid); });
}
