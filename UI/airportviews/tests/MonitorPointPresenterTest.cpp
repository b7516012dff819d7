// The monitoring-point form's rules and flows with a fake window and a fake map page on a
// fresh database.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "ScriptedMessageBoxes.h"
#include "airportstore/SiteModel.h"
#include "airportstore/StoreChanges.h"
#include "airportstore/tests/StoreFixture.h"
#include "airportviews/MonitorPointPresenter.h"

using formsupport::MaintenanceButtons;

namespace {

// A window kept in plain members. Tests read from them what the presenter showed and write into
// them what a user would enter. Setting a member or the selection notifies nobody, so a test must
// call the matching presenter handler itself.
struct FakePointForm : IMonitorPointForm {
  std::vector<std::string> list, airports;
  int sel = -1;
  // The choice in the airport box, kept apart from fields.airport: the tests of the selection
  // handler set this one, while the save test types into the field.
  std::string selectedAirport;
  MonitorPointFields fields;
  MaintenanceButtons buttons;
  bool edits = false;
  int ListCount() const override { return int(list.size()); }
  void InsertListItem(int pos, const std::string& text) override { list.insert(list.begin() + pos, text); }
  void DeleteListItem(int pos) override { list.erase(list.begin() + pos); }
  int ListSelection() const override { return sel; }
  void SetListSelection(int pos) override { sel = pos; }
  void ClearAirports() override { airports.clear(); }
  void AppendAirport(const std::string& name) override { airports.push_back(name); }
  std::string SelectedAirport() const override { return selectedAirport; }
  // Texts the window cannot show (one longer than its edit takes, which the edit refuses
  // whole) show as it shows them: empty.
  std::set<std::string> unshowable;
  // Clearing works on the fake's own copy, so ReadFields later returns the empty text and not the
  // stored one. The presenter therefore meets the same loss as with a real edit. The airport is
  // not among the texts that can be cleared.
  void ShowFields(const MonitorPointFields& f) override {
    fields = f;
    for (std::string* t : {&fields.name, &fields.loction, &fields.longitude, &fields.latitude,
                           &fields.mainchannel, &fields.subchannel})
      if (unshowable.count(*t)) t->clear();
  }
  MonitorPointFields ReadFields() const override { return fields; }
  void EnableButtons(const MaintenanceButtons& b) override { buttons = b; }
  void EnableEdits(bool on) override { edits = on; }
  void FocusName() override {}
};

// The page: ready or not; records every call but IsWebLoag as "Name(arg,arg)".
struct FakeMap : IMapPage {
  // Two separate states: loaded answers LoadComplete, while ready is what the page's own script
  // reports through IsWebLoag.
  bool loaded = true, ready = true, timer = false;
  std::string lon, lat;
  std::vector<std::string> calls;
  std::string failing;  // a call of this name throws
  bool LoadComplete() const override { return loaded; }
  bool CallScript(const std::string& name, const std::vector<std::string>& args,
                  std::string* result) override {
    // Thrown before anything is recorded, so a failing call leaves no entry in calls.
    if (name == failing) throw std::runtime_error("page gone");
    if (name == "IsWebLoag") {
      // The call itself succeeds even on a page that is not ready; the answer is in the result
      // text.
      if (result) *result = ready ? "true" : "false";
      return true;
    }
    std::string c = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) c += (i ? "," : "") + args[i];
    // Recorded even when the page is not ready, so an empty list proves that the presenter did not
    // try, not merely that the page refused.
    calls.push_back(c + ")");
    return ready;
  }
  void HandClientObject() override { calls.push_back("SaveCppObject"); }
  void GetLocation(std::string& a, std::string& b) const override { a = lon, b = lat; }
  void StartTimer() override { timer = true; }
  void StopTimer() override { timer = false; }
};

// The fixture joins a fresh store, the fakes and the presenter. The presenter works on form and
// map by reference and is declared after them, so it is destroyed first.
class PointFormTest : public StoreTest {
 protected:
  // Called by each test after its rows are in the store, since the initial update fills the form
  // from them. A second call replaces the presenter but keeps the same form and map objects.
  void Open() {
    DataManager& dm = GetDataManager();
    presenter = std::make_unique<MonitorPointPresenter>(form, map, *dm.monitorPointManager, GetSiteModel());
    presenter->OnInitialUpdate();
  }
  // The text is in place before the handler runs, as with a real edit, whose change notice follows
  // the change.
  void Type(std::string MonitorPointFields::*field, const std::string& text) {
    form.fields.*field = text;
    presenter->OnModify();
  }
  // The selection has already moved when the handler runs, so a refused switch has to move it
  // back.
  void Pick(int row) {
    form.sel = row;
    presenter->OnSelchangeLstAirport();
  }
  MonitorPointManager& points() { return *GetDataManager().monitorPointManager; }

