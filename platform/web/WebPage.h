#pragma once
// The bridge between the program and a local page shown in a browser (CWebBrowser): script
// calls into the page (CWebPage) and the client object through which the page calls back
// (WebPageClientCall). Everything runs on the UI thread.
#include <string>
#include <vector>

class CWebBrowser;
class wxEvtHandler;

class CWebPage {
 public:
  virtual ~CWebPage() = default;

  // The page's browser; false (with the last error) for none.
  bool SetDocument(CWebBrowser* view);
  // Calls script function name of the page loaded now with text arguments (each passed as a
  // JSON string). result, when given, receives the function's result as text. False with the
  // last error when there is no page, the name is no script name, the page does not know the
  // function or the call throws.
  bool CallScript(const std::string& name, const std::vector<std::string>& args = {},
                  std::string* result = nullptr);
  // Runs a prepared script expression on the page loaded now.
  bool RunExpression(const std::string& expression, std::string* result = nullptr);

  void SetLastError(const std::string& text) { m_lastError = "JSCall Error:\n" + text; }
  const std::string& GetLastError() const { return m_lastError; }
  CWebBrowser* View() const { return m_view; }

 private:
  CWebBrowser* m_view = nullptr;
  std::string m_lastError;
};

// The object a page calls back through. The page receives it with SaveCppObject and calls
// SetMoinitorPointLoc(longitude, latitude) or AddMoinitorPoint(longitude, latitude); the
// object keeps the two texts and posts its owner's message (wParam 0 for a picked location, 1
// for a point to add; the owner reads the coordinates with GetLocation).
class WebPageClientCall {
 public:
  static constexpr const char* kHandlerName = "tarvexClient";

  // Attaches to the browser: registers the message handler that the client object's methods
  // send to. expectedUrl is the one page whose callbacks count.
  bool Attach(CWebBrowser* view, const std::string& expectedUrl);
  void SetOwner(wxEvtHandler* owner, unsigned message) {
    m_owner = owner;
    m_message = message;
  }
  void GetLocation(std::string& first, std::string& second) const {
    first = m_first;
    second = m_second;
  }
  // The script expression of the client object, to pass to the page.
  static std::string ObjectScript();

  // Handles one callback text of the page: SetMoinitorPointLoc and AddMoinitorPoint with at
  // least two arguments store them and post the message; anything else does nothing. True
  // when the message was posted.
  bool Invoke(const std::string& message);

 private:
  void OnScriptMessage(const std::string& handler, const std::string& text);

  CWebBrowser* m_view = nullptr;
  std::string m_expectedUrl;
  wxEvtHandler* m_owner = nullptr;
  unsigned m_message = 0;
  std::string m_first;
  std::string m_second;
};
