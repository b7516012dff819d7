#pragma once
// The owner of the documents' views on the user interface's side. Every change a document
// announces reaches it twice: before the views follow, it closes the views that show what the
// change took away (the results of the data before a read, the spectra and details of events
// that went); after, it opens what the change calls for (the events list once the events are
// analysed) and brings the property grid up to date, in a step after the change's own (as the
// views follow in theirs). No view is opened or closed by the document or by the readers.
//
// It keeps the registries of the open views of each document: the single-view slots (at most
// one view of each kind), the spectrum views (by their two keys) and the event-detail views
// (by event). The views enter them when they are opened and leave them when they are destroyed;
// a document's entry goes when the document is destroyed (it says so, DocumentDestroyed), so a
// document made later, wherever it lives, starts without views.
//
// The registry operations are reached through the class: they work on the owner installed for
// the documents (SetDocViewOwner). With no owner of this kind installed there is no registry:
// a view that opens is kept nowhere, a look-up finds nothing.
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "shell/ShellDoc.h"

class CDocViewOwner : public IDocViewOwner {
 public:
  void BeforeViewsFollow(CTarvexDoc& doc, DocChange what) override;
  void AfterViewsFollowed(CTarvexDoc& doc, DocChange what) override;
  IDocView* SlotView(const CTarvexDoc& doc, ViewSlot slot) const override;
  // doc is going: its entry goes with it (its views, if any are left, are no longer found).
  void DocumentDestroyed(const CTarvexDoc& doc) override;
  // Whether this owner keeps an entry for the document at doc (which may be gone: only the
  // address is compared).
  bool HoldsEntryFor(const CTarvexDoc* doc) const { return m_docs.count(doc) != 0; }

  // ---- The registries of open views (the thread that owns the views) ----------------------
  // The view of doc in slot, null when none.
  static IDocView* ViewInSlot(const CTarvexDoc& doc, ViewSlot slot);
  // A view took its slot (it is the one shown for the slot's kind from now on).
  static void SlotViewOpened(const CTarvexDoc& doc, ViewSlot slot, IDocView* view);
  // A view is going: its slot empties when it holds that view.
  static void SlotViewClosed(const CTarvexDoc& doc, ViewSlot slot, IDocView* view);
  // The spectrum views of doc, in the order they were opened; the one with keys key1 and key2
  // (null when none).
  static const std::vector<IOctView*>& OctViews(const CTarvexDoc& doc);
  static IOctView* FindOctView(const CTarvexDoc& doc, int key1, int key2);
  static void AddOctView(const CTarvexDoc& doc, IOctView* view);
  static void RemoveOctView(const CTarvexDoc& doc, IOctView* view);
  // The event-detail views of doc by event: a place for each event of the list once its
  // events were announced (and one more), null where none is open.
  static const std::vector<IDocView*>& EventDetailViews(const CTarvexDoc& doc);
  // The event-detail view of event n; ignored outside the list.
  static void SetEventDetailView(const CTarvexDoc& doc, int n, IDocView* view);
  // An event-detail view is going: its place empties.
  static void EventDetailViewClosed(const CTarvexDoc& doc, IDocView* view);

  // What holds between doc's events and the views registered for it: empty when all hold,
  // else the first that does not, in words.
  static std::string CheckInvariants(const CTarvexDoc& doc);
  // What holds of the installed owner's entries as a whole: each names a document that is
  // alive (CTarvexDoc::OpenDocuments). Empty when it holds, else the first that does not.
  static std::string CheckEntries();

 private:
  // The open views of one document.
  struct DocViews {
    std::array<IDocView*, std::size_t(ViewSlot::Count)> slots{};
    std::vector<IOctView*> octViews;
    std::vector<IDocView*> eventDetailViews;
    // What changes call for that is not yet done (the events list, the grid): it is done in a
    // step after the change's, once for the changes until then.
    bool eventsDue = false, gridDue = false;
    bool openQueued = false;
  };

  // The owner installed for the documents, when it is one of these; null otherwise.
  static CDocViewOwner* Installed();
  // doc's entry, null when there is none (a look-up or a view's leaving makes none); the entry
  // that a view's opening fills, made when missing.
  const DocViews* Find(const CTarvexDoc& doc) const;
  DocViews* Find(const CTarvexDoc& doc);
  DocViews& Entry(const CTarvexDoc& doc) { return m_docs[&doc]; }

  // The views of doc that show the results of its data (spectra, statistics, DB31/470, event
  // details, and the events list unless the data's events are analysed) close: the data they
  // were made from went. An events list that stays is refilled in place.
  void CloseResultViews(CTarvexDoc& doc);
  // The views of doc that show one event, or a spectrum of one, close: the list changed.
  void CloseEventViews(CTarvexDoc& doc);
  // Opens what the changes of the document at doc called for since its last call (nothing when
  // that document is gone).
  void OpenWhatChangesCalledFor(const CTarvexDoc* doc);

  std::map<const CTarvexDoc*, DocViews> m_docs;
};
