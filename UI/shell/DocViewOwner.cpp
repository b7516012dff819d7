#include "shell/DocViewOwner.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "shell/MainFrame.h"
#include "shell/TarvexApp.h"

namespace {

// The open views of one document.
struct DocViews {
  std::array<IDocView*, std::size_t(ViewSlot::Count)> slots{};
  std::vector<IOctView*> octViews;
  std::vector<IDocView*> eventDetailViews;
};

// By document. The entries of documents that are gone are dropped whenever a document's entry
// is looked up, so a new document made where an old one was starts without views.
std::map<const CTarvexDoc*, DocViews>& Registry() {
  static std::map<const CTarvexDoc*, DocViews> registry;
  return registry;
}

DocViews& ViewsOf(const CTarvexDoc& doc) {
  auto& registry = Registry();
  const std::vector<CTarvexDoc*>& open = CTarvexDoc::OpenDocuments();
  std::erase_if(registry, [&](const auto& entry) {
    return entry.first != &doc && std::find(open.begin(), open.end(), entry.first) == open.end();
  });
  return registry[&doc];
}

}  // namespace

IDocView* CDocViewOwner::ViewInSlot(const CTarvexDoc& doc, ViewSlot slot) {
  return ViewsOf(doc).slots[std::size_t(slot)];
}

void CDocViewOwner::SlotViewOpened(const CTarvexDoc& doc, ViewSlot slot, IDocView* view) {
  ViewsOf(doc).slots[std::size_t(slot)] = view;
}

void CDocViewOwner::SlotViewClosed(const CTarvexDoc& doc, ViewSlot slot, IDocView* view) {
  IDocView*& held = ViewsOf(doc).slots[std::size_t(slot)];
  if (held == view) held = nullptr;
}

const std::vector<IOctView*>& CDocViewOwner::OctViews(const CTarvexDoc& doc) { return ViewsOf(doc).octViews; }

IOctView* CDocViewOwner::FindOctView(const CTarvexDoc& doc, int key1, int key2) {
  for (IOctView* view : ViewsOf(doc).octViews)
    if (view && view->GetKey1() == key1 && view->GetKey2() == key2) return view;
  return nullptr;
}

void CDocViewOwner::AddOctView(const CTarvexDoc& doc, IOctView* view) { ViewsOf(doc).octViews.push_back(view); }

void CDocViewOwner::RemoveOctView(const CTarvexDoc& doc, IOctView* view) {
  std::erase(ViewsOf(doc).octViews, view);
}

const std::vector<IDocView*>& CDocViewOwner::EventDetailViews(const CTarvexDoc& doc) {
  return ViewsOf(doc).eventDetailViews;
}

void CDocViewOwner::SetEventDetailView(const CTarvexDoc& doc, int n, IDocView* view) {
  std::vector<IDocView*>& views = ViewsOf(doc).eventDetailViews;
  if (n >= 0 && n < static_cast<int>(views.size())) views[std::size_t(n)] = view;
}

void CDocViewOwner::EventDetailViewClosed(const CTarvexDoc& doc, IDocView* view) {
  for (IDocView*& v : ViewsOf(doc).eventDetailViews)
    if (v == view) v = nullptr;
}

std::string CDocViewOwner::CheckInvariants(const CTarvexDoc& doc) {
  const DocViews& views = ViewsOf(doc);
  for (IOctView* view : views.octViews)
    if (view && view->GetKey1() >= static_cast<int>(doc.Events().size()))
      return "a spectrum view names event " + std::to_string(view->GetKey1()) + ", which is gone";
  for (std::size_t i = 0; i < views.eventDetailViews.size(); ++i)
    if (views.eventDetailViews[i] && i > doc.Events().size())
      return "an event-detail view names event " + std::to_string(i) + ", which is gone";
  return std::string();
}

void CDocViewOwner::CloseResultViews(CTarvexDoc& doc) {
  for (IOctView* view : std::vector<IOctView*>(OctViews(doc))) {
    RemoveOctView(doc, view);
    if (view) view->DestroyFrame();
  }
  // The events list goes too while the new data holds no analysed events: the list and its
  // summary show an analysis' events and figures, which the new data does not have yet (a
  // fresh program opening the file shows no list either). 噪声分析 opens it again.
  std::vector<ViewSlot> slots{ViewSlot::Leq, ViewSlot::Db31470};
  if (!doc.EventsAnalysed()) slots.push_back(ViewSlot::Events);
  for (ViewSlot slot : slots)
    if (IDocView* view = ViewInSlot(doc, slot)) {
      SlotViewClosed(doc, slot, view);
      view->DestroyFrame();
    }
  CloseEventViews(doc);
}

void CDocViewOwner::CloseEventViews(CTarvexDoc& doc) {
  // The spectra of events (their first key names an event of the old list); those of one
  // sample stay.
  for (IOctView* view : std::vector<IOctView*>(OctViews(doc))) {
    if (!view || view->GetKey1() < 0) continue;
    RemoveOctView(doc, view);
    view->DestroyFrame();
  }
  for (IDocView* view : std::vector<IDocView*>(EventDetailViews(doc))) {
    if (!view) continue;
    EventDetailViewClosed(doc, view);
    view->DestroyFrame();
  }
}

void CDocViewOwner::BeforeViewsFollow(CTarvexDoc& doc, DocChange what) {
  if (Touches(what, DocChange::Data)) CloseResultViews(doc);
  else if (Touches(what, DocChange::Events)) CloseEventViews(doc);
}

void CDocViewOwner::AfterViewsFollowed(CTarvexDoc& doc, DocChange what) {
  // The details of the list before were closed: a place for each event of the new one.
  if (Touches(what, DocChange::Events)) ViewsOf(doc).eventDetailViews.assign(doc.Events().size() + 1, nullptr);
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
