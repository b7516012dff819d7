// The owner of the views keeps a document's views only while the document lives: its entry
// goes when the document is destroyed, so a document made later, even at the same address,
// starts without the views of the one before (in process, with the shell's wx running).
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FakeDocServices.h"
#include "document/TarvexDoc.h"
#include "shell/DocViewOwner.h"

namespace {

struct StubView : IDocView {
  void OnDocumentChange(DocChange) override {}
  void DestroyFrame() override {}
};

struct StubSpectrum : IOctView {
  StubSpectrum(int k1, int k2) : key1(k1), key2(k2) {}
  void OnDocumentChange(DocChange) override {}
  void DestroyFrame() override {}
  int GetKey1() const override { return key1; }
  int GetKey2() const override { return key2; }
  int key1, key2;
};

// Installs owner for the documents while it lives; the owner installed before comes back.
class ScopedOwner {
 public:
  explicit ScopedOwner(IDocViewOwner& owner) : m_before(&GetDocViewOwner()) { SetDocViewOwner(&owner); }
  ~ScopedOwner() { SetDocViewOwner(m_before); }

 private:
  IDocViewOwner* m_before;
};

// Storage for one document, in which documents are made and destroyed in turn.
class DocStorage {
 public:
  DocStorage() : m_bytes(::operator new(sizeof(CTarvexDoc), std::align_val_t(alignof(CTarvexDoc)))) {}
  ~DocStorage() { ::operator delete(m_bytes, std::align_val_t(alignof(CTarvexDoc))); }
  CTarvexDoc* Make() { return new (m_bytes) CTarvexDoc; }

 private:
  void* m_bytes;
};

// The views of every kind the owner keeps, opened for doc.
void OpenViews(CDocViewOwner& owner, CTarvexDoc& doc, StubView& list, StubView& detail, StubSpectrum& spectrum) {
  owner.BeforeViewsFollow(doc, DocChange::Events);  // a place for each event's detail
  followups::RunPass();
  owner.SlotViewOpened(doc, ViewSlot::Events, &list);
  owner.AddOctView(doc, &spectrum);
  owner.SetEventDetailView(doc, 0, &detail);
}

}  // namespace

TEST(DocViewOwner, ADocumentMadeWhereADestroyedOneWasStartsWithoutItsViews) {
  doctest::ScopedConfigHome config;
  CDocViewOwner owner;
  ScopedOwner installed(owner);
  DocStorage storage;
  StubView list, detail;
  StubSpectrum spectrum(0, -1);

  CTarvexDoc* first = storage.Make();
  OpenViews(owner, *first, list, detail, spectrum);
  ASSERT_EQ(owner.SlotView(*first, ViewSlot::Events), &list);
  ASSERT_EQ(owner.FindOctView(*first, 0, -1), &spectrum);
  ASSERT_EQ(owner.EventDetailViews(*first).at(0), &detail);
  ASSERT_TRUE(owner.HoldsEntryFor(first));

  first->~CTarvexDoc();
  EXPECT_FALSE(owner.HoldsEntryFor(first));
  EXPECT_EQ(owner.CheckEntries(), "");
  // Views that leave after their document went make no entry for it again.
  owner.ViewLeft(*first, &list);
  owner.ViewLeft(*first, &spectrum);
  owner.ViewLeft(*first, &detail);
  EXPECT_FALSE(owner.HoldsEntryFor(first));

  CTarvexDoc* second = storage.Make();
  ASSERT_EQ(second, first);
  for (int slot = 0; slot < int(ViewSlot::Count); ++slot) {
    EXPECT_EQ(owner.SlotView(*second, ViewSlot(slot)), nullptr) << "slot " << slot;
  }
  EXPECT_TRUE(owner.OctViews(*second).empty());
  EXPECT_EQ(owner.FindOctView(*second, 0, -1), nullptr);
  EXPECT_TRUE(owner.EventDetailViews(*second).empty());
  // A detail view set before the new document's events were announced has no place.
  owner.SetEventDetailView(*second, 0, &detail);
  EXPECT_TRUE(owner.EventDetailViews(*second).empty());
  second->~CTarvexDoc();
  EXPECT_FALSE(owner.HoldsEntryFor(second));
}

// The whole-registry check names an entry that outlived its document: one left while the owner
// was not the installed one, so it never heard of the document's end.
TEST(DocViewOwner, TheEntriesCheckNamesAnEntryOfADocumentThatIsGone) {
  doctest::ScopedConfigHome config;
  CDocViewOwner owner;
  StubView list;
  auto doc = std::make_unique<CTarvexDoc>();
  {
    ScopedOwner installed(owner);
    owner.SlotViewOpened(*doc, ViewSlot::Leq, &list);
    EXPECT_EQ(owner.CheckEntries(), "");
  }
  {
    doctest::RecordingViewOwner other;
    ScopedOwner elsewhere(other);
    doc.reset();  // its end goes to the other owner
  }
  ScopedOwner installed(owner);
  EXPECT_NE(owner.CheckEntries(), "");
}
