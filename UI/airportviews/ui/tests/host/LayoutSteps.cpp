// Test host step that looks at an airport window as the user sees it: controls that overlap,
// texts that are cut, controls outside the client (../README.md).
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <sstream>

#include "AirportSteps.h"
#include "airportviews/ui/controls/HyperlinkGrid.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/tests/host/HostState.h"
#include "shell/View.h"

namespace testhost {
namespace {

// A control as the check names it: its class, its id and its text.
std::string Name(wxWindow* w) {
  std::string text = w->GetLabel().utf8_string();
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) text = edit->GetValue().utf8_string();
  if (auto* combo = dynamic_cast<wxComboBox*>(w)) text = combo->GetValue().utf8_string();
  return wxString(w->GetClassInfo()->GetClassName()).utf8_string() + "#" + std::to_string(w->GetId()) +
         "(" + text + ")";
}

int TextWidth(wxWindow* w, const wxString& text, const wxFont& font) {
  wxClientDC dc(w);
  dc.SetFont(font.IsOk() ? font : w->GetFont());
  wxCoord width = 0, height = 0;
  dc.GetMultiLineTextExtent(text, &width, &height);
  return width;
}

// The width that the control needs to show its whole text: a label, a button or a picker its
// best width, a one-line edit, a combo or a choice the extent of its text with the control's
// own frame around it. 0 for other controls.
int WholeTextWidth(wxWindow* w) {
  if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxButton*>(w) ||
      dynamic_cast<wxDatePickerCtrl*>(w) || dynamic_cast<wxTimePickerCtrl*>(w))
    return w->GetBestSize().GetWidth();
  wxString text;
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w); edit && !edit->IsMultiLine()) text = edit->GetValue();
  else if (auto* combo = dynamic_cast<wxComboBox*>(w)) text = combo->GetValue();
  else if (auto* choice = dynamic_cast<wxChoice*>(w)) text = choice->GetStringSelection();
  else return 0;
  if (text.empty()) return 0;
  auto* control = dynamic_cast<wxControl*>(w);
  return control ? control->GetSizeFromTextSize(TextWidth(w, text, w->GetFont())).GetWidth() : 0;
}

// layoutcheck LABEL [dlg]: the active view (or the modal dialog) at its present size:
// LABEL.overlap=A/B for two shown controls that overlap, LABEL.cut=A for a control that does
// not show its whole text (a report grid: a visible column narrower than its header's or a
// cell's text), LABEL.outside=A for one that reaches out of the client; LABEL.checked=N
// controls, LABEL.end=1.
const AirportViewStep layoutcheck("layoutcheck", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::istringstream in(rest);
  std::string label, where;
  in >> label >> where;
  wxWindow* parent = nullptr;
  if (where == "dlg") parent = ModalDialog();
  else if (CChildFrame* child = frame->GetActiveChildFrame()) parent = child->GetActiveView();
  std::ostringstream s;
  std::vector<wxWindow*> shown;
  if (parent) {
    for (wxWindow* w : parent->GetChildren())
      if (w->IsShown() && !w->IsTopLevel()) shown.push_back(w);
    const wxSize client = parent->GetClientSize();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const wxRect r = shown[i]->GetRect();
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        if (r.Intersects(shown[j]->GetRect()))
          s << label << ".overlap=" << Name(shown[i]) << "/" << Name(shown[j]) << "\n";
      if (r.GetRight() >= client.GetWidth() || r.GetBottom() >= client.GetHeight() || r.x < 0 ||
          r.y < 0)
        s << label << ".outside=" << Name(shown[i]) << "\n";
      if (const int need = WholeTextWidth(shown[i]); r.width < need)
        s << label << ".cut=" << Name(shown[i]) << " " << r.width << "<" << need << "\n";
      if (auto* grid = dynamic_cast<CHyperlinkGrid*>(shown[i])) {
        const ReportGridModel& m = grid->Model();
        int right = 0;
        for (int c = 0; c < grid->GetNumberCols(); ++c) {
          if (!grid->IsColShown(c)) continue;
          right += grid->GetColSize(c);
          int need = TextWidth(grid, grid->GetColLabelValue(c), grid->GetLabelFont());
          for (int row = 0; row < m.RowCount(); ++row)
            need = std::max(need, TextWidth(grid, wxString::FromUTF8(m.records[row].Text(c)),
                                            grid->GetDefaultCellFont()));
          if (grid->GetColSize(c) < need)
            s << label << ".cut=grid column " << c << " (" << grid->GetColLabelValue(c).utf8_string()
              << ") " << grid->GetColSize(c) << "<" << need << "\n";
        }
        if (right > grid->GetGridWindow()->GetClientSize().GetWidth())
          s << label << ".outside=grid columns end at " << right << " of "
            << grid->GetGridWindow()->GetClientSize().GetWidth() << "\n";
      }
    }
  }
  s << label << ".checked=" << shown.size() << "\n" << label << ".end=1\n";
  Append(s.str());
  return Done();
});

// windowpng PATH [dlg]: a picture of the active view (or the modal dialog) as the screen shows
// it, as a PNG file.
const AirportViewStep windowpng("windowpng", [](Script& script, const std::string& rest) {
  CMainFrame* frame = script.Frame();
  std::istringstream in(rest);
  std::string path, where;
  in >> path >> where;
  wxWindow* window = nullptr;
  if (where == "dlg") window = ModalDialog();
  else if (CChildFrame* child = frame->GetActiveChildFrame()) window = child->GetActiveView();
  if (!window) return Done();
  window->Update();
  const wxRect r = window->GetScreenRect();
  wxBitmap picture(r.width, r.height);
  wxMemoryDC memory(picture);
  wxScreenDC screen;
  memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  memory.SelectObject(wxNullBitmap);
  picture.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
  return Done();
});

}  // namespace
}  // namespace testhost
