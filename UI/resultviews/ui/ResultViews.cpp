// The result views' openers: the statistics list and the spectrum that the main frame's
// messages feed, the events list of the menu command, and the views the document asks for.
#include "resultviews/ui/ResultViews.h"

#include <stdexcept>

#include "document/TarvexDoc.h"
#include "foundation/AppMessages.h"
#include "platform/gui/CheckBoxImages.h"
#include "resultviews/EventsTable.h"
#include "resultviews/ui/DB31470View.h"
#include "resultviews/ui/EventDetailView.h"
#include "resultviews/ui/EventsView.h"
#include "resultviews/ui/LeqView.h"
#include "resultviews/ui/ListAnalysisView.h"
#include "resultviews/ui/OctView.h"
#include "resultviews/ui/SpectrumView.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/DocTemplate.h"
#include "shell/DocViewOwner.h"
#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"
#include "shell/ViewRegistry.h"

namespace {

// The active document's statistics list of key, and one that is free.
void FindStatisticsView(CMainFrame& f, CListAnalysisView*& freeView, CListAnalysisView*& matchingView,
                        const std::string& key) {
  freeView = nullptr;
  matchingView = nullptr;
  CTarvexDoc* doc = f.FindActiveDocument();
  if (!doc) return;
  // Views of other kinds are passed over. When several lists qualify, the last one in the
  // document's order is taken. An empty key matches the free lists, so both results can then be
  // the same view.
  for (IDocView* v : doc->GetViews()) {
    auto* list = dynamic_cast<CListAnalysisView*>(v);
    if (!list) continue;
    if (list->Key().empty()) freeView = list;
    if (list->Key() == key) matchingView = list;
  }
}

// Hands a statistics message to the list that should take it: first the list with the same key,
// then a free one, and failing both a newly created one. wParam is read as a pointer to the key
// and must point to a std::string or be null; null counts as the empty key. The result is 1 even
// when no document is active or no frame could be made.
AppResult ForwardToStatisticsView(CMainFrame& f, unsigned message, AppWParam wParam, AppLParam lParam) {
  const auto* key = reinterpret_cast<const std::string*>(wParam);
  CListAnalysisView* freeView = nullptr;
  CListAnalysisView* matching = nullptr;
  FindStatisticsView(f, freeView, matching, key ? *key : std::string());
  if (CListAnalysisView* target = matching ? matching : freeView) {
    SendAppMessage(target, message, wParam, lParam);
    f.RequestPaneLayout(PANE_LAYOUT_NONE);
    return 1;
  }
  CTarvexDoc* doc = f.FindActiveDocument();
  CChildFrame* frame = doc ? f.CreateViewFrame(kStatisticsTemplate, doc) : nullptr;
  if (!frame) return 1;
  f.RequestPaneLayout(PANE_LAYOUT_NONE);
  if (auto* view = dynamic_cast<CListAnalysisView*>(frame->GetActiveView()))
    SendAppMessage(view, message, wParam, lParam);
  return 1;
}

// Opens a new spectrum frame for each message; an existing one is not looked for or reused.
// Without an active document, template or frame the message is dropped and 1 is returned.
AppResult ForwardToSpectrumView(CMainFrame& f, unsigned message, AppWParam wParam, AppLParam lParam) {
  CTarvexDoc* doc = f.FindActiveDocument();
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(kSpectrumTemplate);
  CChildFrame* frame = (doc && tmpl) ? tmpl->CreateNewFrame(doc, &f) : nullptr;
  if (!frame) return 1;
  tmpl->InitialUpdateFrame(frame, doc, false);
  // The result is delivered before the frame is activated: SpectrumView redraws on activation only
  // if it already holds a result.
  if (CView* view = frame->GetActiveView()) SendAppMessage(view, message, wParam, lParam);
  f.ActivateChild(frame);
  f.Pane(CMainFrame::kPaneInstruments).Hide();
  f.ShowZoomToolbar(false);
  f.ShowPane(CMainFrame::kPaneProperties, true);
  return 1;
}

// The document's view in slot brought forward, or a new one of template templateNumber put
// into the slot.
template <class TView>
void ActivateOrCreate(CMainFrame& f, CTarvexDoc* doc, ViewSlot slot, int templateNumber) {
  // The slot holds the view by its document-side interface, so a cast across to CView is needed to
  // reach its frame. An empty slot gives null and falls through to creation.
  if (auto* view = dynamic_cast<CView*>(f.ViewOwner().SlotView(*doc, slot))) {
    f.ActivateChild(view->GetParentFrame());
    return;
  }
  CChildFrame* frame = f.CreateViewFrame(templateNumber, doc);
  if (!frame) return;
  // Recording the view in its slot is what lets the next request find it instead of opening
  // another. A view of a type other than TView is not recorded.
  if (auto* view = dynamic_cast<TView*>(frame->GetActiveView())) f.ViewOwner().SlotViewOpened(*doc, slot, view);
}

// Works on the active frame's document and does nothing until its events have been analysed.
void OnShowEvent(CMainFrame& f) {
  CChildFrame* active = f.GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc || !doc->EventsAnalysed()) return;
  ActivateOrCreate<CEventsView>(f, doc, ViewSlot::Events, kEventsTemplate);
}

