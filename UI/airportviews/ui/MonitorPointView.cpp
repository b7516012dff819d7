/*
 * Joins a maintenance form with a map page in an embedded browser and serves the presenter as both
 * its form and its map page. CreateView builds the controls and the browser, and OnInitialUpdate
 * then creates the presenter, so handlers must cope with having none before that. A script call
 * runs the event loop, so each one is wrapped in a ScriptCall that counts in m_scriptCalls. While
 * the count is above zero, button clicks, selections, map locations and store changes queue in
 * m_afterCall, and closes are noted in flags. The end of the outermost call sets all of these
 * going again.
 */
#include "airportviews/ui/MonitorPointView.h"

#include <wx/stattext.h>

#include "airportstore/DataManager.h"
#include "airportstore/SiteModel.h"
#include "platform/gui/AppMessage.h"
#include "platform/web/PageScript.h"
#include "foundation/AppMessages.h"

using formsupport::Follow;

// The main window's close event is bound to a method of this view, so it has to be unbound here;
// otherwise a later close would call into a destroyed object. m_mainWindow is null when CreateView
// did not get as far as the binding.
CMonitorPointView::~CMonitorPointView() {
  m_timer.Stop();
  if (m_mainWindow) m_mainWindow->Unbind(wxEVT_CLOSE_WINDOW, &CMonitorPointView::OnMainWindowClose, this);
}

CMonitorPointView::ScriptCall::~ScriptCall() {
  // An inner call ending takes the count from 2 to 1 and returns here; the outermost takes it from
  // 1 to 0 and goes on to release what was put off.
  if (--m_view.m_scriptCalls > 0) return;
  if (m_view.m_closeMain) {
    m_view.m_closeMain = false;
    // The main window handles its own close: it comes even when this view goes first.
    wxWindow* main = m_view.m_mainWindow;
    main->CallAfter([main] { main->Close(); });
  }
  CMonitorPointView* view = &m_view;
  // Posted rather than run here, because the code that made the script call has not finished yet.
  // It is posted before the frame's destruction below, so the queued handlers get their turn
  // first.
  if (!view->m_afterCall.empty()) view->CallAfter([view] { view->RunHandlersAfterCall(); });
  if (m_view.m_destroyFrame) {
    m_view.m_destroyFrame = false;
    // Not here: the handler that made the call goes on with this view after the call.
    view->CallAfter([view] { view->DestroyFrame(); });
  }
}

// Without a presenter the handler is dropped, so handlers passed in here may use m_presenter
// unchecked.
void CMonitorPointView::WhenNoCall(std::function<void()> handler) {
  if (!m_presenter) return;
  if (m_scriptCalls > 0) m_afterCall.push_back(std::move(handler));
  else handler();
}

// Suppose A and B are queued and A calls the page, during which C arrives: the queue is then B, C,
// and both run here once A has returned. The end of A's call also posts another run of this
// method, which finds the queue empty and does nothing.
void CMonitorPointView::RunHandlersAfterCall() {
  // In order; one that comes while a handler calls the page waits behind the others.
  while (!m_afterCall.empty() && m_scriptCalls == 0) {
    // Taken out of the queue before it runs: the handler may call the page, and WhenNoCall can
    // then append to m_afterCall and move its elements.
    std::function<void()> handler = std::move(m_afterCall.front());
    m_afterCall.erase(m_afterCall.begin());
    handler();
  }
}

// True means the destruction has been taken over and will follow after the outermost script call;
// false leaves it to the caller.
bool CMonitorPointView::DeferFrameDestroy() {
  if (m_scriptCalls == 0) return false;
  m_destroyFrame = true;
  return true;
}

void CMonitorPointView::OnMainWindowClose(wxCloseEvent& event) {
  // A close that cannot be vetoed goes through even during a script call.
  if (m_scriptCalls > 0 && event.CanVeto()) {
    event.Veto();
    m_closeMain = true;
    return;
  }
  // Passes the event on to the main window's own close handling, which would not see it otherwise.
  event.Skip();
}

