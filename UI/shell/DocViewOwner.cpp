#include "shell/DocViewOwner.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "shell/MainFrame.h"
#include "shell/NextFrame.h"
#include "shell/TarvexApp.h"

namespace {

// What a look-up of a document without an entry sees.
const std::vector<IOctView*> kNoOctViews;
const std::vector<IDocView*> kNoDetailViews;

}  // namespace

CDocViewOwner* CDocViewOwner::Installed() { return dynamic_cast<CDocViewOwner*>(&GetDocViewOwner()); }

const CDocViewOwner::DocViews* CDocViewOwner::Find(const CTarvexDoc& doc) const {
  const auto it = m_docs.find(&doc);
  return it == m_docs.end() ? nullptr : &it->second;
}

CDocViewOwner::DocViews* CDocViewOwner::Find(const CTarvexDoc& doc) {
  const auto it = m_docs.find(&doc);
  return it == m_docs.end() ? nullptr : &it->second;
}

void CDocViewOwner::DocumentDestroyed(const CTarvexDoc& doc) { m_docs.erase(&doc); }

IDocView* CDocViewOwner::SlotView(const CTarvexDoc& doc, ViewSlot slot) const {
  const DocViews* views = Find(doc);
  return views ? views->slots[std::size_t(slot)] : nullptr;
}

IDocView* CDocViewOwner::ViewInSlot(const CTarvexDoc& doc, ViewSlot slot) {
  const CDocViewOwner* owner = Installed();
  return owner ? owner->SlotView(doc, slot) : nullptr;
}

void CDocViewOwner::SlotViewOpened(const CTarvexDoc& doc, ViewSlot slot, IDocView* view) {
  if (CDocViewOwner* owner = Installed()) owner->Entry(doc).slots[std::size_t(slot)] = view;
}

void CDocViewOwner::SlotViewClosed(const CTarvexDoc& doc, ViewSlot slot, IDocView* view) {
  CDocViewOwner* owner = Installed();
  if (DocViews* views = owner ? owner->Find(doc) : nullptr) {
    IDocView*& held = views->slots[std::size_t(slot)];
    if (held == view) held = nullptr;
  }
}

const std::vector<IOctView*>& CDocViewOwner::OctViews(const CTarvexDoc& doc) {
  const CDocViewOwner* owner = Installed();
  const DocViews* views = owner ? owner->Find(doc) : nullptr;
  return views ? views->octViews : kNoOctViews;
}

IOctView* CDocViewOwner::FindOctView(const CTarvexDoc& doc, int key1, int key2) {
  for (IOctView* view : OctViews(doc))
    if (view && view->GetKey1() == key1 && view->GetKey2() == key2) return view;
  return nullptr;
}

void CDocViewOwner::AddOctView(const CTarvexDoc& doc, IOctView* view) {
  if (CDocViewOwner* owner = Installed()) owner->Entry(doc).octViews.push_back(view);
}

void CDocViewOwner::RemoveOctView(const CTarvexDoc& doc, IOctView* view) {
  CDocViewOwner* owner = Installed();
  if (DocViews* views = owner ? owner->Find(doc) : nullptr) std::erase(views->octViews, view);
}

const std::vector<IDocView*>& CDocViewOwner::EventDetailViews(const CTarvexDoc& doc) {
  const CDocViewOwner* owner = Installed();
  const DocViews* views = owner ? owner->Find(doc) : nullptr;
  return views ? views->eventDetailViews : kNoDetailViews;
}

void CDocViewOwner::SetEventDetailView(const CTarvexDoc& doc, int n, IDocView* view) {
  CDocViewOwner* owner = Installed();
  DocViews* views = owner ? owner->Find(doc) : nullptr;
  if (views && n >= 0 && n < static_cast<int>(views->eventDetailViews.size()))
    views->eventDetailViews[std::size_t(n)] = view;
}

void CDocViewOwner::EventDetailViewClosed(const CTarvexDoc& doc, IDocView* view) {
  CDocViewOwner* owner = Installed();
  if (DocViews* views = owner ? owner->Find(doc) : nullptr)
    for (IDocView*& v : views->eventDetailViews)
      if (v == view) v = nullptr;
}

std::string CDocViewOwner::CheckEntries() {
  const CDocViewOwner* owner = Installed();
  if (!owner) return std::string();
  const std::vector<CTarvexDoc*>& open = CTarvexDoc::OpenDocuments();
  for (const auto& entry : owner->m_docs)
    if (std::find(open.begin(), open.end(), entry.first) == open.end())
      return "the owner of the views keeps an entry for a document that is gone";
  return std::string();
}

