#pragma once
// the flight detail view (a window for now; its content comes with the airport-noise views).
#include "shell/View.h"

class CFlightDetailView : public CView {};
