#pragma once
// The events list of a measurement: a summary table of the day figures above a list of the
// events with check boxes (included in the figures or not), and the save button that hands the
// events over for matching with flights.
#include <wx/button.h>
#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "resultviews/EventSound.h"
#include "resultviews/ui/ResultViewUi.h"
#include "shell/View.h"

class CEventsView : public CSlotView<ViewSlot::Events> {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;

  // Deletes the events of the selected rows and refreshes the document's views.
  void DeleteSelectedEvents();
  void OnCopyEvent();
  void OnDeleteEvent() { DeleteSelectedEvents(); }
  void OnSaveToExcel();
  void OnSaveEvent();

  wxListCtrl* GetList() const { return m_list; }
  wxButton* GetSaveButton() const { return m_save; }
  const eventsview::EventSound& GetSound() const { return m_sound; }

 protected:
  void FollowChange(DocChange what) override;

 private:
  void OnUpdate();
  // A row selected (item -1) or its check box set to included by the user.
  void OnClickEventList(long item, bool included);
  void OnDblclkEventList();
  void PlayEventRecording();
  void PlaceControls();
  void DrawSummary(wxDC& dc);

  resultui::ScrolledPage* m_page = nullptr;
  wxListCtrl* m_list = nullptr;
  wxButton* m_save = nullptr;
  bool m_rebuilding = false;  // the list is being rebuilt: its item changes are not the user's
  // What the list shows (it draws its rows from these texts): a document update that brings
  // the same texts only redraws the check boxes (fitting the columns measures the texts).
  struct Shown {
    int code = -1;
    std::vector<std::vector<std::string>> rows;
    bool operator==(const Shown&) const = default;
  };
  Shown m_shown;
  eventsview::EventSound m_sound;  // the selected event's recording, while it plays
};