  ScriptedMessageBoxes boxes;
  FakePointForm form;
  FakeMap map;
  std::unique_ptr<MonitorPointPresenter> presenter;
};

// Counts pieces, not bytes: twenty times "测" is twenty characters, though each takes several bytes
// in UTF-8.
std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

}  // namespace

TEST_F(PointFormTest, MapShowsAirportAndPointOnceReadyThenTheTimerStops) {
  const std::string a = AddAirport("首都");
  MonitorPointRow m;
  m.aid = a, m.name = "P", m.longitude = "116.3972", m.latitude = "39.9075";
  InsertMonitorPoint(m);
  map.ready = false;
  Open();
  EXPECT_TRUE(map.timer);
  EXPECT_EQ(form.fields.airport, "首都");
  presenter->OnTimer(0);  // the page is slow: the form works, the map waits
  EXPECT_TRUE(map.timer);
  EXPECT_TRUE(map.calls.empty());
  map.ready = true;
  // The page is ready by now, so only the timer id can be what keeps the map untouched.
  presenter->OnTimer(1);  // other timers are not this one
  EXPECT_TRUE(map.calls.empty());
  presenter->OnTimer(0);
  // The order matters in this comparison: the client object is handed over first, then the airport
  // is searched, then the point is marked.
  EXPECT_EQ(map.calls, (std::vector<std::string>{"SaveCppObject", "GetSearchCoordinate(首都)",
                                                 "AddMark(116.3972,39.9075)"}));
  EXPECT_FALSE(map.timer);
}

