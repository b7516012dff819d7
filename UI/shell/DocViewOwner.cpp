#include "shell/DocViewOwner.h"

#include <vector>

#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

void CDocViewOwner::CloseResultViews(CTarvexDoc& doc) {
  for (IOctView* view : std::vector<IOctView*>(doc.OctViews())) {
    doc.RemoveOctView(view);
    if (view) view->DestroyFrame();
  }
  // The events list goes too while the new data holds no analysed events: the list and its
  // summary show an analysis' events and figures, which the new data does not have yet (a
  // fresh program opening the file shows no list either). 噪声分析 opens it again.
  std::vector<CTarvexDoc::ViewSlot> slots{CTarvexDoc::ViewSlot::Leq, CTarvexDoc::ViewSlot::Db31470};
  if (!doc.EventsAnalysed()) slots.push_back(CTarvexDoc::ViewSlot::Events);
  for (CTarvexDoc::ViewSlot slot : slots)
    if (IDocView* view = doc.SlotView(slot)) {
      doc.SlotViewClosed(slot, view);
      view->DestroyFrame();
    }
  CloseEventViews(doc);
}

void CDocViewOwner::CloseEventViews(CTarvexDoc& doc) {
  // The spectra of events (their first key names an event of the old list); those of one
  // sample stay.
  for (IOctView* view : std::vector<IOctView*>(doc.OctViews())) {
    if (!view || view->GetKey1() < 0) continue;
    doc.RemoveOctView(view);
    view->DestroyFrame();
  }
  for (IDocView* view : std::vector<IDocView*>(doc.EventDetailViews())) {
    if (!view) continue;
    doc.EventDetailViewClosed(view);
    view->DestroyFrame();
  }
}

void CDocViewOwner::BeforeViewsFollow(CTarvexDoc& doc, DocChange what) {
  if (Touches(what, DocChange::Data)) CloseResultViews(doc);
  else if (Touches(what, DocChange::Events)) CloseEventViews(doc);
}

void CDocViewOwner::AfterViewsFollowed(CTarvexDoc& doc, DocChange what) {
  auto* app = dynamic_cast<CTarvexApp*>(wxTheApp);
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (!frame) return;
  // The events list shows analysed events: it opens with them (or comes forward), once.
  if (Touches(what, DocChange::Events) && doc.EventsAnalysed()) frame->ShowEventsView();
  // The grid shows the data's texts, the figures and the background levels; a setting's own
  // edit rebuilds it where the edit was made.
  if (!Touches(what, DocChange::Settings) &&
      Touches(what, DocChange::Data | DocChange::Events | DocChange::Figures | DocChange::Background))
    frame->UpdatePropertyGridContent(nullptr);
}
