// Saving measured events as flight events: the choice of airport and point, the refusals, the
// question before replacing unreported results, the run and the opening of the result.
#include <gtest/gtest.h>

#include "ScriptedMessageBoxes.h"
#include "airportstore/CorrelationManager.h"
#include "airportstore/tests/StoreFixture.h"
#include "airportviews/ChooseMonitorPointPresenter.h"
#include "airportviews/FormSupport.h"

namespace {

// Runs ChooseMonitorPointPresenter against a fake window, with message boxes scripted and
// recorded. Measure gives the shared CorrelationManager a period with one event, and Open reloads
// the site model and builds a new form and presenter. The test then picks entries and calls the
// handlers a window would call. The form sends no notifications of its own, so choosing an airport
// takes effect on the points only once OnCbnSelchangeCbAirport is called. Outcomes are read from
// the boxes' texts, the form's ended flag, the recorded openings and the database.
struct FakeChooseForm : IChooseMonitorPointForm {
  std::vector<std::string> airports, points;
  int airport = -1, point = -1;
  bool ended = false;
  // A text without a match leaves the index as it was, so a failed selection keeps the earlier
  // choice. Matching goes through formsupport::MatchEntry, so the fake has no rule of its own
  // about equal names.
  static bool Select(const std::vector<std::string>& list, int& sel, const std::string& text) {
    const int found = formsupport::MatchEntry(list, text);
    if (found >= 0) sel = found;
    return found >= 0;
  }
  // The index is reset together with the list; an old index would make SelectedAirport read past
  // the end of the emptied vector.
  void ClearAirports() override { airports.clear(), airport = -1; }
  void AppendAirport(const std::string& n) override { airports.push_back(n); }
  int AirportCount() const override { return int(airports.size()); }
  void SelectAirport(int i) override { airport = i; }
  bool SelectAirportNamed(const std::string& t) override { return Select(airports, airport, t); }
  std::string SelectedAirport() const override { return airport >= 0 ? airports[airport] : ""; }
  void ClearPoints() override { points.clear(), point = -1; }
  void AppendPoint(const std::string& n) override { points.push_back(n); }
  int PointCount() const override { return int(points.size()); }
  void SelectPoint(int i) override { point = i; }
  bool SelectPointNamed(const std::string& t) override { return Select(points, point, t); }
  std::string SelectedPoint() const override { return point >= 0 ? points[point] : ""; }
  void EndDialog() override { ended = true; }
};

class ChooseTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // With both names empty, the first opening has no earlier choice to offer.
    manager.airportName.clear();
    manager.monitorPointName.clear();
    SetShowFlightEventDetail([this](const std::string& sid, const std::string& failure) {
      opened.push_back(sid + "|" + failure);
    });
  }
  void TearDown() override {
    // The opener captures this test object, so it must be unset before the object goes away.
    SetShowFlightEventDetail(nullptr);
    StoreTest::TearDown();
  }
  // A fresh dialog over the site model as it is now.
  void Open() {
    // The tests write airports straight into the store, so the model has to be reloaded before the
    // dialog fills its lists from it.
    GetSiteModel().ReloadAirports();
    form = FakeChooseForm();
    presenter = std::make_unique<ChooseMonitorPointPresenter>(form, manager, GetSiteModel());
    presenter->OnInitDialog();
  }
  // Both times are "YYYY-MM-DD hh:mm:ss". The first 11 characters of start are the date and the
  // space after it, so "2023-05-01 09:00:00" gives an event at "2023-05-01 10:02:10", whatever the
  // hours of the period.
  void Measure(const std::string& start, const std::string& end) {
    manager.SetStartTime(start);
    manager.SetEndTime(end);
    manager.ClearEvents();
    MatchEventInput e;
    e.start.Parse((start.substr(0, 11) + "10:02:10").c_str(), "-", " ", ":");
    e.end = e.start;
    e.end += 20;
    e.lepn = e.lae10 = e.lae15 = 80;
    manager.AddEvent(e);
  }

  // A queued answer serves one question; a question with nothing queued is taken as OK.
  ScriptedMessageBoxes boxes;
  CorrelationManager manager;
  FakeChooseForm form;
  std::unique_ptr<ChooseMonitorPointPresenter> presenter;
  std::vector<std::string> opened;
};

}  // namespace

