#include <cstring>
#include <vector>

#include "app/ProgramViews.h"
#include "shell/StartCheck.h"
#include "shell/TarvexApp.h"

wxIMPLEMENT_APP_NO_MAIN(CTarvexApp);

int main(int argc, char** argv) {
  wxDISABLE_DEBUG_SUPPORT();  // as the toolkit's own main does: no assert boxes in a release build
  // `--check-start FILE` is taken off the command line: the rest starts as a user's start.
  std::vector<char*> args(argv, argv + argc);
  if (argc > 2 && std::strcmp(argv[1], startcheck::kOption) == 0) {
    startcheck::Request(argv[2]);
    args.erase(args.begin() + 1);
  }
  // Every view library adds its views to the shell's registry before the application starts.
  RegisterProgramViews();
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return wxEntry(count, args.data());
}
