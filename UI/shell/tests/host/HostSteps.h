#pragma once
// The test host's script steps (../README.md): one table from each step's name to the function
// that runs it. Each file of steps adds its own to the table, the views' host files among them:
//   const StepRegistration waitFile("waitfile", [](Script& script, const std::string& rest) {
//     return std::filesystem::exists(rest) ? Done() : Waiting();
//   });
#include <string>
#include <utility>

class CMainFrame;

namespace testhost {

// How a step has ended.
struct StepEnd {
  enum Kind {
    kDone,     // the script goes on with the next step
    kWaiting,  // the state the step waits for has not come: the same step again a moment later
    kOwnWay,   // the step has told the script itself how it goes on (Script::GoOnInside...)
  };
  Kind kind = kDone;
  std::string saw;  // what a waiting step saw, for the report when the wait runs out
};

inline StepEnd Done() { return {}; }
inline StepEnd Waiting(std::string saw = {}) { return {StepEnd::kWaiting, std::move(saw)}; }
inline StepEnd OwnWay() { return {StepEnd::kOwnWay, {}}; }

// What a step sees of the script that runs it.
class Script {
 public:
  virtual ~Script() = default;
  virtual CMainFrame* Frame() const = 0;
  // The next step is taken from inside what this step starts now (a modal dialog, an event
  // loop): the script moves on and its timer is set before the step starts it.
  virtual void GoOnInside() = 0;
  // This same step is asked again from inside what it starts now.
  virtual void ComeBackInside() = 0;
  // Whether the program has done all that it was asked (saw: what it is still doing).
  virtual bool Settled(std::string& saw) = 0;
};

using StepFunction = StepEnd (*)(Script& script, const std::string& rest);

// Whether a step gives real input through the X server: the script then goes on only once the
// program has settled after it.
enum class StepInput { kNone, kReal };

// A state of the program in which a step must not run yet (a view inside a call that runs the
// event loop, which the step would see half done): what holds it, empty when nothing does.
// While it holds, the step waits without running.
using StepHold = std::string (*)(Script& script);

struct Step {
  StepFunction run = nullptr;
  StepInput input = StepInput::kNone;
  StepHold hold = nullptr;

  // Runs the step, or has it wait while its hold is on.
  StepEnd Run(Script& script, const std::string& rest) const;
};

// Adds a step to the table (a name taken twice stops the host at its start).
struct StepRegistration {
  StepRegistration(const char* name, StepFunction run, StepInput input = StepInput::kNone,
                   StepHold hold = nullptr);
};

// The step of that name, or nullptr.
const Step* FindStep(const std::string& name);

}  // namespace testhost
