// The curve view's data edits around its marked events, with undo and restore. The edits
// themselves live in CurveEditor; here they get their dialog, their failure handling and the
// redraw.
#include <exception>

#include "curveview/CurveEdits.h"
#include "curveview/ui/DialogSetEventData.h"
#include "curveview/ui/TarvexView.h"
#include "curveview/ui/ViewGuard.h"

void CTarvexView::RunEdit(const char* name, const std::function<bool(CurveEditor&)>& command) {
  // Edits change the samples the overview workers read: their work is taken over first.
  FinishOverviews(false);
  const BandRect band = ClientBand();
  CurveEditor::Hooks hooks;
  hooks.refreshRecordings = [this, band] { m_state.BuildRecordingColumns(band, m_sideBySide); };
  // A command that fails leaves the logs, the events and the copies as they were before it.
  viewguard::Run(name, [&] { m_state.EditData(m_editGroup, band, hooks, [&](CurveEditor& e) { command(e); }); });
  viewguard::Run(name, [&] {
    // An undo or a restore may give the levels back their clock times (the status pane
    // follows the drawing).
    DrawAllCurves();
  });
}

namespace {

// Asks for the new value; false when the user cancels.
bool AskValue(wxWindow* parent, float& value) {
  DialogSetEventData dlg(parent);
  if (dlg.ShowModal() != wxID_OK) return false;
  value = dlg.Value();
  return true;
}

}  // namespace

void CTarvexView::OnSetSelectedData() {
  float value = 0.0f;
  if (!AskValue(this, value)) return;
  RunEdit("OnSetSelectedData", [value](CurveEditor& e) { return e.SetSelectedData(value); });
}

void CTarvexView::OnSetUnselectedData() {
  float value = 0.0f;
  if (!AskValue(this, value)) return;
  RunEdit("OnSetUnselectedData", [value](CurveEditor& e) { return e.SetUnselectedData(value); });
}

void CTarvexView::OnDeleteSelectedData() {
  RunEdit("OnDeleteSelectedData", [](CurveEditor& e) { return e.DeleteSelectedData(); });
}

void CTarvexView::OnDeleteUnselectedData() {
  RunEdit("OnDeleteUnselectedData", [](CurveEditor& e) { return e.DeleteUnselectedData(); });
}

void CTarvexView::OnUndoEdit() {
  RunEdit("OnUndoEdit", [](CurveEditor& e) {
    e.UndoEdit();
    return true;
  });
}

void CTarvexView::OnRestoreOriginal() {
  RunEdit("OnRestoreOriginal", [](CurveEditor& e) {
    e.RestoreOriginal();
    return true;
  });
}
