/*
 * Lists the document's events under a drawn summary and lets the user include, play, copy, delete,
 * export or hand them over. The rows are texts held in m_shown, which the virtual list reads by
 * pointer, while the check boxes read their flags from the document. Row i stands for event i, so
 * row numbers serve as event indexes. OnUpdate brings document changes into the list; a click goes
 * the other way, through OnClickEventList into the document. m_rebuilding keeps item changes
 * raised by a rebuild from being taken for clicks.
 */
#include "resultviews/ui/EventsView.h"

#include <wx/dcclient.h>

#include <functional>
#include <stdexcept>

#include "airportstore/DataManager.h"
#include "airportviews/ui/ChooseMonitorPointDlg.h"
#include "foundation/StringTable.h"
#include "resultviews/EventsTable.h"
#include "resultviews/ui/ResultViewUi.h"
#include "platform/gui/CanvasPaint.h"
#include "platform/gui/FileDialogs.h"
#include "shell/ChildFrame.h"
#include "shell/CommandIds.h"
#include "shell/MainFrame.h"
#include "foundation/ExceptionText.h"

namespace {
constexpr int kListId = 5102;
constexpr int kSummaryHeight = 125;

// The list draws its rows from the texts the view keeps (a virtual list): showing a new event
// list costs nothing per cell, and each check box shows its event's flag in the document.
class EventsList : public wxListCtrl {
 public:
  EventsList(wxWindow* parent, const std::vector<std::vector<std::string>>* rows,
             std::function<bool(long)> included)
      : wxListCtrl(parent, kListId, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES),
        m_rows(rows),
        m_included(std::move(included)) {
    m_short.SetTextColour(wxColour(255, 0, 0));
  }

  wxString OnGetItemText(long item, long column) const override {
    const std::vector<std::string>* row = Row(item);
    return row && column >= 0 && std::size_t(column) < row->size() ? wxString::FromUTF8((*row)[std::size_t(column)])
                                                                  : wxString();
  }
  wxItemAttr* OnGetItemAttr(long item) const override {
    const std::vector<std::string>* row = Row(item);
    // Column 5 holds the duration text. A null attribute leaves the row in its default look.
    // m_short stays a member of the list and is mutable because this const method hands out a
    // non-const pointer to it.
    return row && row->size() > 5 && eventsview::IsShortDuration((*row)[5]) ? &m_short : nullptr;
  }
  bool OnGetItemIsChecked(long item) const override { return Row(item) && m_included(item); }

 private:
  // Null for a number outside the rows, which the three callbacks above turn into an empty text,
  // no colour and an unchecked box. The pointer is valid only until the rows are replaced.
  const std::vector<std::string>* Row(long item) const {
    return item >= 0 && std::size_t(item) < m_rows->size() ? &(*m_rows)[std::size_t(item)] : nullptr;
  }
  const std::vector<std::vector<std::string>>* m_rows;
  std::function<bool(long)> m_included;
  mutable wxItemAttr m_short;  // a short event's row is red
};
}  // namespace

bool CEventsView::CreateView(CChildFrame* frame, CTarvexDoc* doc) {
  if (!CSlotView::CreateView(frame, doc)) return false;
  try {
    // The summary above the list; a view smaller than 600 x 300 scrolls.
    m_page = new resultui::ScrolledPage(this, wxSize(600, 300));
    // The flag is looked up each time the list asks, so a change in the document needs no more
    // than a refresh to show. The range test covers a moment when the document has fewer events
    // than the list has rows.
    m_list = new EventsList(m_page, &m_shown.rows, [this](long item) {
      return m_pDocument && std::size_t(item) < m_pDocument->Events().size() &&
             m_pDocument->Events()[std::size_t(item)].m_included != 0;
    });
    m_list->EnableCheckBoxes(true);
    resultui::HeaderFollowsScrolling(m_list);
    m_save = new wxButton(m_page, WxId(63001), wxString::FromUTF8("保存"), wxPoint(650, 10),
                          wxSize(80, 25));
    m_save->SetFont(wxFont(wxFontInfo(8).FaceName("Tahoma")));
    m_page->paint = [this](wxDC& dc, wxSize) { DrawSummary(dc); };
    m_page->layout = [this](wxSize) { PlaceControls(); };
    // A check box's click tells the new state of its row: the list holds none of its own.
    m_list->Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& e) { OnClickEventList(e.GetIndex(), true); });
    m_list->Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& e) { OnClickEventList(e.GetIndex(), false); });
    // Here -1 stands for no changed box: the flags go back as they are and the selected row's
    // recording is played.
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { OnClickEventList(-1, false); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnDblclkEventList(); });
    m_list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent&) {
      resultui::PopupCommands(this, {{32836, "删除事件"}, {32877, "复制事件"}, {32837, "保存到Excel"}});
    });
    m_page->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) {
      resultui::PopupCommands(this, {{32877, "复制事件"}, {32837, "保存到Excel"}});
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDeleteEvent(); }, WxId(32836));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCopyEvent(); }, WxId(32877));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSaveToExcel(); }, WxId(32837));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveEvent(); }, WxId(63001));
  } catch (...) {
    resultui::ReportError(this, "CEventsView::OnCreate()");
  }
  return true;
}