// Keeps one detail view per event, indexed by event number in the owner's list. Like OnShowEvent
// it takes the document from the active frame, not from args, and returns quietly if the events
// are not analysed.
void ShowEventDetailView(CMainFrame& f, const viewregistry::DocViewArgs& args) {
  const int n = args.a;
  CChildFrame* active = f.GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc || !doc->EventsAnalysed()) return;
  const std::vector<IDocView*>& details = f.ViewOwner().EventDetailViews(*doc);
  // The list has one place per event whether or not its view is open: with 3 places, n may be 0 to
  // 2, and 3 throws. A null place means that the view has still to be created.
  if (n < 0 || n >= int(details.size()))
    throw std::out_of_range("ShowEventDetailView: event index outside the detail-view list");
  if (auto* view = dynamic_cast<CView*>(details[std::size_t(n)])) {
    f.ActivateChild(view->GetParentFrame());
    return;
  }
  CMultiDocTemplate* tmpl = wxGetApp().GetTemplate(kEventDetailTemplate);
  CChildFrame* frame = tmpl ? tmpl->CreateNewFrame(doc, &f) : nullptr;
  if (!frame) return;
  tmpl->InitialUpdateFrame(frame, doc, true);
  if (auto* view = dynamic_cast<CEventDetailView*>(frame->GetActiveView())) {
    // The first initial update ran without an event index. The index is set and the view entered
    // in the owner's list before the second update, which needs the index to fill the view.
    view->SetEventIndex(n);
    f.ViewOwner().SetEventDetailView(*doc, n, view);
    tmpl->InitialUpdateFrame(frame, doc, true);  // the view now fills itself for event n
  }
}

// Uses the document named in the request, which need not be the active one, and does nothing if it
// is null.
void ShowLeqView(CMainFrame& f, const viewregistry::DocViewArgs& args) {
  CTarvexDoc* doc = args.doc;
  if (doc) ActivateOrCreate<CLeqView>(f, doc, ViewSlot::Leq, kLeqTemplate);
}

void ShowOctView(CMainFrame& f, const viewregistry::DocViewArgs& args) {
  const int a = args.a, b = args.b;
  CChildFrame* active = f.GetActiveChildFrame();
  CTarvexDoc* doc = active ? active->GetDocument() : nullptr;
  if (!doc) return;
  // Views are told apart by the pair of keys, so different events or samples can be open side by
  // side, while a repeated request brings the existing view forward.
  if (auto* view = dynamic_cast<CView*>(f.ViewOwner().FindOctView(*doc, a, b))) {
    f.ActivateChild(view->GetParentFrame());
    return;
  }
  CChildFrame* frame = f.CreateViewFrame(kOctTemplate, doc);
  if (!frame) return;
  if (auto* view = dynamic_cast<COctView*>(frame->GetActiveView())) {
    // The keys go in before the owner gets the view. Until then both are -1, for which COctView
    // paints only a white window.
    view->SetKeys(a, b);
    f.ViewOwner().AddOctView(*doc, view);
  }
}

void OpenDb31470View(CMainFrame& f, const viewregistry::DocViewArgs& args) {
  CTarvexDoc* doc = args.doc;
  if (doc) ActivateOrCreate<CDB31470View>(f, doc, ViewSlot::Db31470, kDb31470Template);
}

}  // namespace

// Connects the openers above to the shell's registry. The templates are given factories, so each
// frame gets a view object of its own; the template numbers must be those the openers pass.
void RegisterResultViews() {
  viewregistry::AddTemplate(kStatisticsTemplate, 129, [] { return new CListAnalysisView(); });
  viewregistry::AddTemplate(kSpectrumTemplate, 129, [] { return new SpectrumView(); });
  viewregistry::AddTemplate(kEventsTemplate, 128, [] { return new CEventsView(); });
  viewregistry::AddTemplate(kEventDetailTemplate, 129, [] { return new CEventDetailView(); });
  viewregistry::AddTemplate(kOctTemplate, 129, [] { return new COctView(); });
  viewregistry::AddTemplate(kLeqTemplate, 129, [] { return new CLeqView(); });
  viewregistry::AddTemplate(kDb31470Template, 129, [] { return new CDB31470View(); });

  // Both messages share one opener. The message number is passed through to the view, which tells
  // them apart.
  for (unsigned m : {WM_ADD_STATISTICS_ROW, WM_NEW_STATISTICS_LIST})
    viewregistry::AddMessageOpener(m, ForwardToStatisticsView);
  viewregistry::AddMessageOpener(WM_OCT_RESULT, ForwardToSpectrumView);
  viewregistry::AddCommandOpener(ID_SHOW_EVENT, "OnShowEvent", OnShowEvent);
  using viewregistry::DocViewRequest;
  viewregistry::AddRequestOpener(DocViewRequest::EventDetail, ShowEventDetailView);
  viewregistry::AddRequestOpener(DocViewRequest::Leq, ShowLeqView);
  viewregistry::AddRequestOpener(DocViewRequest::Oct, ShowOctView);
  viewregistry::AddRequestOpener(DocViewRequest::Db31470, OpenDb31470View);

  // A statistics list takes both panes away and, resized, always fills its frame anew.
  viewregistry::AddViewHooks({
      .activated =
          [](CMainFrame& main, CView* view) {
            // Returning false reports that the view is not a statistics list and that nothing was
            // done; the resized hook answers in the same way.
            if (!dynamic_cast<CListAnalysisView*>(view)) return false;
            SendAppMessage(&main, WM_SKIN_CHANGED, PANE_LAYOUT_NONE, 0);
            return true;
          },
      .resized =
          [](CView* view) {
            if (!dynamic_cast<CListAnalysisView*>(view)) return false;
            // Repaints the whole list, not just the newly uncovered strip.
            view->Refresh();
            return true;
          },
      // The events page's first paint: its list's check boxes, then its summary's text (about
      // 5 and 10 ms of the UI thread).
      .prepare = {[](wxWindow* mainWindow) { tarvex::gui::PrepareCheckBoxImages(mainWindow); },
                  [](wxWindow*) { eventsview::PrepareSummaryText(); }},
  });
}
