#pragma once
// Script steps of the test host that drive the result views (see ../README.md).
#include <functional>
#include <string>

class CMainFrame;

// Runs one step; false when op is not one of these steps. out appends to the dump file.
bool RunResultViewStep(CMainFrame* frame, const std::string& op, const std::string& rest,
                       const std::function<void(const std::string&)>& out);

// What the result views are still doing on their own (the rows of the active waterfall view
// being drawn, say), for the host's settle: empty when nothing.
std::string ResultViewsUnsettled(CMainFrame* frame);
