/*
 * Shows a table drawn on a canvas above a list of events, both inside one scrolling page.
 * CreateView builds the page and connects its paint and layout callbacks and the menu commands;
 * OnUpdate then reads the caption and the rows from the document, at the start and whenever
 * FollowChange sees a change that matters. The table has no stored copy: each paint draws it anew.
 * Deleting goes to the document, while the Excel export joins a freshly built table with the texts
 * the list holds.
 */
#include "resultviews/ui/DB31470View.h"

#include <wx/dcclient.h>

#include "foundation/StringTable.h"
#include "resultviews/Db31470Table.h"
#include "resultviews/ui/ResultViewUi.h"
#include "platform/gui/CanvasPaint.h"
#include "platform/gui/FileDialogs.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"

bool CDB31470View::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CSlotView::CreateView(frame, doc)) return false;
  // The table above the list; a view smaller than 900 x 320 scrolls.
  m_page = new resultui::ScrolledPage(this, wxSize(900, 320));
  m_list = new wxListCtrl(m_page, 5102, wxDefaultPosition, wxDefaultSize,
                          wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  resultui::SetColumns(m_list, {{"i", 30}, {"startTime", 145}, {"endTime", 145}, {"LAmax", 80}});
  resultui::HeaderFollowsScrolling(m_list);
  m_page->paint = [this](wxDC& dc, wxSize) { DrawTable(dc); };
  // The list starts at 160 because DrawTable's canvas is 160 high; change the two together. On a
  // page of 900 x 500 the list gets 340 of the height.
  m_page->layout = [this](wxSize page) { m_page->Place(m_list, 0, 160, page.x, page.y - 160); };
  m_page->Relayout();
  m_list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent&) {
    resultui::PopupCommands(this, {{32836, "删除事件"}, {32877, "复制事件"}, {32837, "保存到Excel"}});
  });
  m_page->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) {
    resultui::PopupCommands(this, {{32877, "复制事件"}, {32837, "保存到Excel"}});
  });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDeleteEvent(); }, WxId(32836));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSaveToExcel(); }, WxId(32837));
  Bind(wxEVT_MENU, [](wxCommandEvent&) {}, WxId(32877));  // nothing to copy here
  return true;
}

void CDB31470View::OnInitialUpdate() {
  resultui::FillFrame(this);
  OnUpdate();
}
void CDB31470View::FollowChange(DocChange what) {
  if (Touches(what, kDataEventsOrFigures)) OnUpdate();
}

void CDB31470View::OnUpdate() {
  // The document keeps the list and its figures in step with its events: shown as they are.
  if (!m_pDocument) return;
  if (CChildFrame* frame = GetParentFrame()) {
    frame->SetCaptionText(db31470view::Caption(*m_pDocument));
    frame->UpdateFrameTitle();
  }
  // Cleared first, since every row is added again below and the old ones would otherwise stay in
  // the list.
  m_list->DeleteAllItems();
  for (const auto& row : db31470view::EventRows(*m_pDocument)) resultui::AddRow(m_list, row);
  resultui::FitColumns(m_list);
  m_page->Refresh();
}

void CDB31470View::DrawTable(wxDC& dc) {
  if (!m_pDocument) return;
  tarvex::canvas::Canvas canvas(900, 160, tarvex::canvas::FromColorRef(m_pDocument->GetPageColor()));
  db31470view::DrawTable(canvas, *m_pDocument);
  tarvex::gui::PaintCanvas(dc, canvas);
}

void CDB31470View::OnDeleteEvent() {
  if (!m_pDocument) return;
  std::vector<int> selected = resultui::SelectedItems(m_list);
  if (selected.empty()) return;
  // The list is not touched here: its rows change when OnUpdate next reads the document.
  db31470view::DeleteEntries(*m_pDocument, selected);
}

void CDB31470View::OnSaveToExcel() {
  if (!m_pDocument) return;
  const std::optional<std::string> path = tarvex::gui::ChooseSavePath(
      {this, "将文件保存到", "db31470.xlsx", "Excel Files(*.xlsx)|*.xlsx", "xlsx", "", ""});
  if (!path) return;
  // Tested after the dialog: with no samples the user gets the message once a name is chosen, and
  // nothing is written.
  if (m_pDocument->GetSampleCount() == 0) {
    resultui::Message(this, LoadStr(5100));
    return;
  }
  std::string text = db31470view::ExportText(db31470view::BuildTable(*m_pDocument),
                                             resultui::ListTexts(m_list));
  // A sheet name may not hold "/".
  std::string error;
  if (!resultviews::SaveTableWorkbook(*path, "DB31-470", text, &error)) {
    resultui::Message(this, "文件不可用: " + error);
    return;
  }
  resultui::Message(this, LoadStr(5101));
}
