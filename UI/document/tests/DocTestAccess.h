#pragma once
// The figures a view test draws, set as given: the drawing of results is tested on figures
// chosen by the test rather than on a measurement that gives them.
#include <vector>

#include "document/TarvexDoc.h"

struct CTarvexDocTestAccess {
  static CLeqStatisticInfo& LeqStatistics(CTarvexDoc& d) { return d.m_leqStatistics; }
  static std::vector<CLeqObject>& LeqList(CTarvexDoc& d) { return d.m_leqList; }
  static float& ListMax(CTarvexDoc& d) { return d.m_listMax; }
  static float& ListMin(CTarvexDoc& d) { return d.m_listMin; }
  static db31470::Result& Db31470Figures(CTarvexDoc& d) { return d.m_db31; }
  static std::vector<CEventObject>& Db31470Events(CTarvexDoc& d) { return d.m_db31470Events; }
  // The levels as given: the worker that computes them is stopped first, so that it cannot
  // set them after the test did.
  static float* Background(CTarvexDoc& d) {
    d.StopAverageWorker();
    return d.m_background;
  }
  static float& EventMinValue(CTarvexDoc& d) { return d.m_event_mindB; }
  static bool& EventsAnalysed(CTarvexDoc& d) { return d.m_eventsAnalysed; }
  static std::int64_t& DbDay(CTarvexDoc& d) { return d.m_dbDay; }
  static CTarvexDoc::DayFigures& Figures(CTarvexDoc& d) { return d.m_day; }
};
