#pragma once
// the equivalent-level statistics view (a window for now; its content comes with the result views).
#include "shell/View.h"

class CLeqView : public CSlotView<&CTarvexDoc::m_pLeqView> {};
