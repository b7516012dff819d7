#pragma once
// the flight-event detail view (a window for now; its content comes with the airport-noise views).
#include "shell/View.h"

class CFlightEventDetailView : public CView {};
