#pragma once
// The report-grid part that the flight views' windows share: the presenters' grid calls on a
// CHyperlinkGrid.
#include "airportviews/ui/controls/HyperlinkGrid.h"

class FlightGridForm {
 protected:
  ReportGridModel& GridModel() { return m_grid->Model(); }
  void Populate() { m_grid->Populate(); }
  void RefreshRow(int row) { m_grid->RefreshRecord(row); }
  void RemoveRow(int row) { m_grid->RemoveRecord(row); }
  int Focused() { return m_grid->GetFocusedRow(); }
  void Focus(int row) { m_grid->SetFocusedRow(row); }

  CHyperlinkGrid* m_grid = nullptr;
};
