#pragma once
// The monitoring-point view (its form comes with the airport forms).
#include "airportviews/ui/AirportForm.h"

class CMonitorPointView : public CAirportFormView<&CTarvexDoc::m_pMonitorPointView> {
 public:
  CMonitorPointView() : CAirportFormView("CMonitorPointView", "点位管理", {797, 370}) {}
};