bool CMonitorPointView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CAirportFormView::CreateView(frame, doc)) return false;
  m_buttons.Create(this, m_layout);
  auto edit = [&](int id, int x, int y, long style = 0) {
    auto* e = new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
    m_layout.Add(e, x, y, 203, 14);
    return e;
  };
  m_name = edit(1040, 256, 48);
  m_airport = new wxComboBox(this, 1039);
  m_layout.Add(m_airport, 256, 71, 203, 14);
  m_longitude = edit(1035, 256, 93, wxTE_READONLY);
  m_location = edit(1033, 540, 48);
  m_latitude = edit(1036, 539, 71, wxTE_READONLY);
  m_subRoute = edit(1038, 539, 91);
  m_mainRoute = edit(1034, 539, 102);
  // The two route fields are never shown to the user, yet ShowFields fills them and ReadFields
  // returns them, so a point's routes survive an edit of its other fields.
  m_subRoute->Hide();
  m_mainRoute->Hide();
  m_list = new wxListBox(this, 1031);
  m_layout.Add(m_list, 7, 7, 151, 363, {Follow::Stay, Follow::Scale});
  auto label = [&](const char* text, int x, int y, int w, int id = wxID_ANY) {
    auto* s = new wxStaticText(this, id, wxString::FromUTF8(text));
    m_layout.Add(s, x, y, w, 8);
    return s;
  };
  label("测点名称：", 202, 50, 41);
  formui::MarkMandatory(label("*", 191, 51, 8, 1041));
  label("测点位置：", 486, 51, 41);
  label("机场：", 202, 72, 41);
  label("纬度：", 485, 73, 41);
  label("经度：", 202, 96, 41);
  formui::LimitLength(m_name, MonitorPointPresenter::kNameLength);
  formui::LimitLength(m_location, MonitorPointPresenter::kLocationLength);
  m_longitude->SetMaxLength(MonitorPointPresenter::kLongitudeChars);
  m_latitude->SetMaxLength(MonitorPointPresenter::kLatitudeChars);
  m_mainRoute->SetMaxLength(MonitorPointPresenter::kRouteChars);
  m_subRoute->SetMaxLength(MonitorPointPresenter::kRouteChars);

  // The map: the page beside the executable, and nothing else, in the browser.
  m_pageUrl = tarvex::web::GetMapPageUrl();
  // May give null; the view then works without a map, and LoadComplete stays false.
  m_browser = CreateWebBrowser(this, 1037, m_pageUrl);
  if (m_browser) {
    m_layout.Add(m_browser->Window(), 176, 117, 606, 237, {Follow::Scale, Follow::Scale});
    m_browser->OnNavigating([this](const std::string& url) {
      // An address other than the map page or about:blank is answered with false and leaves
      // m_loaded as it was. An accepted one clears m_loaded, so LoadComplete is false until
      // OnLoaded comes.
      if (url != m_pageUrl && url != "about:blank") return false;
      m_loaded = false;
      return true;
    });
    m_browser->OnLoaded([this] { m_loaded = true; });
    m_client.SetOwner(this, WM_MAP_LOCATION);
    m_page.SetDocument(m_browser.get());
    // Registering the callback handler runs a script and with it the event loop: not in
    // the middle of the view's creation.
    CallAfter([this] {
      ScriptCall call(*this);
      m_client.Attach(m_browser.get(), m_pageUrl);
    });
  }

  // Binds a button id to a presenter method. The presenter is looked up at the click, since it
  // does not exist yet when the buttons are bound.
  auto on = [this](int id, void (MonitorPointPresenter::*handler)()) {
    Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) {
      WhenNoCall([this, handler] { (m_presenter.get()->*handler)(); });
    }, id);
  };
  on(1028, &MonitorPointPresenter::OnBnClickedBtnAdd);
  on(1029, &MonitorPointPresenter::OnBnClickedBtnModify);
  on(1027, &MonitorPointPresenter::OnBnClickedBtnDelete);
  on(1030, &MonitorPointPresenter::OnBnClickedBtnCancel);
  on(1025, &MonitorPointPresenter::OnBnClickedBtnSave);
  m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
    WhenNoCall([this] { m_presenter->OnSelchangeLstAirport(); });
  });
  m_airport->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
    WhenNoCall([this] { m_presenter->OnCbnSelchangeCbAirport(); });
  });
  // Text changes do not go through WhenNoCall: OnModify runs at once, even during a script call.
  // The presenter check covers changes that come before OnInitialUpdate.
  for (wxTextCtrl* e : {m_name, m_location, m_mainRoute, m_subRoute, m_longitude, m_latitude}) {
    e->Bind(wxEVT_TEXT, [this](wxCommandEvent& ev) {
      ev.Skip();
      if (m_presenter) m_presenter->OnModify();
    });
  }
  if ((m_mainWindow = frame->GetMDIParentFrame()))
    m_mainWindow->Bind(wxEVT_CLOSE_WINDOW, &CMonitorPointView::OnMainWindowClose, this);
  m_timer.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // A tick that comes while a call on the page runs is left to the next one.
    if (m_presenter && m_scriptCalls == 0) m_presenter->OnTimer(0);
  });
  // m_client was given this view and this message as the way to report a location. The message is
  // answered with 0 at once, even when its handling is queued behind a running script call.
  BindAppMessage(this, WM_MAP_LOCATION, [this](AppWParam w, AppLParam) -> AppResult {
    WhenNoCall([this, w] { m_presenter->OnMapLocation(int(w)); });
    return 0;
  });
  return true;
}

void CMonitorPointView::OnInitialUpdate() {
  DataManager& dm = GetDataManager();
  if (!dm.monitorPointManager) return;  // no store: the form stays empty
  // The view is passed twice, first as the form and then as the map page.
  m_presenter = std::make_unique<MonitorPointPresenter>(*this, *this, *dm.monitorPointManager,
                                                        GetSiteModel());
  m_presenter->OnInitialUpdate();
  // Subscribed after the presenter's first fill of the form. Changes go through WhenNoCall, so a
  // change of the store cannot alter the form in the middle of a script call.
  m_storeChanges = store::ListenToStoreChanges([this](unsigned changes) {
    WhenNoCall([this, changes] { m_presenter->OnStoreChanged(changes); });
  });
}

