#pragma once
// Script steps of the test host that drive the airport-noise views (../README.md): rows of the
// host's table (shell/tests/host/HostSteps.h), each family of views in a host file of its own:
//   const AirportViewStep mystep("mystep", [](Script& script, const std::string& rest) {
//     ...
//     return Done();  // or Waiting() for a step that waits for a state
//   });
#include <string>

#include "shell/tests/host/HostSteps.h"

namespace testhost {

// What holds the steps of these views: a view inside a call that runs the event loop (the
// monitoring-point view's calls on its page), empty when none is. A step that comes then is
// put off until the call has returned, so that it never sees the call half done.
std::string AirportViewInCall(Script& script);

// A row of the host's table for a step of these views, held by AirportViewInCall.
struct AirportViewStep : StepRegistration {
  AirportViewStep(const char* name, StepFunction run, StepInput input = StepInput::kNone);
};

}  // namespace testhost
