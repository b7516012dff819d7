#include "platform/web/WebPage.h"

#include "platform/gui/AppMessage.h"
#include "platform/web/PageScript.h"
#include "platform/web/WebBrowser.h"

bool CWebPage::SetDocument(CWebBrowser* view) {
  if (!view) {
    SetLastError("NULL pointer");
    return false;
  }
  m_view = view;
  return true;
}

bool CWebPage::RunExpression(const std::string& expression, std::string* result) {
  if (!m_view) {
    SetLastError("Cannot GetScript");
    return false;
  }
  std::string out;
  // The call goes to whatever page the browser holds now; a failed one is this bridge's to
  // report (the last error).
  if (!m_view->RunScript(expression, out)) {
    SetLastError(out.empty() ? "script call failed" : out);
    return false;
  }
  if (result) *result = out;
  return true;
}

bool CWebPage::CallScript(const std::string& name, const std::vector<std::string>& args,
                          std::string* result) {
  std::string call = tarvex::web::BuildScriptCall(name, args);
  if (call.empty()) {
    SetLastError("Unknown name: " + name);
    return false;
  }
  // A function the page does not define fails here rather than as a script error.
  std::string guarded = "(typeof " + name + " === 'function') ? " + call +
                        " : (function(){ throw new Error('Unknown name: " + name + "'); })()";
  return RunExpression(guarded, result);
}

bool WebPageClientCall::Attach(CWebBrowser* view, const std::string& expectedUrl) {
  if (m_view && m_view == view) return true;  // attached already
  m_view = nullptr;
  m_expectedUrl = expectedUrl;
  if (!view) return false;
  // Attached only once the handler is registered: a registration that failed is tried again at
  // the next attach.
  if (!view->AddMessageHandler(kHandlerName, [this](const std::string& handler, const std::string& text) {
        OnScriptMessage(handler, text);
      }))
    return false;
  m_view = view;
  return true;
}

std::string WebPageClientCall::ObjectScript() {
  return tarvex::web::ClientObjectScript(kHandlerName,
                                         {"CppCall", "SetMoinitorPointLoc", "AddMoinitorPoint"});
}

void WebPageClientCall::OnScriptMessage(const std::string& handler, const std::string& text) {
  // The toolkit may leave the handler's name out; this object registers the only handler.
  if (!handler.empty() && handler != kHandlerName) return;
  // Only the program's own page may call back: a page that the browser was led to otherwise
  // is not heard.
  if (!m_view || m_view->CurrentUrl() != m_expectedUrl) return;
  Invoke(text);
}

bool WebPageClientCall::Invoke(const std::string& message) {
  auto cb = tarvex::web::ParsePageCallback(message);
  if (!cb || cb->args.size() < 2) return false;
  int wParam;
  if (cb->method == "SetMoinitorPointLoc") wParam = 0;
  else if (cb->method == "AddMoinitorPoint") wParam = 1;
  else return false;
  m_first = cb->args[0];
  m_second = cb->args[1];
  if (m_owner) PostAppMessage(m_owner, m_message, wParam, 0);
  return true;
}
