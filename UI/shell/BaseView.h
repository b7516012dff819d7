#pragma once
// An empty view: one template carries it and no command opens it.
#include "shell/View.h"

class CBaseView : public CSlotView<ViewSlot::Base> {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
};