TEST_F(PointFormTest, SaveChecksTheFieldsAndTheAirport) {
  const std::string a = AddAirport("A");
  // The name in use belongs to airport B while the cases save under A, which shows that names are
  // unique across airports.
  AddPoint(AddAirport("B"), "在用");
  // The lengths sit on both sides of the limits: 20 characters of name and 100 of location are
  // saved, 21 and 101 are refused. An empty refusal means that the save must succeed.
  struct Case {
    std::string name, loction, airport, refusal;
  } cases[] = {
      {"", "", "A", "请输入测点名称！"},
      {"在用", "", "A", "测点名称不能重复！"},  // whatever the airport
      {Repeat("测", 20), Repeat("位", 100), "A", ""},
      {Repeat("p", 21), "", "A", "测点名称长度非法"},
      {"q", Repeat("x", 101), "A", "测点位置长度非法"},
      {"r", "", "不存在的机场", "请选择已有的机场！"},
      {"s", "", "", "请选择已有的机场！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    // A blank window for each case, so that no text or button state of the previous one leaks in.
    // Assigning keeps the object's address, which the previous presenter still refers to until
    // Open replaces it.
    form = FakePointForm();
    Open();
    presenter->OnBnClickedBtnAdd();
    Type(&MonitorPointFields::name, c.name);
    Type(&MonitorPointFields::loction, c.loction);
    Type(&MonitorPointFields::airport, c.airport);
    // Drops earlier boxes, so the one counted below comes from the save.
    boxes.Clear();
    presenter->OnBnClickedBtnSave();
    ASSERT_EQ(boxes.shown.size(), 1u);
    if (c.refusal.empty()) {
      EXPECT_EQ(boxes.shown[0].text, "测点数据保存成功！");
      // A new point goes to the top of the list and is selected there.
      EXPECT_EQ(form.list.front(), c.name);
      EXPECT_EQ(form.sel, 0);
      // The form holds the airport's name; the save must have turned it into the airport's id.
      EXPECT_EQ(points().current.aid, a);
      // Takes the saved point out again, so the next case starts with "在用" alone.
      Sql("delete from monitorpoint where name <> '在用';");
    } else {
      EXPECT_EQ(boxes.shown[0].text, c.refusal);
      EXPECT_EQ(presenter->State(), formsupport::Edit);
    }
  }
}

TEST_F(PointFormTest, PicksFillCoordinatesOnlyWhileEditingAndCutThemToFourDecimals) {
  const std::string a = AddAirport("A");
  MonitorPointRow m;
  m.aid = a, m.name = "P", m.longitude = "116.3972", m.latitude = "39.9075";
  InsertMonitorPoint(m);
  Open();
  // Browsing: a click never moves the stored point; its mark is put back.
  map.lon = "1", map.lat = "2";
  // Opening made no map calls because the timer has not fired, so the list holds just what this
  // click caused. With 0 the stored mark is drawn again after clearing; with 1, below, the marks
  // are cleared and none is drawn.
  presenter->OnMapLocation(0);
  EXPECT_EQ(map.calls, (std::vector<std::string>{"ClearAllMark()", "AddMark(116.3972,39.9075)"}));
  map.calls.clear();
  presenter->OnMapLocation(1);
  EXPECT_EQ(map.calls, (std::vector<std::string>{"ClearAllMark()"}));
  EXPECT_FALSE(points().IsModified());
  EXPECT_EQ(form.fields.longitude, "116.3972");

  // Digits past the fourth decimal are cut, not rounded: -122.41949 gives -122.4194, where
  // rounding would give -122.4195. A trailing zero goes as well, so 39.90 becomes 39.9, and a text
  // that is no number gives an empty field.
  struct Case {
    std::string lon, lat, wantLon, wantLat;
  } cases[] = {
      {"116.397128", "39.90", "116.3971", "39.9"},
      {"-122.41949", "-33.86889", "-122.4194", "-33.8688"},  // west and south fit the fields
      {"-179.99999", "-89.99999", "-179.9999", "-89.9999"},
      {"x", "", "", ""},
  };
  // One edit spans all the cases; each pick overwrites the coordinates of the one before.
  presenter->OnBnClickedBtnModify();
  for (const Case& c : cases) {
    map.lon = c.lon, map.lat = c.lat;
    presenter->OnMapLocation(0);
    EXPECT_EQ(form.fields.longitude, c.wantLon);
    EXPECT_EQ(form.fields.latitude, c.wantLat);
    // Even the longest results, the nine characters of -179.9999 and the eight of -89.9999, must
    // fit the limits of their fields.
    EXPECT_LE(c.wantLon.size(), MonitorPointPresenter::kLongitudeChars);
    EXPECT_LE(c.wantLat.size(), MonitorPointPresenter::kLatitudeChars);
  }
  EXPECT_TRUE(points().IsModified());
  map.lon = "116.5", map.lat = "40";
  // While editing, 1 fills the coordinates as 0 does: the last case left both fields empty, yet
  // the save below stores the new pair.
  presenter->OnMapLocation(1);
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(Scalar("select longitude || ',' || latitude from monitorpoint;"), "116.5,40");
}

TEST_F(PointFormTest, AirportChoiceMarksModifiedEvenBeforeThePageIsReady) {
  AddPoint(AddAirport("A"), "P");
  map.ready = false;
  Open();
  presenter->OnBnClickedBtnModify();
  form.selectedAirport = "A";
  presenter->OnCbnSelchangeCbAirport();
  // The change has to count although the map could not follow it.
  EXPECT_TRUE(points().IsModified());
  EXPECT_TRUE(map.calls.empty());  // nothing is searched on a page that cannot take it
  map.ready = true;
  presenter->OnCbnSelchangeCbAirport();
  EXPECT_EQ(map.calls.back(), "GetSearchCoordinate(A)");
}

TEST_F(PointFormTest, DeleteIsRefusedForPointsWithEventsAndRestartsTheMapTimer) {
  const std::string a = AddAirport("A");
  const std::string p1 = AddPoint(a, "P1");
  AddPoint(a, "P2");
  AddEvent(p1, "s", "2026-12-14 08:00:00", "0000001");
  Open();  // P2, P1
  // Opening started the timer; resetting it here makes the last check prove that the deletion
  // started it again.
  map.timer = false;
  // The newest point is at the top, so row 1 is P1, the one with the event.
  Pick(1);
  presenter->OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.shown.back().text, "无法删除当前测点，请先删除关联事件！");
  EXPECT_EQ(boxes.shown.back().kind, msgkind::Error);
  Pick(0);
  presenter->OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts().back(), "测点数据删除成功！");
  EXPECT_EQ(form.list, (std::vector<std::string>{"P1"}));
  // The remaining point is selected and shown after the deletion.
  EXPECT_EQ(form.fields.name, "P1");
  EXPECT_TRUE(map.timer);
}

