// The bus-error guard of copies from and to mapped windows.
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstring>

#include "foundation/GuardedCopy.h"

namespace {

// Bus errors in copies from and to mapped windows. A page of a mapping that its file no longer
// backs (the file was shortened by another program, or the file system had no room for the
// page) raises SIGBUS when it is touched. Inside a guarded copy the signal ends the copy, which
// reports failure; anywhere else it goes to the disposition that was installed before.
thread_local sigjmp_buf* volatile t_busGuard = nullptr;
struct sigaction g_previousBusAction;

void OnBusError(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = t_busGuard) {
    t_busGuard = nullptr;
    siglongjmp(*guard, 1);
  }
  const struct sigaction& previous = g_previousBusAction;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
      previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigemptyset(&standard.sa_mask);
  ::sigaction(SIGBUS, &standard, nullptr);
  ::raise(SIGBUS);
}

void InstallBusGuard() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // SA_NODEFER: leaving the handler by siglongjmp must not leave SIGBUS blocked.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &g_previousBusAction) == 0;
  }();
  (void)installed;
}

}  // namespace

namespace virtual_memory {

bool GuardedCopy(void* dest, const void* src, std::size_t n) {
  InstallBusGuard();
  sigjmp_buf env;
  if (sigsetjmp(env, 0) != 0) return false;
  t_busGuard = &env;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dest, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_busGuard = nullptr;
  return true;
}

}  // namespace virtual_memory
