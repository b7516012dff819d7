// The document's grid content and the rules that hand an edit to the document's setters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeDocServices.h"
#include "curveview/DocDisplay.h"
#include "document/tests/DocTestAccess.h"
#include "document/TarvexDoc.h"
#include "document/tests/DataEdit.h"
#include "gridcontent/DocGrid.h"

namespace {

// Gives each test a document with known info texts, four columns and background levels. The config
// and services are declared before the document, so they are destroyed after it and are still
// there while it goes.
class DocGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    // EachRuleReachesItsSetter calls SetUp again for each case, so the document state has to be
    // set in full here and nothing may rely on running once.
    doc = std::make_unique<CTarvexDoc>();
    doctest::SetInfoText(*doc, CTarvexDoc::kStartDate, "2024-03-05");
    doctest::SetInfoText(*doc, CTarvexDoc::kStartTime, "10:00:00");
    // One hour, which caps the integration time: 7200 s entered ends up as 3600.
    doctest::SetInfoText(*doc, CTarvexDoc::kElapsedTime, "01h00m00s");
    doc->SetEventTs(8.045f);
    doctest::Reshape(*doc, [&](CTarvexDoc::ReadData& d) {
      d.integrationTime = 10;
      d.columnNames = {"LAF", "63Hz", "125Hz", "250Hz"};
      // Three of the four columns are offered as a frequency choice, so 250Hz is missing from the
      // grid; selected band 1 is 63Hz, as LAF is 0.
      d.bandCount = 3;
      d.selectedBand = 1;
    });
    // Figures as given (the grid shows them as they are).
    CTarvexDocTestAccess::EventMinValue(*doc) = 65.7f;
    // The grid cuts the fraction and does not round: 45.9 shows as 45 and 39.99 as 39.
    CTarvexDocTestAccess::Background(*doc)[0] = 45.9f;
    CTarvexDocTestAccess::Background(*doc)[1] = 50.2f;
    CTarvexDocTestAccess::Background(*doc)[2] = 39.99f;
    display.SetLineStep(4, 40000);  // 400 records a column over 100: a step of 100
  }
  struct CountingView : IDocView {
    void OnDocumentChange(DocChange) override { ++updates; }
    void DestroyFrame() override {}
    int updates = 0;
  };
  doctest::ScopedConfigHome config;
  doctest::ScopedDocServices services;
  std::unique_ptr<CTarvexDoc> doc;
  DocDisplay display;
};

// Leaves the value members at their defaults; the caller fills the one the rule for that kind
// reads.
GridEdit Edit(const std::string& caption, GridKind kind) {
  GridEdit e;
  e.caption = caption;
  e.kind = kind;
  return e;
}

}  // namespace

TEST_F(DocGrid, ContentShowsTheDocumentsValues) {
  GridContent c;
  BuildDocContent(*doc, display, c);
  const std::vector<std::string> expected = {
      "category||文档信息|expanded||文档信息",
      "text|文档信息|开始日期|2024-03-05||开始日期",
      "text|文档信息|开始时间|10:00:00||开始时间",
      "text|文档信息|经历时间|01h00m00s||经历时间",
      "category||事件设置|||事件设置",
      "double|事件设置|时间长度|8.045||时间长度",
      "number|事件设置|最小阈值|65||最小阈值",
      "number|事件设置|白天开始时间|7||白天开始时间",
      "number|事件设置|傍晚开始时间|16||傍晚开始时间",
      "number|事件设置|夜晚开始时间|19||夜晚开始时间",
      "number|事件设置|白天环境噪声(dB)|45||",
      "number|事件设置|傍晚环境噪声(dB)|50||",
      "number|事件设置|夜晚环境噪声(dB)|39||",
      "category||等效声级设置|expanded||等效声级设置",
      "number|等效声级设置|积分时间(s)|10||积分时间，单位：秒",
      "category||计算标准|expanded||",
      "choice|计算标准|计算标准|GB|CAAC,GB|",
      "category||视图属性|expanded||视图属性",
      "colour|视图属性|页面底色|FFFFFF||页面底色",
      "colour|视图属性|曲线颜色|9F9EF0||曲线颜色",
      "colour|视图属性|事件超过本底20db|B4BF9A||事件颜色",
      "colour|视图属性|超过本底<20db|FF0000||",
      "choice|视图属性|频率点选择|63Hz|LAF,63Hz,125Hz|频率点选择",
      "number|视图属性|放大倍数|4||可使用滚轮缩放",
  };
  // The true adds each item's description as a last field, which is why the lines here are one
  // field longer.
  EXPECT_EQ(DescribeContent(c, true), expected);
  doc->SetCalcStandard(0);
  c = {};
  BuildDocContent(*doc, display, c);
  // Category and choice share this caption and Find returns the first, the category. The choice is
  // therefore read by its position, 16, which moves when an item is added before it.
  EXPECT_EQ(c.Find("计算标准")->kind, GridKind::Category);
  EXPECT_EQ(c.items[16].text, "CAAC");
}

