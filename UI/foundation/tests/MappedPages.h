#pragma once
// What the kernel tells of the mapping that holds an address (/proc/self/smaps): its resident
// pages, those of them that another mapping maps too, and those that are the mapping's own
// copies (copy-on-write of a private file mapping, or anonymous memory). In kB.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace mappedpages {

struct Pages {
  std::int64_t rss = 0;
  std::int64_t shared = 0;     // Shared_Clean + Shared_Dirty
  std::int64_t anonymous = 0;
  bool found = false;
};

inline Pages PagesOf(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream in("/proc/self/smaps");
  Pages pages;
  bool inside = false;
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      if (inside) break;
      inside = from <= at && at < to;
      pages.found = pages.found || inside;
      continue;
    }
    if (!inside) continue;
    std::int64_t kb = 0;
    auto field = [&](const char* name) {
      const std::string prefix = std::string(name) + ":";
      if (line.rfind(prefix, 0) != 0) return false;
      kb = std::stoll(line.substr(prefix.size()));
      return true;
    };
    if (field("Rss")) pages.rss = kb;
    else if (field("Shared_Clean") || field("Shared_Dirty")) pages.shared += kb;
    else if (field("Anonymous")) pages.anonymous = kb;
  }
  return pages;
}

}  // namespace mappedpages
