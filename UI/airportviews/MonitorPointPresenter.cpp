/*
 * Keeps three things in step: the form's fields, the current row of points_ and the mark on the
 * map page. Texts reach the form through Show, which remembers both what it gave and what the form
 * made of it, and come back through Read; SaveEditsToCurrent copies them into the current row. The
 * handlers move state_ between Browse and Edit, and the modified flag of points_ decides whether
 * leaving a point asks first. OnTimer polls the page until it is ready, then draws the current
 * point.
 */
#include "airportviews/MonitorPointPresenter.h"

#include <cstdlib>

#include "airportstore/SiteModel.h"
#include "airportstore/StoreChanges.h"
#include "foundation/Conversions.h"

using namespace formsupport;

namespace {
const std::string kClass = "CMonitorPointView::";

// A script result that counts as true: true, or a number whose low 16 bits are not 0.
bool TrueResult(const std::string& r) {
  if (r == "true") return true;
  char* end = nullptr;
  double v = std::strtod(r.c_str(), &end);
  // Empty text and text with anything after the number count as false, so "1x" is not a true
  // result.
  if (end == r.c_str() || *end) return false;
  // The fraction is dropped before the mask: "0.5" becomes 0 and is false, "-1" keeps all 16 bits
  // and is true, and "65536" has its only bit above them and is false.
  return (static_cast<long long>(v) & 0xFFFF) != 0;
}
}  // namespace

bool MonitorPointPresenter::IsMapNotReady() {
  std::string result;
  // A failed call counts as not ready, so callers need no error path of their own.
  if (!map_.CallScript("IsWebLoag", {}, &result)) return true;
  return !TrueResult(result);
}

void MonitorPointPresenter::Show(const MonitorPointFields& fields) {
  texts_ = fields;
  // While this scope lives, SetModifiedByUser ignores the change notifications that the fill
  // itself sets off; without it, showing a point would mark it as modified.
  FillGuard::Scope filling(fill_);
  form_.ShowFields(texts_);
  // Read back after the fill, as the baseline against which Read detects the user's changes.
  shown_ = form_.ReadFields();
}

// If the form cut a 25-character name to 20, shown_ and the new reading hold the same 20 and the
// 25 from texts_ are returned. The airport is not in the field list, so it comes back as the form
// reads it.
MonitorPointFields MonitorPointPresenter::Read() const {
  MonitorPointFields read = form_.ReadFields();
  // A field that reads as it read right after the fill was not changed by the user: its text is
  // the one given, also where the form could not show it (a text it cannot take, or longer
  // than the field), so a save never writes what the form made of it.
  for (std::string MonitorPointFields::*field :
       {&MonitorPointFields::name, &MonitorPointFields::loction, &MonitorPointFields::longitude,
        &MonitorPointFields::latitude, &MonitorPointFields::mainchannel, &MonitorPointFields::subchannel})
    if (read.*field == shown_.*field) read.*field = texts_.*field;
  return read;
}

void MonitorPointPresenter::ShowCurrent() {
  const MonitorPointRow& p = points_.current;
  Show({p.name, p.loction, site_.CodeToName(SiteModel::kAirports, p.aid), p.longitude, p.latitude,
        p.mainchannel, p.subchannel});
}

void MonitorPointPresenter::SaveEditsToCurrent() {
  texts_ = Read();
  MonitorPointRow& p = points_.current;
  p.name = texts_.name;
  // The row keeps the airport's code, not its name. ValidateInput relies on a name without a code
  // leaving aid empty.
  p.aid = site_.NameToCode(SiteModel::kAirports, texts_.airport);
  p.loction = texts_.loction;
  p.mainchannel = texts_.mainchannel;
  p.subchannel = texts_.subchannel;
  p.longitude = texts_.longitude;
  p.latitude = texts_.latitude;
}

void MonitorPointPresenter::FillAirportCombo() {
  form_.ClearAirports();
  if (const auto* airports = site_.GetCodeList(SiteModel::kAirports))
    for (const CodeItem& a : *airports) form_.AppendAirport(a.displayName);
}

void MonitorPointPresenter::SetState(FormState state) {
  state_ = state;
  // The buttons depend on the number of list rows, so handlers change the list before they call
  // SetState.
  form_.EnableButtons(ButtonsFor(state, form_.ListCount()));
  form_.EnableEdits(state == Edit);
}

void MonitorPointPresenter::SetModifiedByUser() {
  if (!fill_.Filling()) points_.SetModified(true);
}

