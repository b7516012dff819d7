#pragma once
// The DB31/470 evaluation: the table of basic information and levels, and below it the events
// that entered the evaluation, which the user can remove from it. The document keeps the list
// (and the entries the user removed) in step with its events; the view shows it.
#include <wx/listctrl.h>


#include "resultviews/ui/ResultViewUi.h"
#include "shell/View.h"

class CDB31470View : public CSlotView<ViewSlot::Db31470> {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;

  void OnDeleteEvent();
  void OnSaveToExcel();
  wxListCtrl* GetList() const { return m_list; }

 protected:
  void FollowChange(DocChange what) override;

 private:
  void OnUpdate();
  void DrawTable(wxDC& dc);

  resultui::ScrolledPage* m_page = nullptr;
  wxListCtrl* m_list = nullptr;
};
