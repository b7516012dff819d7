#pragma once
// A view that fills the view-properties grid itself and takes its edits back. The main frame
// asks a view for this interface before its built-in contents (the curve view's and the
// document's), so a view joins the grid by implementing it, for example with the spectrum
// content of SpectrumGrid.h:
//
//   void BuildGridContent(GridContent& c) override { BuildSpectrumContent(Values(), c); }
//   GridEditResult ApplyGridEdit(const GridEdit& e) override {
//     SpectrumGridValues v = Values();
//     GridEditResult r = ApplySpectrumEdit(v, e);
//     TakeValues(v);  // then redraw as r.redraw says
//     return r;
//   }
#include "gridcontent/GridContent.h"

class IGridSource {
 public:
  virtual ~IGridSource() = default;
  virtual void BuildGridContent(GridContent& content) = 0;
  // Applies an edit made while this view's content was shown; the view redraws itself. The
  // frame rebuilds the grid when the result asks for it.
  virtual GridEditResult ApplyGridEdit(const GridEdit& edit) = 0;
};
