#pragma once
// the airport maintenance view (a window for now; its content comes with the airport-noise views).
#include "shell/View.h"

class CAirPortView : public CSlotView<&CTarvexDoc::m_pAirportView> {};
