#pragma once
// The airport maintenance view (its form comes with the airport forms).
#include "airportviews/ui/AirportForm.h"

class CAirPortView : public CAirportFormView<&CTarvexDoc::m_pAirportView> {
 public:
  CAirPortView() : CAirportFormView("CAirPortView", "机场维护", {797, 373}) {}
};
