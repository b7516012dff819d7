#pragma once
// The figures a view test draws, set as given: the drawing of results is tested on figures
// chosen by the test rather than on a measurement that gives them.
#include <mutex>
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

  // The background-level worker, driven by the tests of its threads (the product starts it
  // after each change of the events and stops it before the data change).
  static void StartAverageWorker(CTarvexDoc& d) { d.StartAverageWorker(); }
  static void StopAverageWorker(CTarvexDoc& d) { d.StopAverageWorker(); }
  // Waits until a worker that runs has ended, without stopping it: what it computed is posted
  // as it would be.
  static void FinishAverageWorker(CTarvexDoc& d) {
    std::lock_guard<std::mutex> guard(d.m_workerMutex);
    if (d.m_averageWorker.joinable()) d.m_averageWorker.join();
  }
  static void CalcAvg(CTarvexDoc& d) { d.CalcAvg(); }
  static std::unique_lock<std::mutex> LockData(CTarvexDoc& d) { return d.LockData(); }
  static void MarkReadStarted(CTarvexDoc& d) { d.MarkReadStarted(); }
  // The DB31/470 evaluation of the list as the test set it (Db31470Events), with its messages
  // and announcement.
  static void ReCalculateDb31470(CTarvexDoc& d) { d.ReCalculateDb31470(); }
  // Samples and events put in place under the document lock, without a read (so without any
  // figure, worker or view following): what a worker test runs beside.
  static void AppendSample(CTarvexDoc& d, const CDateObject& row) {
    auto lock = d.LockData();
    d.m_data.samples.Append(row, row.m_time, row.m_hundredths);
  }
  static void AppendEvents(CTarvexDoc& d, const std::vector<CEventObject>& events) {
    auto lock = d.LockData();
    d.m_data.events.insert(d.m_data.events.end(), events.begin(), events.end());
  }
  static void RemoveSamples(CTarvexDoc& d) {
    auto lock = d.LockData();
    d.m_data.samples.clear();
  }
};
