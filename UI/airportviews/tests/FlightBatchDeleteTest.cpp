// Deleting the unlinked flights of an airport in a period.
#include <gtest/gtest.h>

#include "ScriptedMessageBoxes.h"
#include "airportstore/tests/StoreFixture.h"
#include "airportviews/FlightBatchDeletePresenter.h"

namespace {

// Tests FlightBatchDeletePresenter with a fake form over a real store. Open reloads the airports,
// resets the form and starts the dialog, so a test must write its period into the form after Open
// and before pressing delete. The outcome shows in the last message box, the form's ended flag,
// the presenter's Deleted and the flights left in the table.
struct FakeDeleteForm : IFlightBatchDeleteForm {
  std::vector<std::string> airports;
  int airport = -1;
  PickedTime start, end;
  bool ended = false, now = false;
  void ClearAirports() override { airports.clear(), airport = -1; }
  void AppendAirport(const std::string& n) override { airports.push_back(n); }
  int AirportCount() const override { return int(airports.size()); }
  void SelectAirport(int i) override { airport = i; }
  std::string SelectedAirport() const override { return airport >= 0 ? airports[airport] : ""; }
  PickedTime Start() const override { return start; }
  PickedTime End() const override { return end; }
  void SetPickersToNow() override { now = true; }
  void EndDialog() override { ended = true; }
};

class BatchDeleteTest : public StoreTest {
 protected:
  void Open() {
    GetSiteModel().ReloadAirports();
    form = FakeDeleteForm();
    presenter = std::make_unique<FlightBatchDeletePresenter>(form, *GetDataManager().flightInfoManager,
                                                             GetSiteModel());
    presenter->OnInitDialog();
  }
  ScriptedMessageBoxes boxes;
  FakeDeleteForm form;
  std::unique_ptr<FlightBatchDeletePresenter> presenter;
};

}  // namespace

TEST_F(BatchDeleteTest, RefusalsAndADeclinedQuestionLeaveTheDialogOpen) {
  Open();
  // The period is still unset here, so this also shows that the airport is checked before the
  // times.
  presenter->OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts().back(), "请选择机场名！");
  AddAirport("浦东");
  struct Case {
    PickedTime start, end;
    bool refused;
  } cases[] = {
      {{2022, 11, 14, 8, 0, 0}, {2022, 11, 14, 8, 0, 0}, true},
      {{2022, 11, 14, 8, 0, 0}, {2022, 11, 13, 9, 0, 0}, true},  // an earlier day, a later time
      {{2022, 11, 14, 8, 0, 0}, {2022, 11, 14, 8, 0, 1}, false},
  };
  // Equal times are refused and one second more is enough. Only that last case reaches the
  // question, where Cancel has to leave the dialog open and nothing deleted.
  for (const Case& c : cases) {
    Open();
    // OnInitDialog puts the pickers to the present; the case's times then replace that.
    EXPECT_TRUE(form.now);
    form.start = c.start, form.end = c.end;
    boxes.Clear();
    boxes.Answer({mb::IDCANCEL});
    presenter->OnBnClickedBtnDelete();
    EXPECT_EQ(boxes.Texts().back(), c.refused ? "结束时间必须大于开始时间！" : "确定要删除未关联航班数据吗？");
    EXPECT_FALSE(form.ended);
    EXPECT_FALSE(presenter->Deleted());
  }
}

TEST_F(BatchDeleteTest, DeletesTheDaysUnlinkedFlightsWithTheEndLeftOut) {
  const std::string a = AddAirport("浦东");
  AddFlight(a, "A1", "2022-11-14 00:00:00", "0000001");
  // The period runs from 00:00:00 up to but not including 23:59:59. A1 on the start and A2 one
  // second before the end go, while A3 exactly on the end stays.
  AddFlight(a, "A2", "2022-11-14 23:59:58", "0000002");
  AddFlight(a, "A3", "2022-11-14 23:59:59", "0000003");
  // A4 lies in the middle of the period, so only its link to an event can save it.
  const std::string linked = AddFlight(a, "A4", "2022-11-14 12:00:00", "0000004");
  const std::string mid = AddPoint(a, "P");
  Link(linked, AddEvent(mid, AddSource(mid, "2022-11-14 11:00:00", "2022-11-14 13:00:00"),
                        "2022-11-14 12:00:10", "0000001"));
  Open();
  form.start = {2022, 11, 14, 0, 0, 0};
  form.end = {2022, 11, 14, 23, 59, 59};
  presenter->OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts().back(), "航班批量删除成功！");
  EXPECT_TRUE(presenter->Deleted());
  EXPECT_EQ(presenter->AirportName(), "浦东");
  EXPECT_TRUE(form.ended);
  // The inner query sorts first so that the joined names come in a fixed order.
  EXPECT_EQ(Scalar("select group_concat(fltd) from (select fltd from flightinfo order by fltd);"), "A3,A4");
}
