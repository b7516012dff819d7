// The spectrum view's grid content by display kind and its edit rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gridcontent/SpectrumGrid.h"

namespace {

// Each colour is different, so a row that shows the wrong member fails the comparison. The flags
// are mixed for the same reason.
SpectrumGridValues Values(int kind) {
  SpectrumGridValues v;
  v.kind = kind;
  v.background = 0xFF112233u;
  v.yAxis = 0xFF000001u;
  v.xAxis = 0xFF000002u;
  // The one alpha that is not FF, which shows that an edit keeps the member's own alpha instead of
  // setting it to opaque.
  v.equivalent = 0x80FF0000u;
  v.maximum = 0xFF00FF00u;
  v.minimum = 0xFF0000FFu;
  v.text = 0xFF000003u;
  v.showEquivalent = 1;
  v.showMaximum = 0;
  v.showMinimum = 1;
  return v;
}

}  // namespace

TEST(SpectrumGridContent, ByDisplayKind) {
  struct Case {
    int kind;
    std::vector<std::string> expected;
  };
  // Colours appear in the grid's byte order without alpha, so background 0xFF112233 reads 332211.
  // Kind 2 shows the equivalent colour under the curve's caption and leaves out maximum, minimum
  // and the flags; kind 3 gives no rows, not even the category.
  const Case cases[] = {
      {1,
       {"category||界面颜色设置|expanded|", "colour|界面颜色设置|背景颜色|332211|",
        "colour|界面颜色设置|y轴颜色|010000|", "colour|界面颜色设置|x轴颜色|020000|",
        "colour|界面颜色设置|柱状等效值颜色|0000FF|", "colour|界面颜色设置|柱状最大值颜色|00FF00|",
        "colour|界面颜色设置|柱状最小值颜色|FF0000|", "colour|界面颜色设置|字体颜色|030000|",
        // The flags' own values.
        "choice|界面颜色设置|显示等效值图形|是|是,否", "choice|界面颜色设置|显示最大值图形|否|是,否",
        "choice|界面颜色设置|显示最小值图形|是|是,否"}},
      {2,
       {"category||界面颜色设置||", "colour|界面颜色设置|背景颜色|332211|",
        "colour|界面颜色设置|y轴颜色|010000|", "colour|界面颜色设置|x轴颜色|020000|",
        "colour|界面颜色设置|曲线颜色|0000FF|", "colour|界面颜色设置|字体颜色|030000|"}},
      {3, {}},
      {0, {"category||界面颜色设置||"}},
  };
  for (const Case& c : cases) {
    GridContent content;
    BuildSpectrumContent(Values(c.kind), content);
    EXPECT_EQ(DescribeContent(content), c.expected) << c.kind;
  }
}

TEST(SpectrumGridEdit, EachRuleWritesItsMemberAndRedrawsByKind) {
  struct Case {
    int kind;
    std::string caption;
    std::string text;
    std::uint32_t SpectrumGridValues::*colour;  // null: a yes/no flag
    int SpectrumGridValues::*flag;
    int flagValue;
    GridRedraw redraw;
  };
  using S = SpectrumGridValues;
  // The kind picks the view to redraw, but does not stop the write: the minimum colour under kind
  // 2 is still stored, with no redraw. Two captions, one for each kind, lead to the same
  // equivalent member.
  const Case cases[] = {
      {1, "背景颜色", "", &S::background, nullptr, 0, GridRedraw::Spectrum},
      {2, "背景颜色", "", &S::background, nullptr, 0, GridRedraw::TimeDomain},
      {1, "y轴颜色", "", &S::yAxis, nullptr, 0, GridRedraw::Spectrum},
      {2, "x轴颜色", "", &S::xAxis, nullptr, 0, GridRedraw::TimeDomain},
      {1, "柱状等效值颜色", "", &S::equivalent, nullptr, 0, GridRedraw::Spectrum},
      {2, "曲线颜色", "", &S::equivalent, nullptr, 0, GridRedraw::TimeDomain},
      {1, "字体颜色", "", &S::text, nullptr, 0, GridRedraw::Spectrum},
      {1, "柱状最大值颜色", "", &S::maximum, nullptr, 0, GridRedraw::Spectrum},
      {2, "柱状最小值颜色", "", &S::minimum, nullptr, 0, GridRedraw::None},
      {1, "显示等效值图形", "否", nullptr, &S::showEquivalent, 0, GridRedraw::Spectrum},
      {1, "显示最大值图形", "是", nullptr, &S::showMaximum, 1, GridRedraw::Spectrum},
      {1, "显示最小值图形", "否", nullptr, &S::showMinimum, 0, GridRedraw::Spectrum},
  };
  for (const Case& c : cases) {
    // Fresh values for each case, so no edit carries over into the next.
    SpectrumGridValues v = Values(c.kind);
    GridEdit e;
    e.caption = c.caption;
    e.text = c.text;
    e.colour = 0x654321;
    GridEditResult r = ApplySpectrumEdit(v, e);
    EXPECT_TRUE(r.matched) << c.caption;
    EXPECT_EQ(r.redraw, c.redraw) << c.caption << " " << c.kind;
    if (c.colour) {
      // The edit has already changed v, so the old alpha comes from a new set of values. The
      // grid's 0x654321 is stored as 0x214365 below it: equivalent ends as 0x80214365, background
      // as 0xFF214365.
      const std::uint32_t old = Values(c.kind).*c.colour;
      EXPECT_EQ(v.*c.colour, (old & 0xFF000000u) | 0x214365u) << c.caption;
    } else {
      // Each flag case asks for the opposite of the starting value, so an edit that wrote nothing
      // would fail here.
      EXPECT_EQ(v.*c.flag, c.flagValue) << c.caption;
    }
  }
  SpectrumGridValues v = Values(1);
  GridEdit e;
  // A caption that no spectrum rule knows is reported as unmatched.
  e.caption = "开始日期";
  EXPECT_FALSE(ApplySpectrumEdit(v, e).matched);
}
