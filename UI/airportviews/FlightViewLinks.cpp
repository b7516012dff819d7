#include "airportviews/FlightViewLinks.h"

#include "document/TarvexDoc.h"

void DocFlightViewLinks::RefreshFlightRow(const std::string& fid) {
  if (auto* t = m_doc ? dynamic_cast<IFlightRowTarget*>(m_doc->m_pFlightInfoView) : nullptr)
    t->RefreshFlightRow(fid);
}

void DocFlightViewLinks::RefreshFlightDetail() {
  if (auto* t = m_doc ? dynamic_cast<IRefreshTarget*>(m_doc->m_pFlightDetailView) : nullptr)
    t->RefreshContent();
}

void DocFlightViewLinks::RefreshSourceRow(const std::string& sid) {
  if (auto* t = m_doc ? dynamic_cast<ISourceRowTarget*>(m_doc->m_pFightEventsView) : nullptr)
    t->RefreshSourceRow(sid);
}

void DocFlightViewLinks::RefreshEventDetail() {
  if (auto* t = m_doc ? dynamic_cast<IRefreshTarget*>(m_doc->m_pFlightEventDetailView) : nullptr)
    t->RefreshContent();
}