int CMonitorPointView::ListCount() const { return int(m_list->GetCount()); }
void CMonitorPointView::InsertListItem(int pos, const std::string& text) {
  m_list->Insert(wxString::FromUTF8(text), unsigned(pos));
}
void CMonitorPointView::DeleteListItem(int pos) { m_list->Delete(unsigned(pos)); }
int CMonitorPointView::ListSelection() const { return m_list->GetSelection(); }
// A position outside the list clears the selection: with 3 points, 0 to 2 select an entry, while
// -1 and 3 select none.
void CMonitorPointView::SetListSelection(int pos) {
  m_list->SetSelection(pos >= 0 && pos < ListCount() ? pos : wxNOT_FOUND);
}
void CMonitorPointView::ClearAirports() { m_airport->Clear(); }
void CMonitorPointView::AppendAirport(const std::string& name) {
  m_airport->Append(wxString::FromUTF8(name));
}
// The airport box accepts typed text, so without a selected entry the result is whatever the box
// contains.
std::string CMonitorPointView::SelectedAirport() const {
  int n = m_airport->GetSelection();
  return n == wxNOT_FOUND ? formui::TextOf(m_airport) : m_airport->GetString(n).utf8_string();
}

void CMonitorPointView::ShowFields(const MonitorPointFields& f) {
  formui::SetTextQuietly(m_name, f.name);
  formui::SetTextQuietly(m_location, f.loction);
  formui::SetTextQuietly(m_longitude, f.longitude);
  formui::SetTextQuietly(m_latitude, f.latitude);
  formui::SetTextQuietly(m_mainRoute, f.mainchannel);
  formui::SetTextQuietly(m_subRoute, f.subchannel);
  // The entry of the point's airport (an equal name before one that begins with it), or the
  // text itself.
  const int found = formsupport::MatchEntry(formui::EntriesOf(m_airport), f.airport);
  // An airport that matches no entry is shown as plain text, and SelectedAirport can then still
  // return it.
  if (found >= 0) m_airport->SetSelection(found);
  else formui::SetTextQuietly(m_airport, f.airport);
}

MonitorPointFields CMonitorPointView::ReadFields() const {
  // The values fill MonitorPointFields by position. They are all strings, so a swapped pair would
  // compile and put texts in the wrong fields; keep this in the order of the struct's members.
  return {formui::TextOf(m_name),      formui::TextOf(m_location),  formui::TextOf(m_airport),
          formui::TextOf(m_longitude), formui::TextOf(m_latitude),  formui::TextOf(m_mainRoute),
          formui::TextOf(m_subRoute)};
}

void CMonitorPointView::EnableButtons(const formsupport::MaintenanceButtons& b) {
  m_buttons.Enable(b);
}
void CMonitorPointView::EnableEdits(bool on) {
  for (wxWindow* w : std::initializer_list<wxWindow*>{m_name, m_location, m_airport, m_mainRoute, m_subRoute})
    w->Enable(on);
  // The coordinates stay disabled even when editing is on, since they come from the map and not
  // from typing.
  m_longitude->Enable(false);
  m_latitude->Enable(false);
}
void CMonitorPointView::FocusName() { m_name->SetFocus(); }

bool CMonitorPointView::LoadComplete() const { return m_browser && m_loaded; }
bool CMonitorPointView::CallScript(const std::string& name, const std::vector<std::string>& args,
                                   std::string* result) {
  // Lives until the return value has been computed, so the count covers the whole run of the
  // script.
  ScriptCall call(*this);
  return m_page.CallScript(name, args, result);
}
bool CMonitorPointView::RunOnPage(const std::string& expression, std::string* result) {
  ScriptCall call(*this);
  return m_page.RunExpression(expression, result);
}
void CMonitorPointView::HandClientObject() {
  ScriptCall call(*this);
  if (m_browser) m_client.Attach(m_browser.get(), m_pageUrl);  // before the page can call back
  // The typeof test makes the expression yield false on a page that does not define SaveCppObject,
  // where naming it directly would raise a script error.
  m_page.RunExpression("(typeof SaveCppObject === 'function') && SaveCppObject(" +
                       WebPageClientCall::ObjectScript() + ")");
}
void CMonitorPointView::GetLocation(std::string& longitude, std::string& latitude) const {
  m_client.GetLocation(longitude, latitude);
}
// The interval is in milliseconds, so the presenter gets a tick about three times a second until
// StopTimer; ticks during a script call are skipped, not queued.
void CMonitorPointView::StartTimer() { m_timer.Start(300); }
void CMonitorPointView::StopTimer() { m_timer.Stop(); }
