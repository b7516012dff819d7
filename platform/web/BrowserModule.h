#pragma once
// What the program and its browser module share: the browser's interface, which the module
// implements, and the one function the module exports, by which the program makes a browser
// (platform/web/WebBrowser.h). The module links nothing of the program: this header is all it
// knows of it.
#include <functional>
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

// The name of the function the browser module exports, and its type.
extern "C" {
typedef CWebBrowser* (*TarvexCreateWebBrowserFn)(wxWindow* parent, int id, const char* url);
}
inline constexpr const char* kCreateWebBrowserSymbol = "TarvexCreateWebBrowser";
inline constexpr const char* kWebBrowserModule = "libtarvex_web_browser.so";
