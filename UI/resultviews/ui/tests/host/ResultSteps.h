#pragma once
// Script steps of the test host that drive the result views (see ../README.md): rows of the
// host's table (shell/tests/host/HostSteps.h), in ResultSteps.cpp and SpectrumSteps.cpp.
#include <string>

class CMainFrame;

namespace testhost {

// What the result views are still doing on their own (the rows of the active waterfall view
// being drawn, say), for the host's settle: empty when nothing.
std::string ResultViewsUnsettled(CMainFrame* frame);

}  // namespace testhost