void CEventsView::OnInitialUpdate() {
  resultui::FillFrame(this);
  PlaceControls();
  // The list shows the document's events from the start.
  OnUpdate();
}

void CEventsView::FollowChange(DocChange what) {
  if (Touches(what, kDataEventsOrFigures)) OnUpdate();
}

void CEventsView::PlaceControls() {
  if (!m_list || !m_save || !m_page) return;
  try {
    const wxSize page = m_page->PageSize();
    // On a page of 600 x 300 the button sits at x 480, which leaves 40 free at its right, and the
    // list gets the 175 below the summary.
    m_page->Place(m_save, page.x - 120, 10, 80, 25);
    m_page->Place(m_list, 0, kSummaryHeight, page.x, page.y - kSummaryHeight);
  } catch (...) {
    resultui::ReportError(this, "CEventsView::OnSize()");
  }
}

void CEventsView::OnUpdate() {
  if (!m_list || !m_pDocument) return;
  CTarvexDoc& doc = *m_pDocument;
  m_rebuilding = true;
  try {
    if (CChildFrame* frame = GetParentFrame()) {
      frame->SetCaptionText(eventsview::Caption(doc));
      frame->UpdateFrameTitle();
    }
    // The list shows the events of an analysis: a read's own events, not yet measured, are not
    // listed (their figures are none of the list's) until 噪声分析 measures them.
    Shown shown{doc.FileType(), {}};
    // One row for each event in document order, none skipped: this is what lets a row number be
    // used as an event index.
    if (doc.EventsAnalysed())
      for (int i = 0; i < int(doc.Events().size()); ++i) shown.rows.push_back(eventsview::RowTexts(doc, i));
    m_list->Freeze();
    // With the same texts and count the costly steps are left out and only the boxes are redrawn.
    // The count is compared too because a rebuild that threw after storing the rows would leave
    // equal texts beside an old count.
    if (shown != m_shown || m_list->GetItemCount() != int(shown.rows.size())) {
      // Emptied first: the list may ask for texts while its columns are exchanged, and the old
      // rows must not appear under the new columns.
      m_shown = Shown();
      resultui::SetColumns(m_list, eventsview::ListColumns(doc.FileType()));
      m_shown = std::move(shown);
      m_list->SetItemCount(long(m_shown.rows.size()));
      resultui::FitColumns(m_list);
    }
    m_list->Refresh();  // the check boxes show the document's flags
    m_list->Thaw();
  } catch (...) {
    // Every Freeze needs its Thaw; without this one the list would stay unpainted after an error.
    if (m_list->IsFrozen()) m_list->Thaw();
    resultui::ReportError(this, "OnUpdate()");
  }
  // Reached after an error as well, so a failed rebuild does not leave the user's later clicks
  // ignored.
  m_rebuilding = false;
  m_page->Refresh();
}

void CEventsView::OnClickEventList(long item, bool included) {
  if (m_rebuilding || !m_pDocument) return;
  try {
    std::vector<bool> checked;
    // The clicked row takes its state from the event, because the document's flag is changed only
    // by the call below. With three rows and row 1 just unchecked, checked holds the state of row
    // 0, false, and the state of row 2. An item of -1 matches no row, so all states are read back.
    for (int i = 0; i < m_list->GetItemCount(); ++i) checked.push_back(i == item ? included : m_list->IsItemChecked(i));
    m_pDocument->SetEventsIncluded(checked, this);
    // The box is drawn from the document's flag, so the row is redrawn after the flag has been
    // set, not before.
    if (item >= 0 && item < m_list->GetItemCount()) m_list->RefreshItem(item);
    PlayEventRecording();
    m_page->Refresh();
  } catch (...) {
    resultui::ReportError(this, "OnClickEventList()");
  }
}

