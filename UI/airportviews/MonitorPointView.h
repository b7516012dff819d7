#pragma once
// the monitoring-point view (a window for now; its content comes with the airport-noise views).
#include "shell/View.h"

class CMonitorPointView : public CSlotView<&CTarvexDoc::m_pMonitorPointView> {};
