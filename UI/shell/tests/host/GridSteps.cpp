// Steps that drive the view-properties grid.
#include <wx/checkbox.h>
#include <wx/combo.h>
#include <wx/odcombo.h>
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/vlbox.h>

#include <cstdlib>
#include <sstream>

#include "HostState.h"
#include "HostSteps.h"
#include "shell/MainFrame.h"
#include "shell/MySetupGrid.h"

namespace testhost {
namespace {

// The editor that the grid shows for its selected item, as "CAPTION|KIND[+button]|shown" (KIND:
// text, choice, check or the control's class; +button when a button stands beside it, as a
// colour's; shown when it is on the screen); "none" when no editor is open.
std::string DescribeEditor(CMySetupGrid& pane) {
  wxPropertyGrid* grid = pane.GetGrid();
  wxPGProperty* selected = grid->GetSelection();
  wxWindow* editor = grid->GetEditorControl();
  if (!selected || !editor) return "none";
  std::string kind;
  if (dynamic_cast<wxOwnerDrawnComboBox*>(editor)) kind = "choice";
  else if (dynamic_cast<wxTextCtrl*>(editor)) kind = "text";
  else if (dynamic_cast<wxCheckBox*>(editor)) kind = "check";
  else kind = wxString(editor->GetClassInfo()->GetClassName()).utf8_string();
  wxWindow* beside = grid->GetEditorControlSecondary();
  if (beside) kind += "+button";
  const bool shown = editor->IsShownOnScreen() && (!beside || beside->IsShownOnScreen());
  return selected->GetLabel().utf8_string() + "|" + kind + (shown ? "|shown" : "");
}

// "grid LABEL": each item's shown value and state, then its content list, the editor open for
// the selected item and the view it was filled for.
const StepRegistration gridDump("grid", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream out;
  const std::string label = rest.empty() ? "grid" : rest;
  if (CMySetupGrid* grid = frame->GetGridPane()) {
    for (const std::string& line : grid->DescribeShown()) out << label << ".item=" << line << "\n";
    for (const std::string& line : DescribeContent(grid->GetShown())) out << label << ".content=" << line << "\n";
    out << label << ".editor=" << DescribeEditor(*grid) << "\n";
    if (wxOwnerDrawnComboBox* combo = dynamic_cast<wxOwnerDrawnComboBox*>(grid->GetGrid()->GetEditorControl()))
      out << label << ".listopen=" << (combo->IsPopupShown() ? 1 : 0) << "\n";
  }
  out << label << ".view=" << ViewClass(frame->GetGridView()) << "\n" << label << ".end=1\n";
  Append(out.str());
  return Done();
});

// The indentation of one depth of items that the grid draws (its own, from its font).
struct GridAccess : wxPropertyGrid {
  static int DepthIndent(const wxPropertyGrid& grid) { return grid.*(&GridAccess::m_subgroup_extramargin); }
};

// "gridcut LABEL": each name and value of the grid (those inside collapsed items included, as
// they show once expanded) that the grid's width cuts, as LABEL.cut=NAME and
// LABEL.cutvalue=NAME=VALUE, and LABEL.checked=N: the items looked at. As the grid draws them,
// a name begins after the margin and its depth's indentation, a value after the names' column
// and its picture (a colour's swatch); each needs its text's width and a little room before it.
const StepRegistration gridCut("gridcut", [](Script& script, const std::string& rest) {
  std::ostringstream out;
  const std::string label = rest.empty() ? "gridcut" : rest;
  int checked = 0;
  if (CMySetupGrid* pane = script.Frame()->GetGridPane()) {
    wxPropertyGrid* grid = pane->GetGrid();
    const int names = grid->GetSplitterPosition();  // where the names end, from the left
    const int width = grid->GetClientSize().x;      // where the values end
    for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
      wxPGProperty* prop = *it;
      if (prop->IsCategory()) continue;
      ++checked;
      const int nameEnd = grid->GetMarginWidth() + int(prop->GetDepth() - 1) * GridAccess::DepthIndent(*grid) +
                          wxPG_XBEFORETEXT + grid->GetTextExtent(prop->GetLabel()).x;
      if (nameEnd > names) out << label << ".cut=" << prop->GetLabel().utf8_string() << "\n";
      const wxString value = prop->GetValueAsString();
      const int valueEnd = names + wxPG_XBEFORETEXT + prop->GetImageOffset(grid->GetImageRect(prop, -1).GetWidth()) +
                           grid->GetTextExtent(value).x;
      if (valueEnd > width)
        out << label << ".cutvalue=" << prop->GetLabel().utf8_string() << "=" << value.utf8_string() << "\n";
    }
  }
  out << label << ".checked=" << checked << "\n";
  Append(out.str());
  return Done();
});