TEST_F(PointFormTest, SwitchAndCancelAskOnlyAfterChanges) {
  const std::string a = AddAirport("A");
  AddPoint(a, "P1");
  AddPoint(a, "P2");
  Open();
  Pick(1);
  EXPECT_TRUE(boxes.shown.empty());
  // Typed without pressing the modify button: a change made while browsing is enough for the
  // question.
  Type(&MonitorPointFields::loction, "here");
  boxes.Answer({mb::IDCANCEL});
  Pick(0);
  EXPECT_EQ(boxes.Texts().back(), "测点信息未保存, 确认要切换测点信息吗？");
  // The refused switch puts the selection back on P1's row.
  EXPECT_EQ(form.sel, 1);
  presenter->OnBnClickedBtnAdd();
  Type(&MonitorPointFields::name, "new");
  boxes.Answer({mb::IDCANCEL});
  presenter->OnBnClickedBtnCancel();
  EXPECT_EQ(boxes.Texts().back(), "测点数据未保存，是否取消？");
  EXPECT_EQ(form.fields.name, "new");
  // The one scripted IDCANCEL was used up by the first attempt, so this one goes through. The form
  // returns to P1, the point selected before adding, not to P2 at the top.
  presenter->OnBnClickedBtnCancel();
  EXPECT_EQ(form.fields.name, "P1");
  EXPECT_EQ(presenter->State(), formsupport::Browse);
}

TEST_F(PointFormTest, FailedStoreIsReportedAndTheEditStays) {
  AddPoint(AddAirport("A"), "P1");
  Open();
  presenter->OnBnClickedBtnModify();
  Sql("delete from monitorpoint;");  // the row went away behind the form: the update changes nothing
  Type(&MonitorPointFields::name, "P9");
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(boxes.Texts().back(), "测点数据保存失败！");
  EXPECT_EQ(boxes.shown.back().kind, msgkind::Error);
  EXPECT_EQ(presenter->State(), formsupport::Edit);
  // The list keeps the old name, since the new one was not stored.
  EXPECT_EQ(form.list, (std::vector<std::string>{"P1"}));
}

TEST_F(PointFormTest, MapHandlersShowTheirExceptions) {
  AddPoint(AddAirport("A"), "P1");
  Open();
  // While browsing, clearing the marks is the first map call of a click, so the handler fails
  // there. The exception must end in a message box and not reach the caller.
  map.failing = "ClearAllMark";
  presenter->OnMapLocation(0);
  map.failing = "GetSearchCoordinate";
  form.selectedAirport = "A";
  presenter->OnCbnSelchangeCbAirport();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"CMonitorPointView::OnMapLocation：page gone",
                                                     "CMonitorPointView::OnCbnSelchangeCbAirport：page gone"}));
}

TEST_F(PointFormTest, WhatTheFormCannotShowIsKeptBySave) {
  // A stored longitude the window cannot show (longer than its edit takes: the edit refuses it
  // whole) shows empty; saving the point after other changes keeps it, while a coordinate the
  // user picks replaces it.
  const std::string a = AddAirport("A");
  const std::string odd = "116.397128256";
  MonitorPointRow m;
  m.aid = a, m.name = "P", m.longitude = odd, m.latitude = "39.9075";
  InsertMonitorPoint(m);
  // Set before Open, because the first fill already has to lose the text.
  form.unshowable = {odd};
  Open();
  EXPECT_EQ(form.fields.longitude, "");
  presenter->OnBnClickedBtnModify();
  Type(&MonitorPointFields::name, "P2");
  // The empty longitude read back from the form must not be taken for a deletion by the user.
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(Scalar("select name || ',' || longitude || ',' || latitude from monitorpoint;"),
            "P2," + odd + ",39.9075");
  // The store's airports change while editing: the fill again keeps it.
  presenter->OnBnClickedBtnModify();
  // This fills the fields a second time during the edit, so the stored longitude has to survive a
  // refill as well as the first fill.
  presenter->OnStoreChanged(store::kAirportsChanged);
  Type(&MonitorPointFields::loction, "新址");
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(Scalar("select longitude || ',' || loction from monitorpoint;"), odd + ",新址");
  presenter->OnBnClickedBtnModify();
  map.lon = "116.5", map.lat = "40";
  // A picked coordinate is a real change, so now the field's text wins over the kept one.
  presenter->OnMapLocation(0);
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(Scalar("select longitude || ',' || latitude from monitorpoint;"), "116.5,40");
}
