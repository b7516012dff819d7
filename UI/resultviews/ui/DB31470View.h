#pragma once
// The DB31/470 evaluation: the table of basic information and levels, and below it the events
// that entered the evaluation, which the user can remove from it. When the document's events
// change (a new noise analysis, events deleted or added), the evaluation is made again from
// them.
#include <wx/listctrl.h>

#include <array>
#include <optional>
#include <vector>

#include "resultviews/ui/ResultViewUi.h"
#include "shell/View.h"

class CDB31470View : public CSlotView<&CTarvexDoc::m_pDb31470View> {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;
  void OnInitialUpdate() override;
  void OnDocumentUpdate() override;

  void OnDeleteEvent();
  void OnSaveToExcel();
  wxListCtrl* GetList() const { return m_list; }

 private:
  void OnUpdate();
  void DrawTable(wxDC& dc);

  resultui::ScrolledPage* m_page = nullptr;
  wxListCtrl* m_list = nullptr;
  // The events (start, end, detection maximum) the evaluation was last made from: when the
  // document's events change, the evaluation follows them.
  std::optional<std::vector<std::array<int, 3>>> m_source;
};
