#pragma once
// The browser that shows a local page. It is made by a module of its own (the browser's
// libraries are many, and most starts of the program show no page): the module, a shared
// library beside the program's others, is loaded the first time a browser is asked for, so
// the program's start does not load or bind them.
#include <memory>
#include <string>

#include "platform/web/BrowserModule.h"

// A browser in parent showing url, or null when the browser module or the system's browser
// cannot be had (the caller shows no page then).
std::unique_ptr<CWebBrowser> CreateWebBrowser(wxWindow* parent, int id, const std::string& url);

