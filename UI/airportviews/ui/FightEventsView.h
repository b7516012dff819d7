#pragma once
// the flight-event list view (a window for now; its content comes with the airport-noise views).
#include "shell/View.h"

class CFightEventsView : public CSlotView<&CTarvexDoc::m_pFightEventsView> {};
