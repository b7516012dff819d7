/*
 * Shows one event of the document as a chart beside a list of its samples, the two linked by
 * m_cursor. SetEventIndex has to choose the event before UpdataList runs, as with -1 that method
 * returns without filling anything. Selecting a row moves m_cursor and asks for a paint; OnPaint
 * redraws the stored chart only if the size, event or cursor differ from those it was drawn for,
 * or if UpdataList has marked it stale. The copy commands do not use the stored chart: they draw
 * or format anew.
 */
#include "resultviews/ui/EventDetailView.h"

#include <wx/dcclient.h>

#include <algorithm>

#include "foundation/StringTable.h"
#include "resultviews/EventDetailChart.h"
#include "resultviews/ui/ResultViewUi.h"
#include "platform/gui/CanvasPaint.h"
#include "platform/gui/FileDialogs.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/DocViewOwner.h"

CEventDetailView::~CEventDetailView() = default;

bool CEventDetailView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CView::CreateView(frame, doc)) return false;
  try {
    m_list = new wxListCtrl(this, 5102, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxBORDER_SIMPLE);
    // The columns for file type 10 are only a start: UpdataList puts in those of the document's
    // own type.
    resultui::SetColumns(m_list, eventdetail::ListColumns(10));
    resultui::HeaderFollowsScrolling(m_list);
    // With this style the toolkit does not erase the background before a paint, which avoids
    // flicker. OnPaint therefore has to fill its area itself, even when it has no event to show.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CEventDetailView::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      PlaceControls();
      Refresh();
      e.Skip();
    });
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnSelectionChanged(); });
    m_list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent&) {
      resultui::PopupCommands(this, {{32877, "复制事件"}, {32837, "保存到Excel"}});
    });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) {
      resultui::PopupCommands(this, {{32838, "复制图形"}, {32860, "复制文本"}});
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnMenuExportBitmap(); }, WxId(32838));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnMenuExportTxt(); }, WxId(32860));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnMenuExportExcel(); }, WxId(32837));
    Bind(wxEVT_MENU, [](wxCommandEvent&) {}, WxId(32877));  // nothing to copy here
  } catch (...) {
    // A failure is reported but the view still counts as created, so m_list may be null later;
    // PlaceControls and UpdataList test it.
    resultui::ReportError(this, "CEventDetailView::OnCreate()");
  }
  return true;
}

void CEventDetailView::OnInitialUpdate() {
  try {
    resultui::FillFrame(this);
    PlaceControls();
    UpdataList();
  } catch (...) {
    resultui::ReportError(this, " CEventDetailView::OnInitialUpdate()");
  }
}

void CEventDetailView::FollowChange(DocChange what) {
  if (Touches(what, kDataEventsOrFigures)) UpdataList();
}

void CEventDetailView::PlaceControls() {
  if (!m_list) return;
  wxSize c = GetClientSize();
  // The list takes the odd pixel: a client width of 801 gives the chart 400 and the list 401,
  // starting at 400.
  m_list->SetSize(c.x / 2, 0, c.x - c.x / 2, c.y);
}

void CEventDetailView::UpdataList() {
  m_pictureEvent = -1;  // the chart is drawn again at its next paint
  if (!m_list || !m_pDocument || m_eventIndex == -1) return;
  CTarvexDoc& doc = *m_pDocument;
  if (CChildFrame* frame = GetParentFrame()) {
    frame->SetCaptionText(eventdetail::Caption(doc, m_eventIndex));
    frame->UpdateFrameTitle();
  }
  resultui::SetColumns(m_list, eventdetail::ListColumns(doc.FileType()));
  // A view left over from an earlier event list shows nothing rather than an error.
  if (m_eventIndex < 0 || m_eventIndex >= int(doc.Events().size())) return;
  try {
    for (const auto& row : eventdetail::Rows(doc, m_eventIndex)) resultui::AddRow(m_list, row);
    resultui::FitColumns(m_list);
  } catch (...) {
    resultui::ReportError(this, "UpdataList()");
  }
  Refresh();
}

void CEventDetailView::OnSelectionChanged() {
  int item = resultui::FirstSelected(m_list);
  if (item < 0) return;
  // The row number is used as the sample number, so the rows must stay in sample order for the
  // cursor to mark the right sample.
  m_cursor = item;
  Refresh();
}

tarvex::canvas::Canvas CEventDetailView::RenderChart() {
  wxSize c = GetClientSize();
  tarvex::canvas::Canvas canvas(std::max(c.x / 2, 1), std::max(c.y, 1));
  eventdetail::Draw(canvas, *m_pDocument, m_eventIndex, m_cursor);
  return canvas;
}

void CEventDetailView::OnPaint(wxPaintEvent&) {
  // Created before any early return: a paint handler that makes no wxPaintDC can leave the area
  // invalid, and the paint event then keeps coming back.
  wxPaintDC dc(this);
  const auto blank = [&dc] {
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
  };
  if (!m_pDocument) return blank();
  if (m_eventIndex < 0 || m_eventIndex >= int(m_pDocument->Events().size())) return blank();
  try {
    // The chart fills the left half, the list the right one. A chart of the same size is drawn
    // over (the chart clears its page first): no new picture made and cleared each time.
    const wxSize c = GetClientSize();
    const int w = std::max(c.x / 2, 1), h = std::max(c.y, 1);
    if (!m_picture || m_picture->Width() != w || m_picture->Height() != h) {
      m_picture.emplace(w, h);
      // Negative event numbers were turned away above, so -1 cannot match m_eventIndex and the new
      // canvas is sure to be drawn on.
      m_pictureEvent = -1;
    }
    if (m_pictureEvent != m_eventIndex || m_pictureCursor != m_cursor) {
      eventdetail::Draw(*m_picture, *m_pDocument, m_eventIndex, m_cursor);
      // Noted only after Draw returns, so a chart whose drawing threw is tried again at the next
      // paint.
      m_pictureEvent = m_eventIndex;
      m_pictureCursor = m_cursor;
    }
    m_windowPicture.Paint(dc, *m_picture, GetUpdateRegion());
  } catch (...) {
    resultui::ReportError(this, "CEventDetailView::DoDraw()");
  }
}

void CEventDetailView::OnMenuExportBitmap() {
  try {
    resultui::PutPicture(RenderChart());
  } catch (...) {
    resultui::ReportError(this, "OnMenuExportBitmap()");
  }
}

void CEventDetailView::OnMenuExportTxt() {
  try {
    resultui::PutText(eventdetail::CopyText(*m_pDocument, m_eventIndex, m_cursor));
  } catch (...) {
    resultui::ReportError(this, "OnMenuExportTxt()");
  }
}

void CEventDetailView::OnMenuExportExcel() {
  if (!m_pDocument) return;
  const std::optional<std::string> path =
      tarvex::gui::ChooseSavePath({this, LoadStr(5103), "", "Excel Files(*.xlsx)|*.xlsx", "xlsx", "", ""});
  if (!path) return;
  std::string text = eventdetail::ExportText(m_pDocument->FileType(), resultui::ListTexts(m_list));
  // Events are indexed from 0 but numbered from 1 in the sheet name: index 0 gives the number 1.
  std::string sheet = LoadStr(5090) + std::to_string(m_eventIndex + 1) + LoadStr(5102);
  std::string error;
  if (!resultviews::SaveTableWorkbook(*path, sheet, text, &error))
    resultui::Message(this, "文件不可用: " + error);
}
