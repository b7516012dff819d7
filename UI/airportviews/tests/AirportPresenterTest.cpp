// The airport form's rules and flows with a fake window on a fresh database.
#include <gtest/gtest.h>

#include "ScriptedMessageBoxes.h"
#include "airportstore/tests/StoreFixture.h"
#include "airportviews/AirportPresenter.h"

using formsupport::MaintenanceButtons;

namespace {

// Keeps what the presenter shows in plain members that the tests read and set. It raises no change
// events of its own, so a test changes a member and then calls the presenter's handler.
struct FakeAirportForm : IAirportForm {
  std::vector<std::string> list;
  int sel = -1;
  std::string name, describe;
  MaintenanceButtons buttons;
  bool edits = false;

  int ListCount() const override { return int(list.size()); }
  void InsertListItem(int pos, const std::string& text) override { list.insert(list.begin() + pos, text); }
  void DeleteListItem(int pos) override {
    list.erase(list.begin() + pos);
    // Only the deleted row loses its selection; a selection further down keeps its number and is
    // not shifted.
    if (sel == pos) sel = -1;
  }
  int ListSelection() const override { return sel; }
  void SetListSelection(int pos) override { sel = pos; }
  void ShowFields(const std::string& n, const std::string& d) override { name = n, describe = d; }
  std::string NameText() const override { return name; }
  std::string DescribeText() const override { return describe; }
  void EnableButtons(const MaintenanceButtons& b) override { buttons = b; }
  void EnableEdits(bool on) override { edits = on; }
  void FocusName() override {}
};

// Drives the presenter over the fixture's database with scripted message boxes. The form is
// declared before the presenter and therefore outlives it.
class AirportFormTest : public StoreTest {
 protected:
  // May be called repeatedly in one test: each call replaces the presenter and initialises the new
  // one from the table's present content.
  void Open() {
    presenter = std::make_unique<AirportPresenter>(form, *GetDataManager().airportTable);
    presenter->OnInitialUpdate();
  }
  void TypeName(const std::string& text) {
    form.name = text;
    presenter->OnChangeEdtAirportname();
  }
  void TypeDescribe(const std::string& text) {
    form.describe = text;
    presenter->OnChangeEdtDesc();
  }
  // The selection is set before the handler runs, so the handler already finds the new row in the
  // form.
  void Pick(int row) {
    form.sel = row;
    presenter->OnLbnSelchangeLstAirport();
  }
  AirportTable& table() { return *GetDataManager().airportTable; }

  ScriptedMessageBoxes boxes;
  FakeAirportForm form;
  std::unique_ptr<AirportPresenter> presenter;
};

// Repeats whole pieces, so a Chinese character repeated n times makes n characters but 3n bytes of
// UTF-8.
std::string Repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

}  // namespace

// With no airport to select, only the first button flag is on and the edits are locked.
TEST_F(AirportFormTest, EmptyTableShowsAnEmptyBrowsingForm) {
  Open();
  EXPECT_TRUE(form.list.empty());
  EXPECT_EQ(form.sel, -1);
  EXPECT_EQ(form.buttons, (MaintenanceButtons{true, false, false, false, false}));
  EXPECT_FALSE(form.edits);
  EXPECT_EQ(form.name, "");
}