void CEventsView::PlayEventRecording() {
  int item = resultui::FirstSelected(m_list);
  if (item < 0 || item >= int(m_pDocument->Events().size())) return;
  std::filesystem::path file = eventsview::FindRecording(*m_pDocument, item);
  if (file.empty()) return;
  // Through the program's own sound output; a new request takes the place of the one playing.
  std::string error;
  // A recording that cannot be played only puts a text in the status bar; no message box
  // interrupts the user's way through the rows.
  if (!m_sound.Play(file, error))
    if (CChildFrame* frame = GetParentFrame())
      if (CMainFrame* main = frame->GetMainFrame()) main->SetStatusText(wxString::FromUTF8(error));
}

void CEventsView::OnDblclkEventList() {
  try {
    int item = resultui::FirstSelected(m_list);
    if (item < 0) return;
    if (CChildFrame* frame = GetParentFrame())
      if (CMainFrame* main = frame->GetMainFrame()) main->ShowEventDetailView(item);
  } catch (...) {
    resultui::ReportError(this, "CEventsView::OnDblclkEventList()");
  }
}

void CEventsView::OnCopyEvent() {
  int item = resultui::FirstSelected(m_list);
  if (item < 0 || !m_pDocument || item >= int(m_pDocument->Events().size())) return;
  resultui::PutText(eventsview::CopyText(*m_pDocument, item));
}

void CEventsView::DeleteSelectedEvents() {
  if (!m_pDocument || !m_list) return;
  std::vector<int> selected = resultui::SelectedItems(m_list);
  if (selected.empty()) return;
  m_pDocument->DeleteEventsAt(selected);
}

void CEventsView::OnSaveToExcel() {
  if (!m_pDocument) return;
  const std::optional<std::string> path =
      tarvex::gui::ChooseSavePath({this, "将文件保存到", "data.xlsx", "Excel Files(*.xlsx)|*.xlsx", "xlsx", "", ""});
  if (!path) return;
  if (m_pDocument->GetSampleCount() == 0) {
    resultui::Message(this, LoadStr(5100));
    return;
  }
  std::string text = eventsview::ExportText(*m_pDocument, resultui::ListTexts(m_list));
  std::string error;
  if (!resultviews::SaveTableWorkbook(*path, LoadStr(5091), text, &error)) {
    resultui::Message(this, "文件不可用: " + error);
    return;
  }
  resultui::Message(this, "保存成功");
}

void CEventsView::OnSaveEvent() {
  if (!m_pDocument) return;
  try {
    // With no event included there is nothing to match, so neither the data store nor the dialog
    // is touched.
    if (m_pDocument->Figures().includedEvents == 0) {
      resultui::Message(this, "无有效飞行事件");
      return;
    }
    CorrelationManager* manager = GetDataManager().correlationManager;
    if (!manager) throw std::runtime_error("the airport data store is not open");
    // Must come before the dialog, because the matching started from there needs the events to be
    // in the manager already.
    eventsview::HandOverEvents(*m_pDocument, *manager);
    // The choice of airport and point runs the matching and stores the result.
    RunChooseMonitorPointDlg();
  } catch (const std::exception& e) {
    resultui::Message(this, "CEventsView:" + ExceptionText(e));
  } catch (...) {
    resultui::ReportError(this, "CEventsView::OnSaveEvent()");
  }
}

void CEventsView::DrawSummary(wxDC& dc) {
  if (!m_pDocument) return;
  try {
    // Set at each paint of the summary, so the button follows the document's file type without a
    // call of its own.
    if (m_save) m_save->Enable(eventsview::SaveEnabled(m_pDocument->FileType()));
    tarvex::canvas::Canvas canvas(600, kSummaryHeight);
    eventsview::DrawSummary(canvas, *m_pDocument);
    tarvex::gui::PaintCanvas(dc, canvas);
  } catch (...) {
    resultui::ReportError(this, "CEventsView::OnDraw()");
  }
}
