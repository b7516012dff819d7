#pragma once
// The owner of the documents' views on the user interface's side. Every change a document
// announces reaches it twice: before the views follow, it closes the views that show what the
// change took away (the results of the data before a read, the spectra and details of events
// that went); after, it opens what the change calls for (the events list once the events are
// analysed) and brings the property grid up to date. No view is opened or closed by the
// document or by the readers.
//
// It keeps the registries of the open views of each document: the single-view slots (at most
// one view of each kind), the spectrum views (by their two keys) and the event-detail views
// (by event). The views enter them when they are opened and leave them when they are destroyed.
#include <string>
#include <vector>

#include "shell/ShellDoc.h"

class CDocViewOwner : public IDocViewOwner {
 public:
  void BeforeViewsFollow(CTarvexDoc& doc, DocChange what) override;
  void AfterViewsFollowed(CTarvexDoc& doc, DocChange what) override;
  IDocView* SlotView(const CTarvexDoc& doc, ViewSlot slot) const override { return ViewInSlot(doc, slot); }

  // The views of doc that show the results of its data (spectra, statistics, DB31/470, event
  // details, and the events list unless the data's events are analysed) close: the data they
  // were made from went. An events list that stays is refilled in place.
  static void CloseResultViews(CTarvexDoc& doc);
  // The views of doc that show one event, or a spectrum of one, close: the list changed.
  static void CloseEventViews(CTarvexDoc& doc);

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
};
