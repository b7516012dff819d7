#include "shell/DocViewOwner.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// What a look-up of a document without an entry sees.
const std::vector<IOctView*> kNoOctViews;
const std::vector<IDocView*> kNoDetailViews;

}  // namespace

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

void CDocViewOwner::SlotViewOpened(const CTarvexDoc& doc, ViewSlot slot, IDocView* view) {
  Entry(doc).slots[std::size_t(slot)] = view;
}

void CDocViewOwner::ViewLeft(const CTarvexDoc& doc, IDocView* view) {
  DocViews* views = Find(doc);
  if (!views || !view) return;
  for (IDocView*& held : views->slots)
    if (held == view) held = nullptr;
  std::erase(views->octViews, view);
  for (IDocView*& held : views->eventDetailViews)
    if (held == view) held = nullptr;
}

const std::vector<IOctView*>& CDocViewOwner::OctViews(const CTarvexDoc& doc) const {
  const DocViews* views = Find(doc);
  return views ? views->octViews : kNoOctViews;
}

IOctView* CDocViewOwner::FindOctView(const CTarvexDoc& doc, int key1, int key2) const {
  for (IOctView* view : OctViews(doc))
    if (view && view->GetKey1() == key1 && view->GetKey2() == key2) return view;
  return nullptr;
}

void CDocViewOwner::AddOctView(const CTarvexDoc& doc, IOctView* view) { Entry(doc).octViews.push_back(view); }

const std::vector<IDocView*>& CDocViewOwner::EventDetailViews(const CTarvexDoc& doc) const {
  const DocViews* views = Find(doc);
  return views ? views->eventDetailViews : kNoDetailViews;
}

void CDocViewOwner::SetEventDetailView(const CTarvexDoc& doc, int n, IDocView* view) {
  DocViews* views = Find(doc);
  if (views && n >= 0 && n < static_cast<int>(views->eventDetailViews.size()))
    views->eventDetailViews[std::size_t(n)] = view;
}

std::string CDocViewOwner::CheckEntries() const {
  const std::vector<CTarvexDoc*>& open = CTarvexDoc::OpenDocuments();
  for (const auto& entry : m_docs)
    if (std::find(open.begin(), open.end(), entry.first) == open.end())
      return "the owner of the views keeps an entry for a document that is gone";
  return std::string();
}

std::string CDocViewOwner::CheckInvariants(const CTarvexDoc& doc) const {
  const DocViews* found = Find(doc);
  if (!found) return std::string();
  const DocViews& views = *found;
  // Between a change of the events and the pass that follows it, the views of the list before
  // are still there: they close in that pass.
  if (Touches(views.toClose, DocChange::Data | DocChange::Events)) return std::string();
  for (IOctView* view : views.octViews)
    if (view && view->GetKey1() >= static_cast<int>(doc.Events().size()))
      return "a spectrum view names event " + std::to_string(view->GetKey1()) + ", which is gone";
  for (std::size_t i = 0; i < views.eventDetailViews.size(); ++i)
    if (views.eventDetailViews[i] && i > doc.Events().size())
      return "an event-detail view names event " + std::to_string(i) + ", which is gone";
  return std::string();
}

void CDocViewOwner::CloseResultViews(const CTarvexDoc& doc) {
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

void CDocViewOwner::CloseEventViews(const CTarvexDoc& doc) {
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
  if (!Touches(what, DocChange::Data | DocChange::Events)) return;
  DocViews& views = Entry(doc);
  views.toClose = views.toClose | what;
  m_close.Mark();
}

void CDocViewOwner::AfterViewsFollowed(CTarvexDoc& doc, DocChange what) {
  // The list shows analysed events: it opens with them (or comes forward). The grid shows the
  // data's texts, the figures and the background levels; a setting's own edit rebuilds it where
  // the edit was made.
  const bool events = Touches(what, DocChange::Events);
  const bool grid = !Touches(what, DocChange::Settings) &&
                    Touches(what, DocChange::Data | DocChange::Events | DocChange::Figures | DocChange::Background);
  if (events) OpenWithChange(doc, ViewSlot::Events);
  if (grid && m_opener) m_opener->GridContentChanged();
}

// What calls for each result view: the events list opens with a change of the analysed events;
// the statistics and the DB31/470 evaluation with the change of the command that computed them.
// The opener opens those three (IResultViewOpener::OpenResultView).
void CDocViewOwner::OpenWithChange(CTarvexDoc& doc, ViewSlot slot) {
  std::vector<ViewSlot>& toOpen = Entry(doc).toOpen;
  if (std::find(toOpen.begin(), toOpen.end(), slot) == toOpen.end()) toOpen.push_back(slot);
  m_open.Mark();
}

void CDocViewOwner::CloseWhatWent() {
  std::vector<const CTarvexDoc*> docs;
  for (auto& [doc, views] : m_docs)
    if (views.toClose != DocChange::None) docs.push_back(doc);
  for (const CTarvexDoc* doc : docs) {
    DocViews* views = Find(*doc);
    if (!views) continue;  // went while another closed
    const DocChange went = std::exchange(views->toClose, DocChange::None);
    if (Touches(went, DocChange::Data)) CloseResultViews(*doc);
    else CloseEventViews(*doc);
    // The details of the list before were closed: a place for each event of the new one.
    if (Touches(went, DocChange::Events))
      if (DocViews* now = Find(*doc)) now->eventDetailViews.assign(doc->Events().size() + 1, nullptr);
  }
}

void CDocViewOwner::OpenWhatChangesCalledFor() {
  std::vector<std::pair<const CTarvexDoc*, std::vector<ViewSlot>>> due;
  for (auto& [doc, views] : m_docs)
    if (!views.toOpen.empty()) due.emplace_back(doc, std::exchange(views.toOpen, {}));
  if (!m_opener) return;
  for (const auto& [doc, slots] : due) {
    // The views open for the document that the user's command acted on, while it is the
    // active one; the events list only with analysed events.
    CTarvexDoc* active = m_opener->ActiveDocument();
    if (active != doc || !Find(*doc)) continue;
    for (ViewSlot slot : slots)
      if (slot != ViewSlot::Events || active->EventsAnalysed()) m_opener->OpenResultView(*active, slot);
  }
}
