#include "airportviews/ui/AirportViews.h"

#include "airportviews/ui/AirPortView.h"
#include "airportviews/ui/FightEventsView.h"
#include "airportviews/ui/FlightDetailView.h"
#include "airportviews/ui/FlightEventDetailView.h"
#include "airportviews/ui/FlightInfoView.h"
#include "airportviews/ui/MonitorPointView.h"
#include "airportviews/ui/ReportView.h"
#include "shell/ViewRegistry.h"

void RegisterAirportViews() {
  viewregistry::AddTemplate(12, 129, [] { return new CAirPortView(); });
  viewregistry::AddTemplate(13, 129, [] { return new CMonitorPointView(); });
  viewregistry::AddTemplate(14, 129, [] { return new CFightEventsView(); });
  viewregistry::AddTemplate(15, 129, [] { return new CFlightEventDetailView(); });
  viewregistry::AddTemplate(16, 129, [] { return new CFlightInfoView(); });
  viewregistry::AddTemplate(17, 129, [] { return new CFlightDetailView(); });
  viewregistry::AddTemplate(18, 129, [] { return new CReportView(); });
}
