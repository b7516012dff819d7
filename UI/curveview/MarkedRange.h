#pragma once
// The stretch last marked by dragging an add-event range over the document's data. Every
// recording view shows it as its selection while the pointer moves over it, so there is one
// for the program. No toolkit here.
#include <cstdint>

class MarkedRange {
 public:
  // The program's one.
  static MarkedRange& Shared();

  // Samples first..last of the document's data, recorded at startTime..endTime.
  void Mark(int first, int last, std::int64_t startTime, std::int64_t endTime) {
    m_first = first;
    m_last = last;
    m_startTime = startTime;
    m_endTime = endTime;
  }
  // Nothing is marked (a new view, or a click into a recording).
  void Clear() { m_first = m_last = -1; }
  // A range is marked: one whose last sample comes after its first.
  bool IsMarked() const { return m_first != -1 && m_last != -1 && m_last > m_first; }
  std::int64_t StartTime() const { return m_startTime; }
  std::int64_t EndTime() const { return m_endTime; }

 private:
  int m_first = -1;
  int m_last = -1;
  std::int64_t m_startTime = 0;
  std::int64_t m_endTime = 0;
};
