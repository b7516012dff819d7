#include "airportviews/FlightViewLinks.h"

#include "document/DocServices.h"
#include "document/TarvexDoc.h"

namespace {

// Calls refresh with the view in slot of every open document that is a Target.
template <class Target, class Refresh>
void EveryOpen(const CTarvexDoc* doc, ViewSlot slot, Refresh refresh) {
  if (!doc) return;
  // A copy: a refresh may open or close a document.
  const std::vector<CTarvexDoc*> docs = CTarvexDoc::OpenDocuments();
  for (CTarvexDoc* d : docs)
    if (auto* t = dynamic_cast<Target*>(GetDocViewOwner().SlotView(*d, slot))) refresh(*t);
}

}  // namespace

void DocFlightViewLinks::RefreshFlightRow(const std::string& fid) {
  EveryOpen<IFlightRowTarget>(m_doc, ViewSlot::FlightInfo,
                              [&](IFlightRowTarget& t) { t.RefreshFlightRow(fid); });
}

void DocFlightViewLinks::RefreshFlightDetail() {
  EveryOpen<IRefreshTarget>(m_doc, ViewSlot::FlightDetail,
                            [](IRefreshTarget& t) { t.RefreshContent(); });
}

void DocFlightViewLinks::RefreshSourceRow(const std::string& sid) {
  EveryOpen<ISourceRowTarget>(m_doc, ViewSlot::FightEvents,
                              [&](ISourceRowTarget& t) { t.RefreshSourceRow(sid); });
}

void DocFlightViewLinks::RefreshEventDetail() {
  EveryOpen<IRefreshTarget>(m_doc, ViewSlot::FlightEventDetail,
                            [](IRefreshTarget& t) { t.RefreshContent(); });
}
