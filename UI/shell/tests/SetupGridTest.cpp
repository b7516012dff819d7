// The view-properties pane's grid in process (gui, under Xvfb): rendering a content list,
// the states kept by caption across a rebuild, values set in place, and edits handed back.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/propgrid/propgrid.h>

#include <string>
#include <vector>

#include "shell/MySetupGrid.h"

namespace {

GridContent Content(int x) {
  GridContent c;
  c.AddCategory("A", true);
  c.AddItem("A", GridKind::Number, "x").number = x;
  c.AddCategory("B", true);
  GridItem& y = c.AddItem("B", GridKind::Choice, "y");
  y.text = "二";
  y.choices = {{"一", 0}, {"二", 1}};
  c.AddCategory("C", false);
  c.AddItem("C", GridKind::Colour, "z").colour = 0x336699;
  return c;
}

}  // namespace

TEST(SetupGrid, StatesSurviveARebuildByCaptionAndEditsComeBackAfterTheEvent) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "grid");
  auto* pane = new CMySetupGrid(frame, wxID_ANY);
  frame->Show();
  pane->Render(Content(1));
  EXPECT_EQ(pane->DescribeShown(), (std::vector<std::string>{"A=|expanded", "x=1", "B=|expanded", "y=二", "C=",
                                                             "z=(153,102,51)"}));
  wxPropertyGrid* grid = pane->GetGrid();
  grid->Collapse(pane->FindByCaption("A"));
  grid->Expand(pane->FindByCaption("C"));
  grid->SelectProperty(pane->FindByCaption("y"));

  // Another layout: filled again, the user's states kept for the captions that stay.
  GridContent more = Content(1);
  more.AddCategory("D", false);
  more.AddItem("D", GridKind::Text, "w").text = "t";
  pane->Render(more);
  EXPECT_EQ(pane->DescribeShown(), (std::vector<std::string>{"A=", "x=1", "B=|expanded", "y=二|selected",
                                                             "C=|expanded", "z=(153,102,51)", "D=", "w=t"}));

  // Only a value changed: set in place.
  GridContent changed = more;
  changed.items[1].number = 5;
  wxPGProperty* before = pane->FindByCaption("x");
  pane->Render(changed);
  EXPECT_EQ(pane->FindByCaption("x"), before);
  EXPECT_EQ(pane->DescribeShown()[1], "x=5");

  // An edit reaches the handler once the grid's event is over.
  std::vector<GridEdit> edits;
  pane->m_onEdit = [&](int code, const GridEdit& e) {
    EXPECT_EQ(code, kGridValueChanged);
    edits.push_back(e);
  };
  ASSERT_TRUE(pane->EditAsUser("x", "9"));
  ASSERT_TRUE(pane->EditAsUser("y", "一"));
  ASSERT_TRUE(pane->EditAsUser("z", "#102030"));
  EXPECT_TRUE(edits.empty());
  wxTheApp->ProcessPendingEvents();
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].caption, "x");
  EXPECT_EQ(edits[0].number, 9);
  EXPECT_EQ(edits[1].index, 0);
  EXPECT_EQ(edits[1].text, "一");
  EXPECT_EQ(edits[2].colour, 0x302010u);
  EXPECT_FALSE(pane->EditAsUser("none", "1"));
  // Edits that were not taken: the same content shows its own values again.
  pane->Render(changed);
  EXPECT_EQ(pane->DescribeShown()[1], "x=5");
  EXPECT_EQ(pane->DescribeShown()[3], "y=二|selected");
  frame->Destroy();
}

TEST(SetupGrid, SortOrderStaysAcrossRebuilds) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "grid");
  auto* pane = new CMySetupGrid(frame, wxID_ANY);
  frame->Show();
  pane->Render(Content(1));
  auto hidden = [&] { return pane->GetGrid()->HasFlag(wxPG_HIDE_CATEGORIES); };
  EXPECT_EQ(pane->GetSortOrder(), 0);
  EXPECT_FALSE(hidden());
  pane->OnSortAlphabetical();
  EXPECT_EQ(pane->GetSortOrder(), 1);
  EXPECT_TRUE(hidden());
  GridContent more = Content(2);
  more.AddCategory("D", true);
  more.AddItem("D", GridKind::Text, "a").text = "t";
  pane->Render(more);
  EXPECT_TRUE(hidden());
  EXPECT_EQ(pane->DescribeShown()[7], "a=t");
  pane->OnSortCategorized();
  EXPECT_FALSE(hidden());
  frame->Destroy();
}
