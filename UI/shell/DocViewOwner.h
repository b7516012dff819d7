#pragma once
// The owner of the documents' views on the user interface's side. Every change a document
// announces reaches it twice: before the views follow, it closes the views that show what the
// change took away (the results of the data before a read, the spectra and details of events
// that went); after, it opens what the change calls for (the events list once the events are
// analysed) and brings the property grid up to date. No view is opened or closed by the
// document or by the readers.
#include "shell/ShellDoc.h"

class CDocViewOwner : public IDocViewOwner {
 public:
  void BeforeViewsFollow(CTarvexDoc& doc, DocChange what) override;
  void AfterViewsFollowed(CTarvexDoc& doc, DocChange what) override;

  // The views of doc that show the results of its data (spectra, statistics, DB31/470, event
  // details, and the events list unless the data's events are analysed) close: the data they
  // were made from went. An events list that stays is refilled in place.
  static void CloseResultViews(CTarvexDoc& doc);
  // The views of doc that show one event, or a spectrum of one, close: the list changed.
  static void CloseEventViews(CTarvexDoc& doc);
};
