/*
 * Writes debug text to stderr under one lock and flushes it at once, so that texts from several
 * threads do not mix; the printf form builds its whole text first.
 */
#include "platform/os/Debug.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace tarvex::os {
namespace {
std::mutex g_mutex;
}

void OutputDebugString(std::string_view text) {
  std::lock_guard lock(g_mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void DebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // Measures first, on a copy, since a va_list can be used only once.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(n));
    OutputDebugString(text);
  }
  va_end(args);
}

}  // namespace tarvex::os
