#pragma once
// the DB31/470 evaluation view (a window for now; its content comes with the result views).
#include "shell/View.h"

class CDB31470View : public CSlotView<&CTarvexDoc::m_pDb31470View> {};
