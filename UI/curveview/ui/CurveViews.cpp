#include "curveview/ui/CurveViews.h"

#include "curveview/ui/TarvexView.h"
#include "shell/ViewRegistry.h"

void RegisterCurveViews() {
  viewregistry::AddTemplate(1, 128, [] { return new CTarvexView(); });
}
