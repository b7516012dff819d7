#include "resultviews/ui/ResultViews.h"

#include "resultviews/ui/DB31470View.h"
#include "resultviews/ui/EventDetailView.h"
#include "resultviews/ui/EventsView.h"
#include "resultviews/ui/LeqView.h"
#include "resultviews/ui/ListAnalysisView.h"
#include "resultviews/ui/OctView.h"
#include "resultviews/ui/SpectrumView.h"
#include "shell/ViewRegistry.h"

void RegisterResultViews() {
  viewregistry::AddTemplate(3, 129, [] { return new CListAnalysisView(); });
  viewregistry::AddTemplate(4, 129, [] { return new SpectrumView(); });
  viewregistry::AddTemplate(6, 128, [] { return new CEventsView(); });
  viewregistry::AddTemplate(7, 129, [] { return new CEventDetailView(); });
  viewregistry::AddTemplate(8, 129, [] { return new COctView(); });
  viewregistry::AddTemplate(9, 129, [] { return new CLeqView(); });
  viewregistry::AddTemplate(10, 129, [] { return new CDB31470View(); });
}
