#pragma once
// Script steps of the test host that drive the spectrum view with octave results of their own
// and real input (see ../README.md).
#include <functional>
#include <string>

class CMainFrame;

// Runs one step; false when op is not one of these steps. out appends to the dump file.
bool RunSpectrumViewStep(CMainFrame* frame, const std::string& op, const std::string& rest,
                         const std::function<void(const std::string&)>& out);
