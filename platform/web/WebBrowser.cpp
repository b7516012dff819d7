#include "platform/web/WebBrowser.h"

#include <dlfcn.h>

#include <cstdio>

std::unique_ptr<CWebBrowser> CreateWebBrowser(wxWindow* parent, int id, const std::string& url) {
  // Loaded once and kept for the rest of the process. It is found as the program's own shared
  // libraries are (the executable's run path).
  static const TarvexCreateWebBrowserFn create = [] {
    void* module = ::dlopen(kWebBrowserModule, RTLD_LAZY | RTLD_LOCAL);
    if (!module) {
      std::fprintf(stderr, "web browser: %s\n", ::dlerror());
      return TarvexCreateWebBrowserFn(nullptr);
    }
    return reinterpret_cast<TarvexCreateWebBrowserFn>(::dlsym(module, kCreateWebBrowserSymbol));
  }();
  if (!create) return nullptr;
  return std::unique_ptr<CWebBrowser>(create(parent, id, url.c_str()));
}
