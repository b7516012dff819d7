/*
 * Collects statistics records in a sortable list that is fed by two messages, not by the document.
 * WM_NEW_STATISTICS_LIST names the list and sets up its columns, WM_ADD_STATISTICS_ROW adds to it;
 * both bring the frame to the front and can carry a record. The rows live only as texts in the
 * list: sorting reads them out, orders them and writes them back, and the export takes them in the
 * order shown.
 */
#include "resultviews/ui/ListAnalysisView.h"

#include <wx/msgdlg.h>

#include <algorithm>

#include "curveview/CurveStatistics.h"
#include "foundation/StringTable.h"
#include "platform/gui/AppMessage.h"
#include "resultviews/StatisticsList.h"
#include "resultviews/ui/ResultViewUi.h"
#include "platform/gui/FileDialogs.h"
#include "foundation/AppMessages.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"

bool CListAnalysisView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CView::CreateView(frame, doc)) return false;
  m_list = new wxListCtrl(this, 4072, wxDefaultPosition, wxDefaultSize,
                          wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_THEME);
  m_list->Hide();  // until the first row arrives
  resultui::HeaderFollowsScrolling(m_list);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    m_list->SetSize(GetClientSize());
    e.Skip();
  });
  m_list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent&) {
    resultui::PopupCommands(this, {{6012, "导出到excel"}});
  });
  m_list->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { SortBy(e.GetColumn()); });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnExportToExcel(); }, WxId(6012));

  // Captured by copy in both handlers, because this local is gone when CreateView returns, before
  // the messages come.
  auto show = [this] {
    if (CChildFrame* f = GetParentFrame()) f->ActivateFrame();
    m_list->SetSize(GetClientSize());
    m_list->Show();
  };
  BindAppMessage(this, WM_ADD_STATISTICS_ROW, [this, show](AppWParam, AppLParam l) {
    show();
    // A row may arrive before any new-list message, so the columns are put in here if they are not
    // there yet.
    if (m_list->GetColumnCount() != statisticslist::kColumnCount) AddMyColumn();
    if (const auto* row = reinterpret_cast<const StatisticsRecord*>(l)) AddMyRecord(*row);
    return AppResult(1);
  });
  BindAppMessage(this, WM_NEW_STATISTICS_LIST, [this, show](AppWParam w, AppLParam l) {
    // The message carries bare addresses, so the sender must keep the string and the record alive
    // until the handler has run. The key is copied into m_key; a null one gives an empty caption.
    const auto* key = reinterpret_cast<const std::string*>(w);
    m_key = key ? *key : std::string();
    if (CChildFrame* f = GetParentFrame()) {
      f->SetCaptionText(m_key);
      f->UpdateFrameTitle();
    }
    show();
    AddMyColumn();
    if (const auto* row = reinterpret_cast<const StatisticsRecord*>(l)) AddMyRecord(*row);
    return AppResult(1);
  });
  return true;
}

void CListAnalysisView::AddMyColumn() {
  try {
    resultui::SetColumns(m_list, statisticslist::Columns());
    resultui::FitColumns(m_list);
    // No column counts as sorted now, so the first click on any header sorts upwards.
    m_sortColumn = -1;
  } catch (...) {
    resultui::ReportError(this, "CListAnalysisView::AddMyColumn()");
  }
}

void CListAnalysisView::AddMyRecord(const StatisticsRecord& row) {
  try {
    resultui::AddRow(m_list, statisticslist::RowTexts(row));
    resultui::FitColumns(m_list);
  } catch (...) {
    resultui::ReportError(this, "CListAnalysisView::AddMyRecord()");
  }
}

void CListAnalysisView::SortBy(int column) {
  if (column < 0 || column >= m_list->GetColumnCount()) return;
  // A second click on the same header turns the order round; a click on another one starts upwards
  // again.
  m_sortUp = column == m_sortColumn ? !m_sortUp : true;
  m_sortColumn = column;
  auto rows = resultui::ListTexts(m_list);
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    const std::string& x = a[std::size_t(column)];
    const std::string& y = b[std::size_t(column)];
    // Numbers by value, dates and times by their text.
    char* endX = nullptr;
    char* endY = nullptr;
    double vx = std::strtod(x.c_str(), &endX), vy = std::strtod(y.c_str(), &endY);
    // Columns 0 and 1 are compared as text. In the others both cells must be numbers to their last
    // character: 9.5 then comes before 10.2, while as text 10.2 would come first. An empty cell
    // passes this test and counts as 0.
    bool numeric = column >= 2 && endX && !*endX && endY && !*endY;
    bool less = numeric ? vx < vy : x < y;
    bool greater = numeric ? vy < vx : y < x;
    // Downwards the comparison is swapped instead of the result being reversed, so rows with equal
    // cells keep their order in both directions.
    return m_sortUp ? less : greater;
  });
  m_list->DeleteAllItems();
  for (const auto& r : rows) resultui::AddRow(m_list, r);
}

void CListAnalysisView::OnExportToExcel() {
  const std::optional<std::string> chosen =
      tarvex::gui::ChooseSavePath({this, "", "", "Excel File (*xlsx)|*.xlsx", "xlsx", "",
                                   " 已存在，要把数据写入其中的“" + LoadStr(4171) + "”工作表吗？"});
  if (!chosen) return;
  const std::filesystem::path path = *chosen;
  std::vector<std::string> captions;
  // The captions are taken in column order, the same order as the cells that ListTexts reads from
  // the list.
  for (const auto& c : statisticslist::Columns()) captions.push_back(c.caption);
  std::string error;
  auto ask = [this] {
    return wxMessageBox(wxString::FromUTF8(LoadStr(4172)), wxString::FromUTF8(LoadStr(4172)),
                        wxOK | wxCANCEL, this) == wxOK;
  };
  auto result = statisticslist::Export(path, captions, resultui::ListTexts(m_list), ask, &error);
  // A result other than these three would end without a message.
  switch (result) {
    case statisticslist::ExportResult::Written:
      resultui::Message(this, LoadStr(4173));
      break;
    case statisticslist::ExportResult::RefusedXls:
      resultui::Message(this, "只能导出为 .xlsx 工作簿，请选择 .xlsx 文件", wxOK | wxICON_WARNING);
      break;
    case statisticslist::ExportResult::Failed:
      resultui::Message(this, "导出到excel失败: " + error, wxOK | wxICON_ERROR);
      break;
  }
}
