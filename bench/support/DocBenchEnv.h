// The environment of a benchmark that runs the measurement document: the zone the tests use,
// a scratch folder as the configuration and state folders, and message boxes answered OK.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "document/TarvexDoc.h"

namespace benchsupport {

class QuietBox : public IMessageBoxService {
 public:
  int MessageBox(const std::string&, int) override { return mb::IDOK; }
};

struct DocEnv {
  DocEnv() {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    setenv("XDG_CONFIG_HOME", scratch.path().c_str(), 1);
    setenv("XDG_STATE_HOME", scratch.path().c_str(), 1);
    SetMessageBoxService(&box);
  }
  ~DocEnv() { SetMessageBoxService(nullptr); }

  TempFolder scratch;
  const std::filesystem::path& folder = scratch.path();
  QuietBox box;
};

// Made on first use, torn down at exit.
inline DocEnv& Env() {
  static DocEnv env;
  return env;
}

}  // namespace benchsupport
