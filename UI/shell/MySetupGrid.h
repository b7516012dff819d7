#pragma once
// The window of the view-properties pane (id 5026): a small toolbar with the two sort orders
// over a wxPropertyGrid. It renders a GridContent list and hands every value the user changed
// back as a GridEdit, after the grid has finished its own event. The expanded and selected
// state of items is kept across renders by caption.
#include <wx/panel.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gridcontent/GridContent.h"
#include "shell/FollowUps.h"

class wxPropertyGrid;
class wxPropertyGridEvent;
class wxPGProperty;
class wxToolBar;

class CMySetupGrid : public wxPanel {
 public:
  static constexpr int kGridId = 1000;
  static constexpr int kSortCategorized = 5024;
  static constexpr int kSortAlphabetical = 5025;

  CMySetupGrid(wxWindow* parent, wxWindowID id);

  // Docked in the main frame's pane manager, which forces a pane whose place changed to paint
  // at once after each layout (a wait for the X server first): the area it marked is painted
  // with the window's next frame instead.
  void Update() override {}

  // Shows content. Nothing happens when it equals what is shown; when only values differ they
  // are set in place (an open editor stays); otherwise the grid is filled again with the
  // expanded and selected states of the items that keep their captions.
  void Render(const GridContent& content);
  const GridContent& GetShown() const { return m_shown; }
  wxPropertyGrid* GetGrid() const { return m_grid; }

  // Called with the notification code and the edit once the grid's change event is over.
  std::function<void(int, const GridEdit&)> m_onEdit;
  // Called once the grid is filled with the pane's width that shows every name and value
  // whole.
  std::function<void(int width)> m_onWidthNeeded;

  void OnSortCategorized();
  void OnSortAlphabetical();
  int GetSortOrder() const { return m_sortOrder; }

  // The property with that caption (the first one), or null.
  wxPGProperty* FindByCaption(const std::string& caption) const;
  // Changes an item's value as the user would, from its text: a colour as "#RRGGBB", a choice
  // by its caption, numbers and texts as written. False when there is no such item or the
  // text does not fit it.
  bool EditAsUser(const std::string& caption, const std::string& value);
  // The shown value of each item and whether it is expanded and selected, one line each:
  // "caption=value[|expanded][|selected]".
  std::vector<std::string> DescribeShown() const;
  // The name column fitted to the names shown, and the width the names and values need asked
  // for (m_onWidthNeeded); each fill does it, and the frame again once the pane is shown.
  void FitNames();

 private:
  void OnChanged(wxPropertyGridEvent& event);
  void Rebuild(const GridContent& content);
  void SetValues(const GridContent& content);
  wxPGProperty* MakeProperty(const GridItem& item, int index);
  static bool SameLayout(const GridContent& a, const GridContent& b);

  wxToolBar* m_toolbar = nullptr;
  int m_nameWidth = 0;  // the name column's width (FitNames)
  // After the grid's size changed (the toolkit has laid the columns out by then).
  void KeepNameWidth();
  FollowUp m_keepNameWidth{FollowStage::Layout, [this] { KeepNameWidth(); }};
  wxPropertyGrid* m_grid = nullptr;
  GridContent m_shown;
  std::vector<wxPGProperty*> m_props;  // one per item of m_shown
  bool m_valuesStale = false;          // the user changed a value since the last render
  int m_sortOrder = 0;                 // 0 by category, 1 alphabetical
};
