#pragma once
// the flight list view (a window for now; its content comes with the airport-noise views).
#include "shell/View.h"

class CFlightInfoView : public CSlotView<&CTarvexDoc::m_pFlightInfoView> {};
