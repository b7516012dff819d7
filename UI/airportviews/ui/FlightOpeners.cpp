/*
 * Opens the detail windows for a flight or an event source, or brings forward one that the
 * document already has. Each opener first loads the record through the presenter class, and only
 * then shows the view, which picks up what was loaded. The openers catch exceptions and report
 * them in a message box, so callers get no sign of failure.
 */
#include "airportviews/ui/FlightOpeners.h"

#include <wx/msgdlg.h>

#include "airportviews/FlightDetailPresenter.h"
#include "airportviews/FlightEventDetailPresenter.h"
#include "airportviews/ui/AirportViews.h"
#include "airportviews/ui/FlightDetailView.h"
#include "airportviews/ui/FlightEventDetailView.h"
#include "shell/ChildFrame.h"
#include "shell/DocTemplate.h"
#include "shell/DocViewOwner.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "foundation/ExceptionText.h"

namespace {

// Returns the view, or null when the document, main window, template or frame is missing. A view
// found in the slot is refreshed before it is activated, because the record to show has changed
// since it was opened.
template <class TView>
TView* OpenOrActivate(CTarvexDoc* doc, ViewSlot slot, int templateNumber) {
  CMainFrame* main = wxGetApp().GetMainFrame();
  if (!doc || !main) return nullptr;
  if (auto* view = dynamic_cast<TView*>(main->ViewOwner().SlotView(*doc, slot))) {
    view->RefreshContent();
    main->ActivateChild(view->GetParentFrame());
    return view;
  }
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(templateNumber);
  CChildFrame* frame = tmpl ? tmpl->CreateNewFrame(doc, main) : nullptr;
  if (!frame) return nullptr;
  // A frame exists only if tmpl was not null, so no second check is needed.
  tmpl->InitialUpdateFrame(frame, doc, true);
  auto* view = dynamic_cast<TView*>(frame->GetActiveView());
  // Registers the new view for its slot, so that a later SlotView lookup can find it and reuse the
  // window.
  if (view) main->ViewOwner().SlotViewOpened(*doc, slot, view);
  return view;
}

void ShowFailure(const std::exception& e) {
  wxMessageBox(wxString::FromUTF8("ShowFlightDetail:" + ExceptionText(e)),
               wxString::FromUTF8("Tarvex"), wxOK);
}

}  // namespace

// A failed load opens nothing and leaves an open window as it is. A null caller gives no document,
// so the flight is loaded but no window appears.
void ShowFlightDetail(CView* caller, const std::string& fid) {
  try {
    if (!FlightDetailPresenter::LoadFlight(fid)) return;
    OpenOrActivate<CFlightDetailView>(caller ? caller->GetDocument() : nullptr,
                                      ViewSlot::FlightDetail,
                                      kFlightDetailTemplate);
  } catch (const std::exception& e) {
    ShowFailure(e);
  } catch (...) {
    wxMessageBox("error: CFlightInfoView::ShowFlightDetail()", "Tarvex", wxOK);
  }
}

void ShowFlightEventDetail(CView* caller, const std::string& sid, const std::string& eid) {
  try {
    if (!FlightEventDetailPresenter::LoadSource(sid)) return;
    auto* view = OpenOrActivate<CFlightEventDetailView>(
        caller ? caller->GetDocument() : nullptr, ViewSlot::FlightEventDetail,
        kFlightEventDetailTemplate);
    // The event is selected last, once the view has loaded its source; an empty eid selects none.
    if (view && !eid.empty()) view->SelectEvent(eid);
  } catch (const std::exception& e) {
    ShowFailure(e);
  } catch (...) {
    wxMessageBox("error: CFlightInfoView::ShowFlightDetail()", "Tarvex", wxOK);
  }
}

// A dialog has no calling view, so the document comes from the active child frame, and without one
// nothing opens.
void ShowFlightEventDetailFromDialog(const std::string& sid) {
  try {
    if (!FlightEventDetailPresenter::LoadSource(sid, "数据异常，请重新操作")) return;
    CMainFrame* main = wxGetApp().GetMainFrame();
    CChildFrame* active = main ? main->GetActiveChildFrame() : nullptr;
    CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
    if (!doc) return;
    // The first document that already has the detail view open takes over from the active one, so
    // that window is reused. If none has it, the active document gets a new one.
    for (CTarvexDoc* other : wxGetApp().GetDocuments()) {
      if (dynamic_cast<CFlightEventDetailView*>(main->ViewOwner().SlotView(*other, ViewSlot::FlightEventDetail))) {
        doc = other;
        break;
      }
    }
    OpenOrActivate<CFlightEventDetailView>(doc, ViewSlot::FlightEventDetail,
                                           kFlightEventDetailTemplate);
  } catch (const std::exception& e) {
    ShowFailure(e);
  } catch (...) {
    wxMessageBox("error: CFlightInfoView::ShowFlightDetail()", "Tarvex", wxOK);
  }
}