TEST_F(DocGrid, EventTimeIsCutToMillisecondsOnceAndShownAsKept) {
  struct Case {
    double entered;
    double shown;
  };
  // Typed values the float cannot hold exactly lose no millisecond to the cut.
  const Case cases[] = {{2.3, 2.3}, {1.23456, 1.234}, {8.0459, 8.045}, {0.001, 0.001}, {2.5, 2.5}};
  for (const Case& c : cases) {
    GridEdit e = Edit("时间长度", GridKind::Double);
    // A float holds 2.3 as about 2.29999995, and cutting that to milliseconds would give 2.299.
    // The cut has to be made so that 2.3 stays 2.3 while 1.23456 becomes 1.234.
    e.real = c.entered;
    ApplyDocEdit(*doc, e);
    GridContent content;
    BuildDocContent(*doc, display, content);
    ASSERT_NE(content.Find("时间长度"), nullptr);
    // Compared as doubles to a few units in the last place, so a kept float merely widened, about
    // 2.29999995 for 2.3, would fail: the grid has to show the plain millisecond value.
    EXPECT_DOUBLE_EQ(content.Find("时间长度")->real, c.shown) << c.entered;
    // What is shown is what the document keeps: taking it back changes nothing.
    const float kept = doc->EventTs();
    // The shown value goes back in as if confirmed unchanged. A cut that lost a millisecond each
    // time would let the time creep down with every such edit.
    e.real = content.Find("时间长度")->real;
    ApplyDocEdit(*doc, e);
    EXPECT_EQ(doc->EventTs(), kept) << c.entered;
  }
}

TEST_F(DocGrid, ElapsedTimeIsTakenOnlyWhereTheDocumentHasNoneAndARefusalIsReported) {
  struct Case {
    std::string current, entered, kept;
    bool reported;
  };
  // The form is two digits before each of h, m and s: 12h5m30s lacks one, 12x05m30s has a wrong
  // letter, 1ah05m30s a wrong digit. A current text not of that form, such as 5s, counts as no
  // elapsed time and may be replaced.
  const Case cases[] = {
      {"", "12h05m30s", "12h05m30s", false},
      {"", "12h5m30s", "", true},
      {"", "12x05m30s", "", true},
      {"", "1ah05m30s", "", true},
      {"01h00m00s", "12h05m30s", "01h00m00s", true},
      {"5s", "00h00m07s", "00h00m07s", false},
  };
  for (const Case& c : cases) {
    doctest::SetInfoText(*doc, CTarvexDoc::kElapsedTime, c.current);
    GridEdit e = Edit("经历时间", GridKind::Text);
    e.text = c.entered;
    DocEditResult r = ApplyDocEdit(*doc, e);
    EXPECT_EQ(doc->GetInfoText(CTarvexDoc::kElapsedTime), c.kept) << c.entered;
    EXPECT_EQ(!r.message.empty(), c.reported) << c.entered;
    EXPECT_EQ(r.rebuild, c.reported) << "the refused text leaves the grid";
    EXPECT_TRUE(r.refreshDocument);
  }
}

