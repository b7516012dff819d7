#pragma once
// the daily report view (a window for now; its content comes with the airport-noise views).
#include "shell/View.h"

class CReportView : public CSlotView<&CTarvexDoc::m_pReportView> {};
