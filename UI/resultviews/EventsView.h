#pragma once
// the events list view (a window for now; its content comes with the result views).
#include "shell/View.h"

class CEventsView : public CSlotView<&CTarvexDoc::m_pEventsView> {};