TEST_F(DocGrid, EachRuleReachesItsSetter) {
  struct Case {
    std::string name;
    GridEdit edit;
    std::function<void(CTarvexDoc&)> check;
    bool refresh;
    int viewLevel;  // the curve view's threshold afterwards (started at 60)
  };
  auto colour = [](const std::string& caption, GridColour c) {
    GridEdit e = Edit(caption, GridKind::Colour);
    e.colour = c;
    return e;
  };
  auto number = [](const std::string& caption, int n) {
    GridEdit e = Edit(caption, GridKind::Number);
    e.number = n;
    e.text = std::to_string(n);
    return e;
  };
  auto index = [](const std::string& caption, int i) {
    GridEdit e = Edit(caption, GridKind::Choice);
    e.index = i;
    return e;
  };
  GridEdit ts = Edit("时间长度", GridKind::Double);
  ts.real = 2.5;
  const Case cases[] = {
      {"curve colour", colour("曲线颜色", 0x010203), [](CTarvexDoc& d) { EXPECT_EQ(d.GetCurveColor(), 0x010203u); }, true, 60},
      {"page colour", colour("页面底色", 0x111111), [](CTarvexDoc& d) { EXPECT_EQ(d.GetPageColor(), 0x111111u); }, true, 60},
      {"over colour", colour("事件超过本底20db", 0x222222),
       [](CTarvexDoc& d) { EXPECT_EQ(d.GetOverBackgroundColor(), 0x222222u); }, true, 60},
      {"under colour", colour("超过本底<20db", 0x333333),
       [](CTarvexDoc& d) { EXPECT_EQ(d.GetUnderBackgroundColor(), 0x333333u); }, true, 60},
      {"band", index("频率点选择", 2), [](CTarvexDoc& d) { EXPECT_EQ(d.SelectedBand(), 2); }, true, 60},
      {"magnification (for the view of the records)", number("放大倍数", 6), [](CTarvexDoc&) {}, true, 60},
      {"standard CAAC", index("计算标准", 0), [](CTarvexDoc& d) { EXPECT_FALSE(d.IsGbStandard()); }, true, 60},
      {"standard GB", index("计算标准", 1), [](CTarvexDoc& d) { EXPECT_TRUE(d.IsGbStandard()); }, true, 60},
      {"threshold of document and view", number("最小阈值", 70),
       [](CTarvexDoc& d) { EXPECT_EQ(d.EventMinValue(), 70.0f); }, false, 70},
      {"threshold the document refuses stays out of the view", number("最小阈值", 500),
       [](CTarvexDoc& d) { EXPECT_FLOAT_EQ(d.EventMinValue(), 65.7f); }, false, 60},
      {"event time", ts, [](CTarvexDoc& d) { EXPECT_FLOAT_EQ(d.EventTs(), 2.5f); }, true, 60},
      {"day", number("白天开始时间", 6), [](CTarvexDoc& d) { EXPECT_EQ(d.TimeDay(), 6); }, true, 60},
      {"evening", number("傍晚开始时间", 18), [](CTarvexDoc& d) { EXPECT_EQ(d.TimeEvening(), 18); }, true, 60},
      {"night", number("夜晚开始时间", 23), [](CTarvexDoc& d) { EXPECT_EQ(d.TimeNight(), 23); }, true, 60},
      {"integration time", number("积分时间(s)", 30), [](CTarvexDoc& d) { EXPECT_EQ(d.IntegrationTime(), 30); }, true, 60},
      {"integration time limited by the elapsed time", number("积分时间(s)", 7200),
       [](CTarvexDoc& d) { EXPECT_EQ(d.IntegrationTime(), 3600); }, true, 60},
      {"integration time 0 changes nothing", number("积分时间(s)", 0),
       [](CTarvexDoc& d) { EXPECT_EQ(d.IntegrationTime(), 10); }, false, 60},
      {"background levels are computed, not set", number("白天环境噪声(dB)", 10),
       [](CTarvexDoc& d) { EXPECT_FLOAT_EQ(d.Background()[0], 45.9f); }, false, 60},
      {"start date has no rule", Edit("开始日期", GridKind::Text),
       [](CTarvexDoc& d) { EXPECT_EQ(d.GetInfoText(CTarvexDoc::kStartDate), "2024-03-05"); }, false, 60},
  };
  for (const Case& c : cases) {
    SetUp();
    CountingView view;
    doc->AddView(&view);
    DocEditResult r = ApplyDocEdit(*doc, c.edit);
    // Without a level in the result the curve view is not told anything and stays at its 60; that
    // is how a refused 500 is kept out of it.
    const int viewLevel = r.eventMinLevel.value_or(60);
    c.check(*doc);
    EXPECT_EQ(r.refreshDocument, c.refresh) << c.name;
    EXPECT_EQ(viewLevel, c.viewLevel) << c.name;
    EXPECT_EQ(r.matched, c.name != "start date has no rule") << c.name;
    // Only a case whose name begins with magnification expects a line step, the 6 it entered;
    // renaming that case would break this test.
    EXPECT_EQ(r.lineStep, c.name.rfind("magnification", 0) == 0 ? std::optional<int>(6) : std::nullopt) << c.name;
    // The document was given the view's address, so the view leaves before it goes out of scope.
    doc->RemoveView(&view);
  }
}

TEST_F(DocGrid, BandChangeDropsTheEventsOfAnEventsList) {
  GridEdit e = Edit("频率点选择", GridKind::Choice);
  // Band 1 is already the selected one, so the drop below must not depend on the band really
  // changing.
  e.index = 1;
  doctest::TakeFileEvents(*doc, std::vector<CEventObject>(2));
  ApplyDocEdit(*doc, e);
  EXPECT_EQ(doc->Events().size(), 2u);  // no list open: the events stay
  // Analysed events (the events list shows them): a noise analysis that keeps the file's events.
  CountingView list;
  doc->AddView(&list);
  doc->OnCalculateEvent1();
  ASSERT_TRUE(doc->EventsAnalysed());
  ASSERT_EQ(doc->Events().size(), 2u);
  // With a view attached and the events analysed, the same edit now drops both; before, it left
  // them alone.
  ApplyDocEdit(*doc, e);
  EXPECT_TRUE(doc->Events().empty());
  EXPECT_GE(list.updates, 1);  // the list hears of it
  // The list is destroyed before the fixture's document, which would otherwise be left with a dead
  // pointer.
  doc->RemoveView(&list);
}