// "waitgrid CAPTION": until the grid shows an item with that caption
const StepRegistration waitGrid("waitgrid", [](Script& script, const std::string& rest) {
  CMySetupGrid* grid = script.Frame()->GetGridPane();
  bool shown = false;
  if (grid)
    for (const std::string& line : grid->DescribeShown()) shown = shown || line.rfind(rest + "=", 0) == 0;
  return shown ? Done() : Waiting();
});

// "gridset CAPTION=VALUE": the user's change of an item's value.
const StepRegistration gridSet("gridset", [](Script& script, const std::string& rest) {
  const size_t eq = rest.rfind('=');
  if (CMySetupGrid* grid = script.Frame()->GetGridPane(); grid && eq != std::string::npos)
    if (!grid->EditAsUser(rest.substr(0, eq), rest.substr(eq + 1))) Append("gridset.failed=" + rest + "\n");
  return Done();
});

// "gridedit CAPTION": the item is selected and its editor takes the focus, as a click on its
// value does.
const StepRegistration gridEdit("gridedit", [](Script& script, const std::string& rest) {
  if (CMySetupGrid* grid = script.Frame()->GetGridPane())
    if (wxPGProperty* prop = grid->FindByCaption(rest)) {
      grid->GetGrid()->SetFocus();
      grid->GetGrid()->SelectProperty(prop, true);
    }
  return Done();
});

// "gridfocus CAPTION": the item is selected and its text field takes the focus with its whole
// text selected.
const StepRegistration gridFocus(
    "gridfocus",
    [](Script& script, const std::string& rest) {
      if (CMySetupGrid* grid = script.Frame()->GetGridPane())
        if (wxPGProperty* prop = grid->FindByCaption(rest)) {
          grid->GetGrid()->SelectProperty(prop, true);
          if (auto* text = dynamic_cast<wxTextCtrl*>(grid->GetGrid()->GetEditorControl())) {
            text->SetFocus();
            text->SelectAll();
            // Keys go to the window under the pointer when no window manager gives the focus.
            const wxRect r = text->GetScreenRect();
            wxUIActionSimulator().MouseMove(r.x + r.width / 2, r.y + r.height / 2);
          }
        }
      return Done();
    },
    StepInput::kReal);

// The grid's open choice editor (the drop-down of a choice item), when its item is selected.
wxOwnerDrawnComboBox* ChoiceEditor(CMainFrame* frame) {
  CMySetupGrid* pane = frame->GetGridPane();
  if (!pane) return nullptr;
  auto* combo = dynamic_cast<wxOwnerDrawnComboBox*>(pane->GetGrid()->GetEditorControl());
  return combo && combo->IsShownOnScreen() ? combo : nullptr;
}

// "gridclick CAPTION": once the grid shows that item on the screen, a real click (through the X
// server) in the middle of its value (of a category's caption): the item is selected and its
// editor opens, as a user's click does.
const StepRegistration gridClick(
    "gridclick",
    [](Script& script, const std::string& rest) {
      CMySetupGrid* pane = script.Frame()->GetGridPane();
      wxPGProperty* prop = pane ? pane->FindByCaption(rest) : nullptr;
      if (!prop) return Waiting("no item " + rest + " in the grid");
      wxPropertyGrid* grid = pane->GetGrid();
      if (!grid->IsShownOnScreen()) return Waiting("the grid not on the screen");
      if (!prop->IsVisible()) return Waiting("the item " + rest + " inside a collapsed item");
      grid->EnsureVisible(prop);
      // The item's row in the grid's window; its value lies right of the names' column. A
      // category has no value: its caption is clicked (after its expander).
      wxRect row = grid->GetPropertyRect(prop, prop);
      row.SetPosition(grid->CalcScrolledPosition(row.GetPosition()));
      const int names = grid->GetSplitterPosition();
      wxRect value(names, row.y, grid->GetClientSize().x - names, row.height);
      if (prop->IsCategory()) {
        const int left = grid->GetMarginWidth() + int(prop->GetDepth() - 1) * GridAccess::DepthIndent(*grid) +
                         wxPG_XBEFORETEXT;
        value = wxRect(left, row.y, grid->GetTextExtent(prop->GetLabel()).x, row.height);
      }
      if (value.width <= 0 || row.y < 0 || row.GetBottom() > grid->GetClientSize().y)
        return Waiting("the value of " + rest + " not in the grid's window");
      RealClick(grid, value);
      return Done();
    },
    StepInput::kReal);

