// The browser module: the one part of the program linked with the toolkit's web view.
#include <glib-object.h>
#include <glib.h>
#include <wx/log.h>
#include <wx/webview.h>
#include <wx/weakref.h>

#include <string>

#include "platform/web/BrowserModule.h"

namespace {

class WxWebBrowser : public CWebBrowser {
 public:
  explicit WxWebBrowser(wxWebView* view) : m_view(view) {}

  // What this object tied to the browser goes with it: the handlers of the owner's (they may
  // refer to an owner that is going too), and the toolkit's own handler of the page's messages,
  // which the toolkit leaves on the browser's content manager with a pointer to the window (a
  // message that comes after the window has gone would be given to it).
  ~WxWebBrowser() override {
    wxWebView* view = m_view.get();
    if (!view) return;
    view->Unbind(wxEVT_WEBVIEW_NAVIGATING, &WxWebBrowser::OnNavigatingEvent, this);
    view->Unbind(wxEVT_WEBVIEW_LOADED, &WxWebBrowser::OnLoadedEvent, this);
    view->Unbind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &WxWebBrowser::OnMessageEvent, this);
    if (m_handlerAdded) {
      if (auto* web = static_cast<GObject*>(view->GetNativeBackend())) {
        GObject* contents = nullptr;
        g_object_get(web, "user-content-manager", &contents, nullptr);
        if (contents) {
          g_signal_handlers_disconnect_by_data(contents, view);
          g_object_unref(contents);
        }
      }
    }
  }

  wxWindow* Window() const override { return m_view.get(); }
  std::string CurrentUrl() const override {
    return m_view ? m_view->GetCurrentURL().utf8_string() : std::string();
  }
  void LoadUrl(const std::string& url) override {
    if (m_view) m_view->LoadURL(wxString::FromUTF8(url));
  }

  bool RunScript(const std::string& expression, std::string& out) override {
    if (!m_view) {
      out = "no browser";
      return false;
    }
    if (m_calls > 0) {
      out = kCallRunning;
      return false;
    }
    Call call(*this);
    wxString result;
    // A failed call is the caller's to report, never a box of the toolkit's.
    wxLogNull quiet;
    const bool ok = m_view->RunScript(wxString::FromUTF8(expression), &result);
    out = result.utf8_string();
    return ok;
  }

  void OnNavigating(std::function<bool(const std::string&)> allow) override {
    if (!m_allow && m_view) m_view->Bind(wxEVT_WEBVIEW_NAVIGATING, &WxWebBrowser::OnNavigatingEvent, this);
    m_allow = std::move(allow);
  }

  void OnLoaded(std::function<void()> loaded) override {
    if (!m_loaded && m_view) m_view->Bind(wxEVT_WEBVIEW_LOADED, &WxWebBrowser::OnLoadedEvent, this);
    m_loaded = std::move(loaded);
  }

  bool AddMessageHandler(
      const std::string& name,
      std::function<void(const std::string&, const std::string&)> received) override {
    // Registering runs a script on the page, and with it the event loop: a call as any other.
    if (!m_view || m_calls > 0) return false;
    Call call(*this);
    if (!m_view->AddScriptMessageHandler(wxString::FromUTF8(name))) return false;
    m_handlerAdded = true;
    if (!m_received) m_view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &WxWebBrowser::OnMessageEvent, this);
    m_received = std::move(received);
    return true;
  }

 private:
  static constexpr const char* kCallRunning = "another script call is running on this page";

  // A call on the page for its whole length. The toolkit runs the event loop until its call
  // has returned, and keeps one result for it: a second call made in that loop would end on
  // the first one's answer and leave its own to come back later, when the window it was made
  // on may have gone. So calls never nest: one asked for meanwhile is refused.
  class Call {
   public:
    explicit Call(WxWebBrowser& browser) : m_browser(browser) { ++m_browser.m_calls; }
    ~Call() { --m_browser.m_calls; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    WxWebBrowser& m_browser;
  };

  void OnNavigatingEvent(wxWebViewEvent& e) {
    if (m_allow && !m_allow(e.GetURL().utf8_string())) e.Veto();
  }
  void OnLoadedEvent(wxWebViewEvent& e) {
    e.Skip();
    if (m_loaded) m_loaded();
  }
  void OnMessageEvent(wxWebViewEvent& e) {
    e.Skip();  // other handlers of the browser's messages see them too
    if (m_received) m_received(e.GetMessageHandler().utf8_string(), e.GetString().utf8_string());
  }

  wxWeakRef<wxWebView> m_view;  // owned by its parent window
  int m_calls = 0;
  bool m_handlerAdded = false;
  std::function<bool(const std::string&)> m_allow;
  std::function<void()> m_loaded;
  std::function<void(const std::string&, const std::string&)> m_received;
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
