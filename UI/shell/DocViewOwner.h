#pragma once
// The owner of the documents' views on the user interface's side. Every change a document
// announces marks it twice, and it follows in the pass of follow-ups (shell/FollowUps.h): before
// the views follow, it closes the views that show what the change took away (the results of
// the data before a read, the spectra and details of events that went); after, it opens what
// the changes call for, by its one table of result views (the events list once the events are
// analysed, the view of a command's result), and marks the property grid. No view is opened
// or closed by the document or by the readers.
//
// It keeps the registries of the open views of each document: the single-view slots (at most
// one view of each kind), the spectrum views (by their two keys) and the event-detail views
// (by event). The views enter them when they are opened and leave them when they leave their
// document (CTarvexDoc::RemoveView tells the owner); a document's entry goes when the document
// is destroyed (it says so, DocumentDestroyed), so a document made later, wherever it lives,
// starts without views.
//
// The main frame holds the owner and hands it to the openers of the views; it installs it as
// the documents' owner while it lives.
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "shell/FollowUps.h"
#include "shell/ShellDoc.h"

// Where the owner opens the views the changes call for (the main frame; a test's record).
class IResultViewOpener {
 public:
  virtual ~IResultViewOpener() = default;
  // The document whose views a command of the user acts on now (the active one).
  virtual CTarvexDoc* ActiveDocument() const = 0;
  // Opens the view of slot for doc, or brings it forward (Events, Leq and Db31470).
  virtual void OpenResultView(CTarvexDoc& doc, ViewSlot slot) = 0;
  // The view-properties grid shows the active view's content again.
  virtual void GridContentChanged() = 0;
};

class CDocViewOwner : public IDocViewOwner {
 public:
  // opener: where the views open (null: none opens, the grid is marked nowhere).
  explicit CDocViewOwner(IResultViewOpener* opener = nullptr) : m_opener(opener) {}

  void BeforeViewsFollow(CTarvexDoc& doc, DocChange what) override;
  void AfterViewsFollowed(CTarvexDoc& doc, DocChange what) override;
  IDocView* SlotView(const CTarvexDoc& doc, ViewSlot slot) const override;
  void ViewLeft(const CTarvexDoc& doc, IDocView* view) override;
  // doc is going: its entry goes with it (its views, if any are left, are no longer found).
  void DocumentDestroyed(const CTarvexDoc& doc) override;
  // Whether this owner keeps an entry for the document at doc (which may be gone: only the
  // address is compared).
  bool HoldsEntryFor(const CTarvexDoc* doc) const { return m_docs.count(doc) != 0; }

  // A command's result is shown by the view of slot (Leq or Db31470): it opens, or comes
  // forward, in the pass that follows the command's change.
  void OpenWithChange(CTarvexDoc& doc, ViewSlot slot);

  // ---- The registries of open views (the thread that owns the views) ----------------------
  // A view took its slot (it is the one shown for the slot's kind from now on).
  void SlotViewOpened(const CTarvexDoc& doc, ViewSlot slot, IDocView* view);
  // The spectrum views of doc, in the order they were opened; the one with keys key1 and key2
  // (null when none).
  const std::vector<IOctView*>& OctViews(const CTarvexDoc& doc) const;
  IOctView* FindOctView(const CTarvexDoc& doc, int key1, int key2) const;
  void AddOctView(const CTarvexDoc& doc, IOctView* view);
  // The event-detail views of doc by event: a place for each event of the list once its
  // events were announced (and one more), null where none is open.
  const std::vector<IDocView*>& EventDetailViews(const CTarvexDoc& doc) const;
  // The event-detail view of event n; ignored outside the list.
  void SetEventDetailView(const CTarvexDoc& doc, int n, IDocView* view);

  // What holds between doc's events and the views registered for it: empty when all hold,
  // else the first that does not, in words.
  std::string CheckInvariants(const CTarvexDoc& doc) const;
  // What holds of the entries as a whole: each names a document that is alive
  // (CTarvexDoc::OpenDocuments). Empty when it holds, else the first that does not.
  std::string CheckEntries() const;

 private:
  // The open views of one document, and what its changes call for until the next pass.
  struct DocViews {
    std::array<IDocView*, std::size_t(ViewSlot::Count)> slots{};
    std::vector<IOctView*> octViews;
    std::vector<IDocView*> eventDetailViews;
    DocChange toClose = DocChange::None;  // what went, for the views that show it
    std::vector<ViewSlot> toOpen;         // the result views to open, in the order asked
  };

  // doc's entry, null when there is none (a look-up or a view's leaving makes none); the entry
  // that a view's opening fills, made when missing.
  const DocViews* Find(const CTarvexDoc& doc) const;
  DocViews* Find(const CTarvexDoc& doc);
  DocViews& Entry(const CTarvexDoc& doc) { return m_docs[&doc]; }

  // The views of doc that show the results of its data (spectra, statistics, DB31/470, event
  // details, and the events list unless the data's events are analysed) close: the data they
  // were made from went. An events list that stays is refilled in place.
  void CloseResultViews(const CTarvexDoc& doc);
  // The views of doc that show one event, or a spectrum of one, close: the list changed.
  void CloseEventViews(const CTarvexDoc& doc);
  // The pass's stages: what went is closed, what is called for opens.
  void CloseWhatWent();
  void OpenWhatChangesCalledFor();

  IResultViewOpener* m_opener;
  std::map<const CTarvexDoc*, DocViews> m_docs;
  FollowUp m_close{FollowStage::CloseViews, [this] { CloseWhatWent(); }};
  FollowUp m_open{FollowStage::OpenViews, [this] { OpenWhatChangesCalledFor(); }};
};