// Shows the current airport and, when it has both coordinates, the current point.
void MonitorPointPresenter::MarkStoredPoint() {
  map_.CallScript("GetSearchCoordinate", {texts_.airport});
  if (!texts_.longitude.empty() && !texts_.latitude.empty())
    map_.CallScript("AddMark", {texts_.longitude, texts_.latitude});
}

void MonitorPointPresenter::OnInitialUpdate() {
  Guard(kClass + "OnInitialUpdate", [&] {
    map_.StartTimer();
    points_.Load();
    points_.SetModified(false);
    for (const MonitorPointRow& p : points_.monitorPoints) form_.InsertListItem(form_.ListCount(), p.name);
    site_.AirportsFromStore();
    // The airports are read from the store and listed before ShowCurrent turns the point's aid
    // into a name.
    FillAirportCombo();
    if (form_.ListCount() > 0) {
      form_.SetListSelection(0);
      ShowCurrent();
    }
  });
  // Stands outside the guarded block and after the list is filled, because the buttons follow the
  // list count.
  SetState(Browse);
}

void MonitorPointPresenter::OnStoreChanged(unsigned changes) {
  if (!(changes & store::kAirportsChanged)) return;
  Guard(kClass + "OnStoreChanged", [&] {
    // Read before the combo is cleared, since the refill may take the airport text with it.
    const MonitorPointFields entered = Read();
    FillAirportCombo();
    // Browsing: the current point's airport by its name now. Editing: what the user has
    // entered stays.
    if (state_ == Browse) {
      ShowCurrent();
      return;
    }
    Show(entered);
  });
}

void MonitorPointPresenter::OnTimer(int id) {
  if (id != 0) return;
  Guard(kClass + "OnTimer", [&] {
    // The script is asked only once the browser has loaded the page; until both tests pass, the
    // timer keeps running and the next tick tries again.
    if (!map_.LoadComplete() || IsMapNotReady()) return;
    map_.HandClientObject();
    MarkStoredPoint();
    // Stopped last: if handing over the object or marking the point throws, the timer goes on and
    // the step is repeated.
    map_.StopTimer();
  });
}

void MonitorPointPresenter::OnBnClickedBtnAdd() {
  Guard(kClass + "OnBnClickedBtnAdd", [&] {
    SetState(Edit);
    points_.ClearCurrent();
    form_.FocusName();
    ShowCurrent();
    if (!IsMapNotReady()) map_.CallScript("ClearAllMark");
  });
}

void MonitorPointPresenter::OnBnClickedBtnModify() {
  Guard(kClass + "OnBnClickedBtnModify", [&] {
    SetState(Edit);
    form_.FocusName();
    SaveEditsToCurrent();
  });
}

void MonitorPointPresenter::OnBnClickedBtnCancel() {
  Guard(kClass + "OnBnClickedBtnCancel", [&] {
    if (points_.IsModified() &&
        ShowMessageBox(msgkind::Question, "测点数据未保存，是否取消？") != mb::IDOK)
      return;
    // A new point has no mid yet, so cancelling it returns to the row selected in the list; a
    // stored point is found by its mid.
    int pos = points_.current.mid.empty() ? form_.ListSelection() : points_.IndexOf(points_.current.mid);
    points_.Select(pos);
    ShowCurrent();
    points_.SetModified(false);
    SetState(Browse);
    // The next tick that finds the page ready marks the current point again and stops the timer.
    map_.StartTimer();
  });
}

void MonitorPointPresenter::OnBnClickedBtnDelete() {
  Guard(kClass + "OnBnClickedBtnDelete", [&] {
    // A copy, because Delete and Select below work on the table whose current row it comes from.
    const std::string mid = points_.current.mid;
    if (ShowMessageBox(msgkind::Question, "确定要删除当前测点数据吗？") != mb::IDOK) return;
    if (points_.HasFlightEvents(mid)) {
      ShowMessageBox(msgkind::Error, "无法删除当前测点，请先删除关联事件！");
      return;
    }
    // Looked up before the deletion, while the table still has the point; its position is also the
    // list row to remove.
    const int row = points_.IndexOf(mid);
    if (points_.Delete(mid)) {
      if (row >= 0 && row < form_.ListCount()) form_.DeleteListItem(row);
      points_.Select(0);
      // A selection of -1 stands for an emptied list.
      form_.SetListSelection(form_.ListCount() > 0 ? 0 : -1);
      ShowCurrent();
      SetState(Browse);
      ShowInfoMessage("测点数据删除成功！");
    } else {
      ShowInfoMessage("测点数据删除失败！");
    }
    map_.StartTimer();
  });
}

