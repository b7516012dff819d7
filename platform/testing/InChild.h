#pragma once
// Runs a test's call in a child process: a read that would wait for ever (on a pipe with no
// writer, say) ends with the child's guard instead of hanging the test program.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tarvex::test_support {

// Whether call returned true in a child process (ended after 60 s at the latest).
inline bool ReturnsInChild(const std::function<bool()>& call) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    ::_exit(call() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tarvex::test_support
