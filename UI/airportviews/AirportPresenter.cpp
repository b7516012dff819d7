/*
 * Moves an airport between the store's table object and the form. The table's current row is the
 * working copy: it is shown in the edits, filled back from them before a save, and checked there.
 * List rows and table entries share their indexes, so each change to the table's list is repeated
 * on the form at the same position. The modified flag decides whether leaving an edit asks first,
 * and the state decides which buttons and edits are enabled.
 */
#include "airportviews/AirportPresenter.h"

using namespace formsupport;

namespace {
const std::string kClass = "CAirPortView::";
}

void AirportPresenter::ShowCurrent() {
  // While this scope lives, change notifications caused by the fill are not taken for typing, so
  // showing an airport does not mark it modified.
  FillGuard::Scope filling(fill_);
  form_.ShowFields(table_.current.airportname, table_.current.describe);
}

void AirportPresenter::SaveEditsToCurrent() {
  table_.current.airportname = form_.NameText();
  table_.current.describe = form_.DescribeText();
}

void AirportPresenter::SetState(FormState state) {
  state_ = state;
  // The buttons depend on the number of rows too, so handlers that add or remove a row call this
  // afterwards.
  form_.EnableButtons(ButtonsFor(state, form_.ListCount()));
  form_.EnableEdits(state == Edit);
}

void AirportPresenter::OnInitialUpdate() {
  // A store that cannot be read leaves the form empty (and says why) rather than unmade.
  Guard(kClass + "OnInitialUpdate", [&] {
    table_.Load();
    for (const AirportRow& a : table_.airports) form_.InsertListItem(form_.ListCount(), a.airportname);
    table_.SetModified(false);
    if (form_.ListCount() > 0) {
      form_.SetListSelection(0);
      ShowCurrent();
    }
  });
  // Stays outside the guarded body so that the buttons and edits are set even when loading failed.
  SetState(Browse);
}

void AirportPresenter::OnBnClickedBtnAdd() {
  Guard(kClass + "OnBnClickedBtnAdd", [&] {
    SetState(Edit);
    // This leaves the current id empty, which is how cancel and the list switch recognise an
    // airport that has not been stored yet.
    table_.ClearCurrent();
    form_.FocusName();
    ShowCurrent();
  });
}

void AirportPresenter::OnBnClickedBtnModify() {
  Guard(kClass + "OnBnClickedBtnModify", [&] {
    SetState(Edit);
    form_.FocusName();
    SaveEditsToCurrent();
  });
}

void AirportPresenter::OnBnClickedBtnCancel() {
  Guard(kClass + "OnBnClickedBtnCancel", [&] {
    if (table_.IsModified() &&
        ShowMessageBox(msgkind::Question, "机场数据未保存，是否取消？") != mb::IDOK)
      return;
    // A new airport has no id to look up, so cancelling returns to the row still selected in the
    // list; an existing one is found by its id.
    int pos = table_.current.aid.empty() ? form_.ListSelection() : table_.IndexOf(table_.current.aid);
    table_.Select(pos);
    ShowCurrent();
    table_.SetModified(false);
    SetState(Browse);
  });
}

void AirportPresenter::OnBnClickedBtnDelete() {
  Guard(kClass + "OnBnClickedBtnDelete", [&] {
    // A copy, because the current row changes to another airport further down.
    const std::string aid = table_.current.aid;
    if (ShowMessageBox(msgkind::Question, "确定要删除当前机场数据吗？") != mb::IDOK) return;
    // Points and reports of the airport would refer to an airport that no longer exists.
    if (table_.HasMonitorPoints(aid)) {
      ShowMessageBox(msgkind::Warning, "无法删除当前机场，请先删除关联测点！");
      return;
    }
    if (table_.HasReports(aid)) {
      ShowMessageBox(msgkind::Warning, "无法删除当前机场，请先删除关联日报表！");
      return;
    }
    // The list row of the airport, found by its place in the table's list before it goes.
    const int row = table_.IndexOf(aid);
    if (!table_.Delete(aid)) {
      ShowInfoMessage("机场数据删除失败！");
      return;
    }
    if (row >= 0 && row < form_.ListCount()) form_.DeleteListItem(row);
    table_.Select(0);
    form_.SetListSelection(form_.ListCount() > 0 ? 0 : -1);
    ShowCurrent();
    SetState(Browse);
    ShowInfoMessage("机场数据删除成功！");
  });
}

// Checks the table's current row, not the edits, so the edits must be copied there first. The
// first failing check wins, and the limits are inclusive: a name of length 20 passes and one of 21
// is refused.
bool AirportPresenter::ValidateInput() {
  const AirportRow& a = table_.current;
  const char* refusal = nullptr;
  if (a.airportname.empty()) refusal = "请输入机场名称！";
  else if (!table_.IsNameUnique()) refusal = "机场名称不能重复！";
  else if (Utf16Length(a.airportname) > kNameLength) refusal = "机场名称长度非法";
  else if (Utf16Length(a.describe) > kDescribeLength) refusal = "描述长度非法";
  if (!refusal) return true;
  ShowMessageBox(msgkind::Warning, refusal);
  return false;
}

void AirportPresenter::OnBnClickedBtnSave() {
  Guard(kClass + "OnBnClickedBtnSave", [&] {
    SaveEditsToCurrent();
    if (!ValidateInput()) return;
    if (!table_.Save()) {
      // Nothing was stored: the form stays in the edit state with the user's input.
      ShowMessageBox(msgkind::Error, "机场数据保存失败！");
      return;
    }
    // Equal counts mean that an existing airport was saved. With three rows on the form, a new
    // airport makes four in the table, so the other branch adds its row at the top.
    if (int(table_.airports.size()) == form_.ListCount()) {
      int pos = table_.IndexOf(table_.current.aid);
      if (pos != -1) {
        // The form has no call to rename a row, so it is removed and inserted again at the same
        // place, which also makes it necessary to select it again.
        form_.DeleteListItem(pos);
        form_.InsertListItem(pos, table_.current.airportname);
        form_.SetListSelection(pos);
      }
    } else {
      form_.InsertListItem(0, table_.current.airportname);
      form_.SetListSelection(0);
    }
    SetState(Browse);
    table_.SetModified(false);
    ShowInfoMessage("机场数据保存成功！");
  });
}

void AirportPresenter::OnLbnSelchangeLstAirport() {
  Guard(kClass + "OnLbnSelchangeLstAirport", [&] {
    if (table_.IsModified() &&
        ShowMessageBox(msgkind::Question, "机场信息未保存, 确认要切换机场信息吗？") != mb::IDOK) {
      // Declining puts the selection back on the airport being edited; one without an id has no
      // row yet, so row 0 is selected.
      form_.SetListSelection(table_.current.aid.empty() ? 0 : table_.IndexOf(table_.current.aid));
      return;
    }
    table_.Select(form_.ListSelection());
    table_.SetModified(false);
    ShowCurrent();
    SetState(Browse);
  });
}

void AirportPresenter::OnUserChange() {
  if (!fill_.Filling()) table_.SetModified(true);
}

void AirportPresenter::OnChangeEdtAirportname() {
  Guard(kClass + "OnChangeEdtAirportname", [&] { OnUserChange(); });
}

void AirportPresenter::OnChangeEdtDesc() {
  Guard(kClass + "OnChangeEdtDesc", [&] { OnUserChange(); });
}