// Checks points_.current rather than the form, so SaveEditsToCurrent has to run first. The first
// rule broken is the one shown. The limits are inclusive: a name that Utf16Length counts as 20
// passes and one of 21 is refused.
bool MonitorPointPresenter::ValidateInput() {
  const MonitorPointRow& p = points_.current;
  const char* refusal = nullptr;
  if (p.name.empty()) refusal = "请输入测点名称！";
  else if (!points_.IsNameUnique()) refusal = "测点名称不能重复！";
  else if (Utf16Length(p.name) > kNameLength) refusal = "测点名称长度非法";
  else if (Utf16Length(p.loction) > kLocationLength) refusal = "测点位置长度非法";
  // The combo can be typed into: the airport must be one of the table's.
  else if (p.aid.empty()) refusal = "请选择已有的机场！";
  if (!refusal) return true;
  ShowMessageBox(msgkind::Warning, refusal);
  return false;
}

void MonitorPointPresenter::OnBnClickedBtnSave() {
  Guard(kClass + "OnBnClickedBtnSave", [&] {
    SaveEditsToCurrent();
    if (!ValidateInput()) return;
    if (!points_.Save()) {
      ShowMessageBox(msgkind::Error, "测点数据保存失败！");
      return;
    }
    // Equal counts mean that a listed point was edited; a larger table means that a point was
    // added. With 5 rows listed, a table of 5 replaces a row and a table of 6 inserts one at the
    // top.
    if (int(points_.monitorPoints.size()) == form_.ListCount()) {
      int pos = points_.IndexOf(points_.current.mid);
      if (pos != -1) {
        // The form's interface has no call to rename a row, so the row is removed and inserted
        // again at the same position, which then needs selecting anew.
        form_.DeleteListItem(pos);
        form_.InsertListItem(pos, points_.current.name);
        form_.SetListSelection(pos);
      }
    } else {
      form_.InsertListItem(0, points_.current.name);
      form_.SetListSelection(0);
    }
    SetState(Browse);
    points_.SetModified(false);
    ShowInfoMessage("测点数据保存成功！");
  });
}

void MonitorPointPresenter::OnSelchangeLstAirport() {
  Guard(kClass + "OnSelchangeLstAirport", [&] {
    if (points_.IsModified() &&
        ShowMessageBox(msgkind::Question, "测点信息未保存, 确认要切换测点信息吗？") != mb::IDOK) {
      // The click has already moved the selection, so a refused switch moves it back to the point
      // still being edited.
      form_.SetListSelection(points_.current.mid.empty() ? 0 : points_.IndexOf(points_.current.mid));
      return;
    }
    points_.Select(form_.ListSelection());
    points_.SetModified(false);
    ShowCurrent();
    SetState(Browse);
    if (!IsMapNotReady()) {
      map_.CallScript("ClearAllMark");  // the previous point's mark goes
      MarkStoredPoint();
    }
  });
}

void MonitorPointPresenter::OnCbnSelchangeCbAirport() {
  Guard(kClass + "OnCbnSelchangeCbAirport", [&] {
    std::string airport = form_.SelectedAirport();
    // A choice is the user's change whether or not the page can show it yet.
    SetModifiedByUser();
    // Kept even when the page is not ready, so that MarkStoredPoint, when OnTimer reaches it,
    // searches for the airport just chosen.
    texts_.airport = airport;
    if (!IsMapNotReady()) map_.CallScript("GetSearchCoordinate", {airport});
  });
}

void MonitorPointPresenter::OnModify() {
  Guard(kClass + "OnModify", [&] { SetModifiedByUser(); });
}

void MonitorPointPresenter::OnMapLocation(int wParam) {
  Guard(kClass + "OnMapLocation", [&] {
    // Takes in what the user has typed before Show refills every field; otherwise a map pick would
    // discard it.
    texts_ = Read();
    if (state_ == Browse) {
      // A click never moves a stored point: its mark is put back.
      map_.CallScript("ClearAllMark");
      if (wParam == 0 && !texts_.longitude.empty() && !texts_.latitude.empty())
        map_.CallScript("AddMark", {texts_.longitude, texts_.latitude});
      return;
    }
    std::string lon, lat, lonOut, latOut;
    map_.GetLocation(lon, lat);
    TruncateDecimals(lon, lonOut, 4);
    TruncateDecimals(lat, latOut, 4);
    MonitorPointFields picked = texts_;
    picked.longitude = lonOut;
    picked.latitude = latOut;
    Show(picked);
    // Set directly, because Show fills under the guard and its notifications do not count as the
    // user's change.
    points_.SetModified(true);
    map_.CallScript("ClearAllMark");
    if (!lonOut.empty() && !latOut.empty()) map_.CallScript("AddMark", {lonOut, latOut});
  });
}