std::string CDocViewOwner::CheckInvariants(const CTarvexDoc& doc) {
  const CDocViewOwner* owner = Installed();
  const DocViews* found = owner ? owner->Find(doc) : nullptr;
  if (!found) return std::string();
  const DocViews& views = *found;
  for (IOctView* view : views.octViews)
    if (view && view->GetKey1() >= static_cast<int>(doc.Events().size()))
      return "a spectrum view names event " + std::to_string(view->GetKey1()) + ", which is gone";
  for (std::size_t i = 0; i < views.eventDetailViews.size(); ++i)
    if (views.eventDetailViews[i] && i > doc.Events().size())
      return "an event-detail view names event " + std::to_string(i) + ", which is gone";
  return std::string();
}

void CDocViewOwner::CloseResultViews(CTarvexDoc& doc) {
  // Each view leaves its place before its frame goes (a frame may go at once, and its view
  // with it, which looks the place up again).
  DocViews* views = Find(doc);
  if (!views) return;
  for (IOctView* view : std::exchange(views->octViews, {}))
    if (view) view->DestroyFrame();
  // The events list goes too while the new data holds no analysed events: the list and its
  // summary show an analysis' events and figures, which the new data does not have yet (a
  // fresh program opening the file shows no list either). 噪声分析 opens it again.
  std::vector<ViewSlot> slots{ViewSlot::Leq, ViewSlot::Db31470};
  if (!doc.EventsAnalysed()) slots.push_back(ViewSlot::Events);
  for (ViewSlot slot : slots)
    if (DocViews* now = Find(doc))
      if (IDocView* view = std::exchange(now->slots[std::size_t(slot)], nullptr)) view->DestroyFrame();
  CloseEventViews(doc);
}

void CDocViewOwner::CloseEventViews(CTarvexDoc& doc) {
  // The spectra of events (their first key names an event of the old list); those of one
  // sample stay.
  std::vector<IOctView*> closing;
  if (DocViews* views = Find(doc))
    std::erase_if(views->octViews, [&](IOctView* view) {
      if (!view || view->GetKey1() < 0) return false;
      closing.push_back(view);
      return true;
    });
  for (IOctView* view : closing) view->DestroyFrame();
  std::vector<IDocView*> details;
  if (DocViews* views = Find(doc))
    for (IDocView*& view : views->eventDetailViews)
      if (view) details.push_back(std::exchange(view, nullptr));
  for (IDocView* view : details) view->DestroyFrame();
}

void CDocViewOwner::BeforeViewsFollow(CTarvexDoc& doc, DocChange what) {
  if (Touches(what, DocChange::Data)) CloseResultViews(doc);
  else if (Touches(what, DocChange::Events)) CloseEventViews(doc);
}

void CDocViewOwner::AfterViewsFollowed(CTarvexDoc& doc, DocChange what) {
  // The details of the list before were closed: a place for each event of the new one.
  if (Touches(what, DocChange::Events)) Entry(doc).eventDetailViews.assign(doc.Events().size() + 1, nullptr);
  auto* app = dynamic_cast<CTarvexApp*>(wxTheApp);
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (!frame) return;
  // The change's step applies it; the list and the grid follow in steps of their own after it.
  // The list shows analysed events: it opens with them (or comes forward). The grid shows the
  // data's texts, the figures and the background levels; a setting's own edit rebuilds it where
  // the edit was made.
  const bool events = Touches(what, DocChange::Events);
  const bool grid = !Touches(what, DocChange::Settings) &&
                    Touches(what, DocChange::Data | DocChange::Events | DocChange::Figures | DocChange::Background);
  if (!events && !grid) return;
  DocViews& views = Entry(doc);
  views.eventsDue = views.eventsDue || events;
  views.gridDue = views.gridDue || grid;
  if (std::exchange(views.openQueued, true)) return;
  CallInStepOfItsOwn(frame, [this, at = &doc] { OpenWhatChangesCalledFor(at); });
}

void CDocViewOwner::OpenWhatChangesCalledFor(const CTarvexDoc* at) {
  const auto it = m_docs.find(at);
  if (it == m_docs.end() || !it->second.openQueued) return;  // the document went meanwhile
  it->second.openQueued = false;
  const bool events = std::exchange(it->second.eventsDue, false);
  const bool grid = std::exchange(it->second.gridDue, false);
  auto* app = dynamic_cast<CTarvexApp*>(wxTheApp);
  CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
  if (!frame) return;
  // The list of the active document (the one its command acts on) opens with its analysed
  // events, or comes forward.
  if (events && at->EventsAnalysed() && frame->GetActiveDocument() == at) frame->ShowEventsView();
  if (grid)
    CallInStepOfItsOwn(frame, [] {
      if (auto* app = dynamic_cast<CTarvexApp*>(wxTheApp))
        if (CMainFrame* frame = app->GetMainFrame()) frame->UpdatePropertyGridContent(nullptr);
    });
}
