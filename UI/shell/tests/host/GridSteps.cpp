// Steps that drive the view-properties grid.
#include <wx/propgrid/propgrid.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <sstream>

#include "HostState.h"
#include "HostSteps.h"
#include "shell/MainFrame.h"
#include "shell/MySetupGrid.h"

namespace testhost {
namespace {

// "grid LABEL": each item's shown value and state, then its content list, and the view it was
// filled for.
const StepRegistration gridDump("grid", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::ostringstream out;
  const std::string label = rest.empty() ? "grid" : rest;
  if (CMySetupGrid* grid = frame->GetGridPane()) {
    for (const std::string& line : grid->DescribeShown()) out << label << ".item=" << line << "\n";
    for (const std::string& line : DescribeContent(grid->GetShown())) out << label << ".content=" << line << "\n";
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
