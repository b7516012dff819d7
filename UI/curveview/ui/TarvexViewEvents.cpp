// The curve view's event commands: its own recognition on a level channel, hiding the events,
// adding events to the document by dragging or by typed times, the enable rules of three
// document commands, and the view's part of context menu 4063.
#include <wx/menu.h>

#include <algorithm>
#include <utility>

#include "curveview/CurveEdits.h"
#include "curveview/ui/AddEvent.h"
#include "curveview/ui/TarvexView.h"
#include "curveview/ui/ViewGuard.h"
#include "document/TarvexDoc.h"
#include "foundation/StringTable.h"
#include "shell/CommandIds.h"

namespace {

// An empty message means the range needs no remark and no box appears. Whether to go on is not
// decided here: the callers read showDialog and add from the same reaction.
void ShowReaction(const AddEventReaction& how) {
  if (how.message.empty()) return;
  if (how.caption.empty())
    DocMessageBox(how.message);
  else
    DocMessageBox(how.message, how.caption);
}

// The range check comes before the cast to size_t, which would turn an index of -1 into a huge
// one. An index outside the samples gives time 0.
std::int64_t SampleTime(const CTarvexDoc& doc, int k) {
  if (k < 0 || k >= doc.GetSampleCount()) return 0;
  return doc.Samples().Time(std::size_t(k));
}

}  // namespace

void CTarvexView::BindEventCommands() {
  // The returned binding outlives this call, so the handler pointer is captured by value.
  auto command = [this](int id, void (CTarvexView::*handler)()) {
    Bind(wxEVT_MENU, [this, handler](wxCommandEvent&) { (this->*handler)(); }, WxId(id));
  };
  command(5050, &CTarvexView::OnEventRecognize);
  command(5051, &CTarvexView::OnCancelEventRecognize);
  command(32847, &CTarvexView::OnAddEventMenu);
  command(32848, &CTarvexView::OnAddEventMenuTime);
  command(5056, &CTarvexView::OnSetSelectedData);
  command(5057, &CTarvexView::OnDeleteSelectedData);
  command(5058, &CTarvexView::OnUndoEdit);
  command(5059, &CTarvexView::OnRestoreOriginal);
  command(5060, &CTarvexView::OnSetUnselectedData);
  command(5061, &CTarvexView::OnDeleteUnselectedData);
  command(5064, &CTarvexView::OnCalculateEvent);
  command(5065, &CTarvexView::OnCalculateAllData);
  command(7006, &CTarvexView::OnCalculateIntervals);
  command(5075, &CTarvexView::OnCopyPicture);
  command(5076, &CTarvexView::OnCopySelectedData);
  command(5078, &CTarvexView::OnCopySelectedEvents);
  // A handler that does not skip the event ends it here, so 5077 does nothing and goes no further
  // up the windows.
  Bind(wxEVT_MENU, [](wxCommandEvent&) {}, WxId(5077));
  // "噪声分析" and "等效声级分析" work on the document's own data only.
  for (int id : {ID_NOISE_ANALYSIS, ID_LEQ_ANALYSIS})
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
      // Without document input the command is greyed here and the search for a handler ends.
      // Otherwise Skip leaves the decision to the next handler.
      if (!m_state.Kind().documentInput)
        e.Enable(false);
      else
        e.Skip();
    }, WxId(id));
}

// The ids must match those bound in BindEventCommands, or an item would not reach its handler.
void CTarvexView::AppendEventMenus(wxMenu& popup) {
  // The text after the tab is the command's key, which the menu shows in its key column.
  auto item = [](wxMenu& m, int id, const char* text) { m.Append(WxId(id), wxString::FromUTF8(text)); };
  item(popup, 5050, "事件识别\tCtrl+R");
  item(popup, 5051, "取消事件识别\tShift+R");
  popup.AppendSeparator();
  // The submenu is made with new because the popup owns and deletes it once appended.
  auto* values = new wxMenu;
  item(*values, 5056, "选中事件数据到指定值\tCtrl+E");
  item(*values, 5060, "没选中数据到指定值");
  popup.AppendSubMenu(values, wxString::FromUTF8("赋值操作"));
  auto* deletions = new wxMenu;
  item(*deletions, 5057, "删除选中事件数据\tDelete");
  item(*deletions, 5061, "删除没选中事件数据");
  popup.AppendSubMenu(deletions, wxString::FromUTF8("删除操作"));
  item(popup, 5058, "后退一步\tCtrl+Z");
  item(popup, 5059, "返回到原始曲线\tCtrl+B");
  popup.AppendSeparator();
  item(popup, 5064, "计算选中事件");
  item(popup, 5065, "计算全部数据");
  item(popup, 7006, "等间隔计算屏幕显示数据");
  popup.AppendSeparator();
  auto* copies = new wxMenu;
  item(*copies, 5075, "复制图形\tCtrl+C");
  item(*copies, 5076, "复制选中数据");
  item(*copies, 5078, "复制选中事件");
  popup.AppendSubMenu(copies, wxString::FromUTF8("复制操作"));
}

