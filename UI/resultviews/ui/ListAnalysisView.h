#pragma once
// The statistics list: one row per statistics result of the curve view, twenty columns, and
// the export of the rows to the sheet "计算结果" of a workbook. A list key names the list that
// results are added to.
#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "shell/View.h"

struct StatisticsRecord;

class CListAnalysisView : public CView {
 public:
  bool CreateView(CChildFrame* frame, CTarvexDoc* doc) override;

  void OnExportToExcel();
  void AddMyColumn();
  void AddMyRecord(const StatisticsRecord& row);
  wxListCtrl* GetList() const { return m_list; }

  // What the view lists; empty while the view is free.
  const std::string& Key() const { return m_key; }

 private:
  std::string m_key;
  void SortBy(int column);

  wxListCtrl* m_list = nullptr;
  int m_sortColumn = -1;
  bool m_sortUp = true;
};
