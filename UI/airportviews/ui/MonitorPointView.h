#pragma once
// The monitoring-point view: the list of points on the left; name, location, airport,
// longitude and latitude of the current point; the map page below them; and the five
// maintenance buttons. While a point is edited, a location picked on the map fills its
// coordinates.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <vector>

#include "airportstore/StoreChanges.h"
#include "airportviews/MonitorPointPresenter.h"
#include "airportviews/ui/AirportForm.h"
#include "platform/web/WebBrowser.h"
#include "platform/web/WebPage.h"


class CMonitorPointView : public CAirportFormView<ViewSlot::MonitorPoint>,
                          public IMonitorPointForm,
                          public IMapPage {
 public:
  CMonitorPointView() : CAirportFormView("CMonitorPointView", "点位管理", {797, 370}) {}
  ~CMonitorPointView() override;

  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;

  // IMonitorPointForm
  int ListCount() const override;
  void InsertListItem(int pos, const std::string& text) override;
  void DeleteListItem(int pos) override;
  int ListSelection() const override;
  void SetListSelection(int pos) override;
  void ClearAirports() override;
  void AppendAirport(const std::string& name) override;
  std::string SelectedAirport() const override;
  void ShowFields(const MonitorPointFields& fields) override;
  MonitorPointFields ReadFields() const override;
  void EnableButtons(const formsupport::MaintenanceButtons& buttons) override;
  void EnableEdits(bool on) override;
  void FocusName() override;

  // IMapPage
  bool LoadComplete() const override;
  bool CallScript(const std::string& name, const std::vector<std::string>& args = {},
                  std::string* result = nullptr) override;
  void HandClientObject() override;
  void GetLocation(std::string& longitude, std::string& latitude) const override;
  void StartTimer() override;
  void StopTimer() override;

  // While a call on the page runs (it runs the event loop until the page answers), a close of
  // the view's frame or of the main window waits until the call has returned.
  bool DeferFrameDestroy() override;
  bool InScriptCall() const { return m_scriptCalls > 0; }

  // Runs a prepared script expression on the page as the view's own calls run: what comes
  // meanwhile waits until it has returned.
  bool RunOnPage(const std::string& expression, std::string* result = nullptr);

  CWebBrowser* GetBrowser() const { return m_browser.get(); }
  bool IsTimerRunning() const { return m_timer.IsRunning(); }

 private:
  // Marks a call on the page for its whole length; at the end of the outermost one the closes
  // that came meanwhile go on.
  class ScriptCall {
   public:
    explicit ScriptCall(CMonitorPointView& view) : m_view(view) { ++m_view.m_scriptCalls; }
    ~ScriptCall();
    ScriptCall(const ScriptCall&) = delete;
    ScriptCall& operator=(const ScriptCall&) = delete;

   private:
    CMonitorPointView& m_view;
  };
  void OnMainWindowClose(wxCloseEvent& event);
  // Runs a handler of the user's or of the page's now or, while a call on the page runs, once
  // the call has returned: calls on the page never nest (a call made in the event loop of
  // another gets a wrong result from the browser).
  void WhenNoCall(std::function<void()> handler);
  void RunHandlersAfterCall();

  int m_scriptCalls = 0;
  bool m_destroyFrame = false;  // the frame was to go during a call
  bool m_closeMain = false;     // the main window was to close during a call
  wxWindow* m_mainWindow = nullptr;
  std::vector<std::function<void()>> m_afterCall;  // handlers put off until the call returns
  std::unique_ptr<MonitorPointPresenter> m_presenter;
  store::StoreChangeSubscription m_storeChanges;
  wxListBox* m_list = nullptr;
  std::unique_ptr<CWebBrowser> m_browser;  // null without a browser
  CWebPage m_page;
  WebPageClientCall m_client;
  std::string m_pageUrl;
  bool m_loaded = false;  // the browser reported the page loaded
  wxTextCtrl* m_name = nullptr;
  wxTextCtrl* m_location = nullptr;
  wxTextCtrl* m_longitude = nullptr;
  wxTextCtrl* m_latitude = nullptr;
  wxTextCtrl* m_mainRoute = nullptr;
  wxTextCtrl* m_subRoute = nullptr;
  wxComboBox* m_airport = nullptr;
  MaintenanceButtonRow m_buttons;
  wxTimer m_timer;
};
