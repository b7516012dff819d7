// The grid's plain list helpers: colour conversions, captions with descriptions, and the
// rebuild's guard when building fails or a rebuild is asked for from inside one.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "gridcontent/GridContent.h"

// The grid's form keeps red in the low byte and blue in the high one, with no alpha: 0xFF4BF3A7
// has red 4B, green F3 and blue A7, so it becomes 0xA7F34B.
TEST(GridContent, ColoursConvertBetweenArgbAndTheGridsForm) {
  struct Case {
    std::uint32_t argb;
    GridColour ref;
  };
  const Case cases[] = {
      {0xFF4BF3A7u, 0xA7F34Bu}, {0x781E34E1u, 0xE1341Eu}, {0x00000000u, 0u}, {0x80FF0000u, 0x0000FFu}};
  for (const Case& c : cases) {
    EXPECT_EQ(ArgbToColorRef(c.argb), c.ref) << std::hex << c.argb;
    // Back again with the alpha of the old value kept.
    EXPECT_EQ(ColorRefToArgb(c.ref, c.argb), c.argb) << std::hex << c.argb;
  }
  // Only the alpha byte of the old value survives: 0x12 stays, 0x345678 gives way to pure red.
  EXPECT_EQ(ColorRefToArgb(0x0000FFu, 0x12345678u), 0x12FF0000u);
}

TEST(GridContent, CaptionTextsCarryTheirDescriptionAfterALineBreak) {
  GridContent c;
  // Text before the line break becomes the caption, text after it the description. The returned
  // reference is read before anything else is added.
  const GridItem& cat = c.AddCategory("文档信息\n文档信息", true);
  EXPECT_EQ(cat.caption, "文档信息");
  EXPECT_EQ(cat.description, "文档信息");
  const GridItem& item = c.AddItem("文档信息", GridKind::Number, "积分时间(s)\n积分时间，单位：秒");
  EXPECT_EQ(item.caption, "积分时间(s)");
  EXPECT_EQ(item.description, "积分时间，单位：秒");
  EXPECT_EQ(c.AddItem("x", GridKind::Text, "超过本底<20db").description, "");
  // Find goes by the caption alone, without the description, and the parent is held as the
  // category's caption.
  EXPECT_EQ(c.Find("积分时间(s)")->parent, "文档信息");
  EXPECT_EQ(c.Find("none"), nullptr);
}

TEST(GridRebuild, AFailureShowsWhatWasBuiltAndLeavesNoGuardSet) {
  GridRebuild rebuild;
  std::vector<size_t> rendered;
  std::vector<std::string> reports;
  auto render = [&](const GridContent& c) { rendered.push_back(c.items.size()); };
  auto report = [&](const std::string& text) { reports.push_back(text); };
  struct Case {
    std::function<void()> fail;
    std::string message;
  };
  // One case for each way a failure is worded: an exception's own text after a prefix, a
  // substitute when that text is empty, and a fixed text for a thrown value that is no
  // std::exception.
  const Case cases[] = {
      {[] { throw std::invalid_argument("invalid vector subscript"); },
       "UpdatePropertyGridContent:invalid vector subscript"},
      {[] { throw std::runtime_error(""); }, "UpdatePropertyGridContent:Unknown exception"},
      {[] { throw 7; }, "error: CMainFrame::UpdatePropertyGridContent()"},
  };
  for (const Case& c : cases) {
    rendered.clear();
    reports.clear();
    // Run returns true even though the build throws: the result tells that the rebuild took place,
    // not that it succeeded.
    EXPECT_TRUE(rebuild.Run(
        [&](GridContent& content) {
          content.AddCategory("a", true);
          c.fail();
        },
        render, report));
    EXPECT_EQ(rendered, std::vector<size_t>{1});  // the item added before the failure
    EXPECT_EQ(reports, std::vector<std::string>{c.message});
    EXPECT_FALSE(rebuild.IsRunning());
    // The next rebuild takes place.
    EXPECT_TRUE(rebuild.Run([](GridContent& content) { content.AddCategory("b", true); }, render, report));
    // Content starts empty on each run; with "a" carried over the size would be 2.
    EXPECT_EQ(rendered.back(), 1u);
  }
}

TEST(GridRebuild, ARebuildAskedForWhileOneRunsDoesNothing) {
  GridRebuild rebuild;
  int renders = 0;
  // Starts as true, so that only the inner Run's refusal can make it false.
  bool nested = true;
  rebuild.Run(
      [&](GridContent& content) {
        content.AddCategory("a", true);
        nested = rebuild.Run([](GridContent& c) { c.AddCategory("b", true); },
                             [&](const GridContent&) { ++renders; }, nullptr);
      },
      [&](const GridContent& c) {
        // Both render callbacks raise the same counter, so a final 1 means that the inner one was
        // not called.
        ++renders;
        EXPECT_EQ(c.items.size(), 1u);
      },
      nullptr);
  EXPECT_FALSE(nested);
  EXPECT_EQ(renders, 1);
}
