#pragma once
// The one copy from and to mapped files. A page of a mapping that its file no longer backs
// (another program shortened the file, or the file system had no room for the page) raises
// SIGBUS when it is touched; every copy out of (or into) a mapping goes through GuardedCopy,
// which turns that signal into a failed result instead of the end of the program.
#include <cstddef>

namespace virtual_memory {

// memcpy that returns false instead of ending the program when a mapped page has gone; dest
// then holds part of the bytes.
bool GuardedCopy(void* dest, const void* src, std::size_t n);

}  // namespace virtual_memory