TEST_F(ChooseTest, MissingChoicesAndFlightsAreRefusedAndTheDialogStays) {
  // Each save stops at the first thing missing, so adding an airport and then a point moves the
  // refusal on by one step. Open is repeated because the lists are filled when the dialog starts.
  Measure("2023-05-01 09:00:00", "2023-05-01 11:00:00");
  Open();
  EXPECT_TRUE(form.airports.empty());
  presenter->OnBnClickedBtnSave();
  const std::string a = AddAirport("浦东");
  Open();
  presenter->OnBnClickedBtnSave();
  AddPoint(a, "P1");
  Open();
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"请选择机场名！", "请选择监控点名！", "请先导入航班信息！"}));
  for (const auto& b : boxes.shown) EXPECT_EQ(b.kind, msgkind::Warning);
  EXPECT_FALSE(form.ended);
  EXPECT_EQ(Count("FlightEvents"), 0);
}

TEST_F(ChooseTest, SavingAgainAsksBeforeReplacingAndReopeningKeepsTheChoice) {
  const std::string a = AddAirport("浦东");
  AddAirport("虹桥");
  AddPoint(a, "P1");
  const std::string p2 = AddPoint(a, "P2");
  // Without this flight the save would be refused as in the test above.
  AddFlight(a, "CA981", "2023-05-01 10:00:00", "0000001", "1");
  Measure("2023-05-01 09:00:00", "2023-05-01 11:00:00");
  Open();
  ASSERT_TRUE(form.SelectAirportNamed("浦东"));
  presenter->OnCbnSelchangeCbAirport();
  EXPECT_FALSE(form.SelectPointNamed("p2"));  // another name than "P2", as in the store
  ASSERT_TRUE(form.SelectPointNamed("P2"));
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"航班保存成功"}));
  EXPECT_TRUE(form.ended);
  ASSERT_EQ(opened.size(), 1u);
  // The text after the bar comes along although the save succeeded, so it does not report a
  // failure of this save.
  EXPECT_EQ(opened[0], manager.source.sid + "|数据异常，请重新操作");
  EXPECT_EQ(Scalar("select count(*) from FlightEvents where mid = '" + p2 + "';"), "1");

  // The next opening offers the same airport and point; the same period asks first.
  Open();
  EXPECT_EQ(form.SelectedAirport(), "浦东");
  EXPECT_EQ(form.SelectedPoint(), "P2");
  boxes.Clear();
  boxes.Answer({mb::IDCANCEL});
  // A replaced result gets a new sid while the row count stays 1, so only a comparison with the
  // old sid shows the replacement.
  const std::string firstSource = manager.source.sid;
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"飞行事件已存在，确定要保存飞行事件吗？"}));
  EXPECT_FALSE(form.ended);
  EXPECT_EQ(Scalar("select sid from eventsource;"), firstSource);
  presenter->OnBnClickedBtnSave();  // OK: the unreported result is replaced
  EXPECT_TRUE(form.ended);
  EXPECT_EQ(Count("eventsource"), 1);
  EXPECT_NE(Scalar("select sid from eventsource;"), firstSource);

  // Another point in another period asks nothing about the first point's results.
  Open();
  ASSERT_TRUE(form.SelectPointNamed("P1"));
  // The dialog is already open, but it works on the same manager and saves what that holds when
  // the button is pressed. The only flight, at 10:00, lies outside these hours, and the save still
  // goes through.
  Measure("2023-05-01 12:00:00", "2023-05-01 13:00:00");
  boxes.Clear();
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"航班保存成功"}));
}

TEST_F(ChooseTest, ChoosingAnotherAirportListsItsPoints) {
  const std::string a = AddAirport("浦东");
  const std::string b = AddAirport("虹桥");
  AddPoint(a, "P1");
  AddPoint(b, "H1");
  AddPoint(b, "H2");
  Open();
  ASSERT_TRUE(form.SelectAirportNamed("虹桥"));
  presenter->OnCbnSelchangeCbAirport();
  // Two and not three: the points of the airport shown before are cleared first, and the first new
  // one is selected.
  EXPECT_EQ(form.points.size(), 2u);
  EXPECT_EQ(form.point, 0);
}