// "gridbutton": once the grid's choice editor is open, a real click on its drop-down button
// (nothing when its list is already open).
const StepRegistration gridButton(
    "gridbutton",
    [](Script& script, const std::string&) {
      wxOwnerDrawnComboBox* combo = ChoiceEditor(script.Frame());
      if (!combo) return Waiting("no choice editor open in the grid");
      if (combo->IsPopupShown()) return Done();
      const wxSize client = combo->GetClientSize(), button = combo->GetButtonSize();
      RealClick(combo, wxRect(client.x - button.x, 0, button.x, client.y));
      return Done();
    },
    StepInput::kReal);

// "gridchoose TEXT": once the open list of the grid's choice editor shows TEXT, a real click on
// that entry.
const StepRegistration gridChoose(
    "gridchoose",
    [](Script& script, const std::string& rest) {
      wxOwnerDrawnComboBox* combo = ChoiceEditor(script.Frame());
      if (!combo) return Waiting("no choice editor open in the grid");
      if (!combo->IsPopupShown()) return Waiting("the choice editor's list not open");
      const int index = combo->FindString(wxString::FromUTF8(rest), true);
      if (index == wxNOT_FOUND) return Waiting("no entry " + rest + " in the list");
      auto* list = dynamic_cast<wxVListBox*>(combo->GetPopupControl()->GetControl());
      if (!list || !list->IsShownOnScreen()) return Waiting("the list not on the screen");
      if (!list->IsRowVisible(size_t(index))) return Waiting("the entry " + rest + " scrolled out of the list");
      RealClick(list, list->GetItemRect(size_t(index)));
      return Done();
    },
    StepInput::kReal);

// "gridlistclose": when the list of the grid's choice editor is open, a real Esc (through the X
// server) closes it; nothing when none is open.
const StepRegistration gridListClose(
    "gridlistclose",
    [](Script& script, const std::string&) {
      wxOwnerDrawnComboBox* combo = ChoiceEditor(script.Frame());
      if (combo && combo->IsPopupShown()) wxUIActionSimulator().Char(WXK_ESCAPE);
      return Done();
    },
    StepInput::kReal);

// "gridexpand CAPTION": once the grid shows that item, it is expanded (the items inside it
// shown), as a click on its expander does.
const StepRegistration gridExpand("gridexpand", [](Script& script, const std::string& rest) {
  CMySetupGrid* pane = script.Frame()->GetGridPane();
  wxPGProperty* prop = pane ? pane->FindByCaption(rest) : nullptr;
  if (!prop) return Waiting("no item " + rest + " in the grid");
  pane->GetGrid()->Expand(prop);
  return Done();
});

// "gridnotify CODE CAPTION=NUMBER": the grid's notification with that code for a number item,
// straight to the main frame.
const StepRegistration gridNotify("gridnotify", [](Script& script, const std::string& rest) {
  std::istringstream args(rest);
  int code = 0;
  args >> code;
  const std::string edit = RestOfLine(args);
  const size_t eq = edit.rfind('=');
  if (eq != std::string::npos) {
    GridEdit e;
    e.caption = edit.substr(0, eq);
    e.kind = GridKind::Number;
    e.text = edit.substr(eq + 1);
    e.number = std::atoi(e.text.c_str());
    script.Frame()->OnGridNotify(code, e);
  }
  return Done();
});

}  // namespace
}  // namespace testhost