void CTarvexView::OnEventRecognize() {
  viewguard::Run("OnEventRecognize", [&] {
    // The setting counts channels from 1 and the slots from 0: channel 8 is slot 7, while 0 gives
    // -1 and is refused.
    const int slot = m_state.Settings().m_statChannel - 1;
    if (slot < 0 || slot >= 8) return;
    if (m_state.LogChannels()[std::size_t(slot)].m_sampleCount <= 0) {
      DocMessageBox(m_state.LogChannels()[std::size_t(slot)].m_columnName + LoadStr(kStrNoDataToRecognize));
      return;
    }
    m_state.RecognizeEventsOn(slot);
    DrawAllCurves();
  });
}

void CTarvexView::OnCancelEventRecognize() {
  viewguard::Run("OnCancelEventRecognize", [&] {
    // Slot -1 stands for no channel, so the redraw that follows shows no events.
    m_state.ShowEventsOn(-1);
    DrawAllCurves();
  });
}

void CTarvexView::OnAddEventMenu() { m_addEventMode = 1; }

// True means the dialog was shown, even if the user cancelled it; false means there was no
// document or the range was refused.
bool CTarvexView::AddEventFromDrag(int x) {
  if (!m_pDocument) return false;
  CTarvexDoc& doc = *m_pDocument;
  RedrawPic();  // without the rubber band
  const BandRect r = ClientBand();
  // A step of at least 1 keeps different pixels on different samples; with 0 both ends would fall
  // on Begin.
  const int step = std::max(DocRange().Step(), 1);
  // Pixels right of the margin become sample indices. With a margin of 40, left 0, step 5 and
  // Begin 100, x = 60 gives 20 * 5 + 100 = 200.
  int start = (m_selPoint.x - m_marginLeft - r.left) * step + DocRange().Begin();
  int end = (x - m_marginLeft - r.left) * step + DocRange().Begin();
  const AddEventReaction how = ReactToEventRange(doc.AdjustEventRange(start, end), false);
  ShowReaction(how);
  if (!how.showDialog) return false;
  CAddEvent dlg(this);
  dlg.SetEditable(0);
  const std::int64_t startTime = SampleTime(doc, start);
  const std::int64_t endTime = SampleTime(doc, end);
  dlg.SetRange(startTime, endTime);
  // A range may be shown yet not be addable, so OK alone does not add it.
  if (dlg.ShowModal() == wxID_OK && how.add) {
    doc.AddEvent(start, end);
    RedrawPic();
  }
  MouseOverCtrl(0, 0);
  // The range is marked after a cancel too.
  MarkedRange::Shared().Mark(start, end, startTime, endTime);
  return true;
}

void CTarvexView::OnAddEventMenuTime() {
  viewguard::Run("OnAddEventMenuTime", [&] {
    m_dbViewFlag = 0;
    // Without samples there is no first and last time to offer in the dialog.
    if (!m_pDocument || m_pDocument->GetSampleCount() == 0) return;
    CTarvexDoc& doc = *m_pDocument;
    CAddEvent dlg(this);
    dlg.SetEditable(1);
    dlg.SetRange(SampleTime(doc, 0), SampleTime(doc, doc.GetSampleCount() - 1));
    if (dlg.ShowModal() != wxID_OK) return;
    m_addEventStart = dlg.Start();
    m_addEventEnd = dlg.End();
    int start = doc.TimeToIndex(m_addEventStart);
    int end = doc.TimeToIndex(m_addEventEnd);
    // An index of -1 must not reach the range adjustment below, so it ends the command here.
    if (start == -1 || end == -1) {
      DocMessageBox("时间错误");
      return;
    }
    // The dialog has already been answered, so showDialog is not consulted and only add decides.
    const AddEventReaction how = ReactToEventRange(doc.AdjustEventRange(start, end), true);
    ShowReaction(how);
    if (how.add) {
      doc.AddEvent(start, end);
      RedrawPic();
    }
  });
}