// Each case adds an airport through a freshly opened form, with one airport already stored to
// provoke the duplicate name.
TEST_F(AirportFormTest, SaveChecksNameAndDescription) {
  AddAirport("首都机场");
  // The pairs fix the limits and their unit: 20 Chinese characters (60 bytes) pass while 21
  // letters are refused, so names are counted in characters. Descriptions likewise pass at 500
  // characters and fail at 501.
  struct Case {
    std::string name, describe, refusal;
  } cases[] = {
      {"", "", "请输入机场名称！"},
      {"首都机场", "", "机场名称不能重复！"},
      {Repeat("机", 20), Repeat("述", 500), ""},
      {Repeat("a", 21), "", "机场名称长度非法"},
      {"b", Repeat("x", 501), "描述长度非法"},
      {"   ", "", ""},  // only emptiness is tested
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 12));
    Open();
    presenter->OnBnClickedBtnAdd();
    TypeName(c.name);
    TypeDescribe(c.describe);
    // Emptied just before saving, so the single box expected below can only come from the save.
    boxes.Clear();
    presenter->OnBnClickedBtnSave();
    // An assertion that ends the test, because shown[0] is read next.
    ASSERT_EQ(boxes.shown.size(), 1u);
    if (c.refusal.empty()) {
      EXPECT_EQ(boxes.shown[0].text, "机场数据保存成功！");
      EXPECT_EQ(presenter->State(), formsupport::Browse);
      // Takes the saved airport out again, so every case starts with the one stored name.
      Sql("delete from airport where airportname <> '首都机场';");
    } else {
      EXPECT_EQ(boxes.shown[0].text, c.refusal);
      EXPECT_EQ(boxes.shown[0].kind, msgkind::Warning);
      EXPECT_EQ(presenter->State(), formsupport::Edit);
      EXPECT_EQ(form.name, c.name);  // the input stays
    }
    // A blank form for the next case, without the typed text or the list rows of this one.
    form = FakeAirportForm();
  }
}

// Covers both ways a save changes the list: a new airport is inserted at row 0, a modified one is
// replaced where it stands.
TEST_F(AirportFormTest, NewAirportGoesOnTopSelectedAndAModifiedOneKeepsItsRowSelected) {
  AddAirport("A");
  AddAirport("B");
  Open();
  // The airport added last is listed first, which is why "A" is found at row 2 once "C" is on top.
  ASSERT_EQ(form.list, (std::vector<std::string>{"B", "A"}));
  presenter->OnBnClickedBtnAdd();
  EXPECT_EQ(form.buttons, (MaintenanceButtons{false, false, false, true, true}));
  TypeName("C");
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(form.list, (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(form.sel, 0);
  EXPECT_FALSE(table().IsModified());

  Pick(2);
  presenter->OnBnClickedBtnModify();
  TypeName("A2");  // its own name may stay or change
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(form.list, (std::vector<std::string>{"C", "B", "A2"}));
  EXPECT_EQ(form.sel, 2);
  EXPECT_EQ(Scalar("select count(*) from airport where airportname = 'A2';"), "1");
  // Saving without typing shows that the duplicate check does not count the airport's own row.
  presenter->OnBnClickedBtnModify();
  presenter->OnBnClickedBtnSave();  // unchanged name of its own passes
  EXPECT_EQ(boxes.Texts().back(), "机场数据保存成功！");
}

TEST_F(AirportFormTest, FailedStoreIsReportedAndTheEditStays) {
  AddAirport("A");
  Open();
  // No row is picked first, so this relies on opening the form having selected the only airport.
  presenter->OnBnClickedBtnModify();
  Sql("delete from airport;");  // the row went away behind the form: the update changes nothing
  TypeName("A1");
  presenter->OnBnClickedBtnSave();
  EXPECT_EQ(boxes.Texts().back(), "机场数据保存失败！");
  EXPECT_EQ(presenter->State(), formsupport::Edit);
  // The list still has the old name: it may change only after the store has succeeded.
  EXPECT_EQ(form.list, (std::vector<std::string>{"A"}));
}

TEST_F(AirportFormTest, CancelAsksOnlyAfterTypingAndReturnsToTheSelectedAirport) {
  AddAirport("A");
  AddAirport("B");
  Open();
  // Row 1 is "A", since the list runs B, A; both cancels must come back to it and not to the first
  // row.
  Pick(1);
  presenter->OnBnClickedBtnAdd();
  presenter->OnBnClickedBtnCancel();  // nothing typed: no question
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(form.name, "A");
  EXPECT_EQ(presenter->State(), formsupport::Browse);

  presenter->OnBnClickedBtnAdd();
  TypeName("new");
  // One scripted answer refuses the first question, so the typed name and the edit state must
  // survive it.
  boxes.Answer({mb::IDCANCEL});
  presenter->OnBnClickedBtnCancel();
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"机场数据未保存，是否取消？"}));
  EXPECT_EQ(form.name, "new");
  EXPECT_EQ(presenter->State(), formsupport::Edit);
  presenter->OnBnClickedBtnCancel();  // OK this time
  EXPECT_EQ(form.name, "A");
  EXPECT_FALSE(table().IsModified());
}

