#pragma once
// The browser that shows a local page. It is made by a module of its own (the browser's
// libraries are many, and most starts of the program show no page): the module, a shared
// library beside the program's others, is loaded the first time a browser is asked for, so
// the program's start does not load or bind them.
#include <functional>
#include <memory>
#include <string>

class wxWindow;

class CWebBrowser {
 public:
  // The handlers given below are not called once this object has gone (the window may stay a
  // moment longer, until its parent takes it down).
  virtual ~CWebBrowser() = default;

  // The browser's window (a wxWebView), a child of the parent it was made with.
  virtual wxWindow* Window() const = 0;
  virtual std::string CurrentUrl() const = 0;
  virtual void LoadUrl(const std::string& url) = 0;
  // Runs a script expression on the page loaded now; out gets its result, or the error. The
  // call runs the event loop until the page has answered; calls never nest: one asked for
  // while another runs is refused (false).
  virtual bool RunScript(const std::string& expression, std::string& out) = 0;
  // allow is asked before the browser goes to a page: false keeps it where it is.
  virtual void OnNavigating(std::function<bool(const std::string& url)> allow) = 0;
  // loaded is called when a page has loaded.
  virtual void OnLoaded(std::function<void()> loaded) = 0;
  // Registers the handler the page's scripts post messages to; received gets the name of the
  // handler a message was posted to (empty when the browser does not say) and its text.
  // Registering runs a script: refused, as a call, while another call runs.
  virtual bool AddMessageHandler(
      const std::string& name,
      std::function<void(const std::string& handler, const std::string& text)> received) = 0;
};

// A browser in parent showing url, or null when the browser module or the system's browser
// cannot be had (the caller shows no page then).
std::unique_ptr<CWebBrowser> CreateWebBrowser(wxWindow* parent, int id, const std::string& url);

// The name of the function the browser module exports, and its type.
extern "C" {
typedef CWebBrowser* (*TarvexCreateWebBrowserFn)(wxWindow* parent, int id, const char* url);
}
inline constexpr const char* kCreateWebBrowserSymbol = "TarvexCreateWebBrowser";
inline constexpr const char* kWebBrowserModule = "libtarvex_web_browser.so";
