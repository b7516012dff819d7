// The browser module: the one part of the program linked with the toolkit's web view.
#include <glib.h>
#include <wx/log.h>
#include <wx/webview.h>

#include <string>

#include "platform/web/WebBrowser.h"

namespace {

class WxWebBrowser : public CWebBrowser {
 public:
  explicit WxWebBrowser(wxWebView* view) : m_view(view) {}

  wxWindow* Window() const override { return m_view; }
  std::string CurrentUrl() const override { return m_view->GetCurrentURL().utf8_string(); }
  void LoadUrl(const std::string& url) override { m_view->LoadURL(wxString::FromUTF8(url)); }

  bool RunScript(const std::string& expression, std::string& out) override {
    wxString result;
    // A failed call is the caller's to report, never a box of the toolkit's.
    wxLogNull quiet;
    const bool ok = m_view->RunScript(wxString::FromUTF8(expression), &result);
    out = result.utf8_string();
    return ok;
  }

  void OnNavigating(std::function<bool(const std::string&)> allow) override {
    m_view->Bind(wxEVT_WEBVIEW_NAVIGATING, [allow](wxWebViewEvent& e) {
      if (!allow(e.GetURL().utf8_string())) e.Veto();
    });
  }

  void OnLoaded(std::function<void()> loaded) override {
    m_view->Bind(wxEVT_WEBVIEW_LOADED, [loaded](wxWebViewEvent& e) {
      e.Skip();
      loaded();
    });
  }

  bool AddMessageHandler(
      const std::string& name,
      std::function<void(const std::string&, const std::string&)> received) override {
    m_view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [received](wxWebViewEvent& e) {
      e.Skip();  // other handlers of the browser's messages see them too
      received(e.GetMessageHandler().utf8_string(), e.GetString().utf8_string());
    });
    return m_view->AddScriptMessageHandler(wxString::FromUTF8(name));
  }

 private:
  wxWebView* m_view;  // owned by its parent window
};

}  // namespace

extern "C" __attribute__((visibility("default"))) CWebBrowser* TarvexCreateWebBrowser(
    wxWindow* parent, int id, const char* url) {
  if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) return nullptr;
  // WebKit keeps its storage in $XDG_DATA_HOME/NAME and its cache in $XDG_CACHE_HOME/NAME, NAME
  // being the program's name when its first view is made: under the executable's name that
  // would be a folder of its own beside the user's data folder. The view is made under the name
  // "tarvex/webkit", which puts WebKit's files inside the program's user folders; the program's
  // name is given back at once.
  const gchar* program = g_get_prgname();
  const std::string name = program ? program : "";
  g_set_prgname("tarvex/webkit");
  wxWebView* view = wxWebView::New(parent, id, wxString::FromUTF8(url));
  g_set_prgname(name.empty() ? nullptr : name.c_str());
  if (!view) return nullptr;
  view->EnableContextMenu(false);
  return new WxWebBrowser(view);
}