// Text put into the fields by the presenter must not count as the user's input, otherwise merely
// picking another airport would ask about unsaved changes.
TEST_F(AirportFormTest, FillsDoNotMarkTheFormModifiedButTypingDoes) {
  AddAirport("A");
  AddAirport("B");
  Open();
  Pick(1);
  EXPECT_FALSE(table().IsModified());
  EXPECT_TRUE(boxes.shown.empty());
  // A fill that raises the window's change events still counts as none.
  struct EchoForm : FakeAirportForm {
    // Null while the presenter is being built, because the presenter needs the form first; it is
    // set before OnInitialUpdate, so the fills from there on are echoed.
    AirportPresenter* p = nullptr;
    void ShowFields(const std::string& n, const std::string& d) override {
      FakeAirportForm::ShowFields(n, d);
      if (p) p->OnChangeEdtAirportname();
    }
  } echo;
  // Works on the same table as the fixture's presenter, so IsModified below sees a change marked
  // through either of them.
  AirportPresenter p2(echo, table());
  echo.p = &p2;
  p2.OnInitialUpdate();
  echo.sel = 1;
  p2.OnLbnSelchangeLstAirport();
  EXPECT_FALSE(table().IsModified());

  // Back to the fixture's own form, which still has row 1 selected.
  TypeDescribe("changed");
  boxes.Answer({mb::IDCANCEL});
  // Pick has already moved the selection to 0, so finding 1 afterwards proves that the handler put
  // it back.
  Pick(0);
  EXPECT_EQ(boxes.Texts().back(), "机场信息未保存, 确认要切换机场信息吗？");
  EXPECT_EQ(form.sel, 1);  // put back on the airport being edited
  Pick(0);  // OK: the edit is abandoned
  EXPECT_EQ(form.name, "B");
  EXPECT_FALSE(table().IsModified());
}

// Goes through the three outcomes in turn: refused for a monitoring point, refused for a report,
// and deleted.
TEST_F(AirportFormTest, DeleteIsRefusedForReferredAirportsAndRemovesTheRowByPosition) {
  const std::string a = AddAirport("A");
  AddAirport("B");
  AddAirport("C");
  AddPoint(a, "P");
  Open();  // C, B, A
  Pick(2);
  // Only the first attempt is cancelled; the second gets past the question and meets the check for
  // points.
  boxes.Answer({mb::IDCANCEL});
  presenter->OnBnClickedBtnDelete();
  EXPECT_EQ(Count("airport"), 3);
  presenter->OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts().back(), "无法删除当前机场，请先删除关联测点！");
  EXPECT_EQ(Count("airport"), 3);

  // Takes the id at index 1, relying on the table holding its airports in the list's order, so
  // that the report belongs to row 1, "B". That airport has no point, which leaves the report as
  // the reason for the refusal.
  Sql("insert into reportinfo (rid, aid, mid) values ('r1', '" + table().airports[1].aid + "', 'm');");
  Pick(1);
  presenter->OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts().back(), "无法删除当前机场，请先删除关联日报表！");

  // "C" has neither point nor report. Once it is gone, "B" moves up to row 0, and both selection
  // and fields must follow.
  Pick(0);
  presenter->OnBnClickedBtnDelete();
  EXPECT_EQ(boxes.Texts().back(), "机场数据删除成功！");
  EXPECT_EQ(form.list, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(form.sel, 0);
  EXPECT_EQ(form.name, "B");
}
