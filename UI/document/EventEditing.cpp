// Editing the event list by hand (from the level-time curve view): checking and trimming a
// dragged range, measuring and inserting it, deleting the event around a sample.
#include <algorithm>
#include <cstdio>
#include <string>

#include "document/DocText.h"
#include "document/EventDetection.h"
#include "document/EventMethods.h"
#include "document/EventText.h"
#include "foundation/StringTable.h"

using eventmethods::Sample;
using eventmethods::UpdateEventFigures;

namespace {

float Level(const CTarvexDoc& doc, int k, int slot) {
  return doc.m_samples.Value(Sample(doc, k), slot - 1);
}

}  // namespace

void CTarvexDoc::SetMissingEventMaxima() {
  const int n = static_cast<int>(m_samples.size());
  if (n == 0 || m_events.empty()) return;
  const int column = AnalysedColumn();
  if (column < 0 || column >= CDateObject::kMaxValueColumns) return;
  const int slot = column + 1;
  for (CEventObject& ev : m_events) {
    if (ev.m_detectMax != 0.0f) continue;  // measured by its source
    const int first = std::max(ev.m_start, 0);
    const int last = std::min(ev.m_end, n - 1);
    if (first > last) continue;
    ev.m_detectMaxIndex = first;
    ev.m_detectMax = Level(*this, first, slot);
    for (int k = first + 1; k <= last; ++k) {
      const float v = Level(*this, k, slot);
      if (v > ev.m_detectMax) {
        ev.m_detectMax = v;
        ev.m_detectMaxIndex = k;
      }
    }
  }
}

int CTarvexDoc::AdjustEventRange(int& start, int& end) {
  try {
    const int n = static_cast<int>(m_samples.size());
    if (n == 0) return 0;
    start = std::clamp(start, 0, n - 1);
    end = std::clamp(end, 0, n - 1);
    if (start > end) std::swap(start, end);
    if (m_event_ts * m_sampleRate > static_cast<float>(end - start)) return -3;
    for (const CEventObject& ev : m_events) {
      if (ev.m_start < start && ev.m_end > start) {
        start = ev.m_end;
        break;
      }
    }
    for (const CEventObject& ev : m_events) {
      if (ev.m_start < end && ev.m_end > end) {
        end = ev.m_start;
        break;
      }
    }
    // A range wholly inside one event ends up with its ends crossed: nothing is left of it.
    if (start >= end) return 0;
    for (const CEventObject& ev : m_events) {
      if (ev.m_start > start && ev.m_end < end) return -1;
    }
    const int slot = eventmethods::CheckedAnalysedColumn(*this) + 1;
    events::LevelSpan span;
    span.max = span.leftMin = span.rightMin = Level(*this, start, slot);
    span.maxIndex = span.leftMinIndex = span.rightMinIndex = start;
    for (int k = start + 1; k < end; ++k) span.AddRight(Level(*this, k, slot), k);
    if (span.leftMin + 10 > span.max || span.rightMin + 10 > span.max) return -2;
    for (int k = start; k < end; ++k) {
      if (Level(*this, k, slot) < m_event_mindB) return -4;
    }
    return 1;
  } catch (const std::exception& e) {
    DocMessageBox(std::string("AdjustEventRange:") + ExceptionText(e));
  } catch (...) {
    DocMessageBox("error: AdjustEventRange()");
  }
  return 0;
}

int CTarvexDoc::AddEvent(int start, int end) {
  try {
    CEventObject ev;
    int measured = 0;
    if (m_fileType >= 10 && m_fileType <= 19) {
      measured = CalculateEvent_Jinmi(ev, start, end);
    } else if (m_fileType >= 20 && m_fileType <= 29) {
      measured = CalculateEvent_Jianyi(ev, start, end);
    } else {
      DocMessageBox(LoadStr(IDS_NO_EVENT_MEASURE));
      return 0;
    }
    // A range that could not be measured is never inserted.
    if (measured != 1) return 0;

    StopAverageWorker();
    auto at = std::find_if(m_events.begin(), m_events.end(),
                           [&](const CEventObject& e) { return e.m_start >= end; });
    const int position = static_cast<int>(at - m_events.begin());
    {
      auto lock = LockData();
      m_events.insert(at, ev);
    }
    char text[128];
    std::snprintf(text, sizeof text, LoadStr(IDS_EVENT_ADDED).c_str(), position + 1);
    GetMainFrameServices().SetStatusText(0, text);

    // The figures follow the events, the DB31/470 list with them (the event's 10-dB-down
    // span around its detection maximum in its place).
    UpdateEventFigures(*this);
    InvaildAllView();
    ReCalculateDb31470();
    return 1;
  } catch (const std::exception& e) {
    DocMessageBox(std::string("AddEvent:") + ExceptionText(e));
  } catch (...) {
    DocMessageBox("error: AddEvent()");
  }
  return 0;
}

void CTarvexDoc::OnDelEvent(int index) {
  try {
    auto it = std::find_if(m_events.begin(), m_events.end(), [&](const CEventObject& e) {
      return e.m_start <= index && index <= e.m_end;
    });
    if (it == m_events.end()) return;
    const bool listed = !it->m_db31470Removed && !m_db31470Events.empty();
    StopAverageWorker();
    {
      auto lock = LockData();
      m_events.erase(it);
    }
    // The figures follow the events: the DB31/470 entry of the removed event goes with it.
    UpdateEventFigures(*this);
    InvaildAllView();
    if (listed) ReCalculateDb31470();
  } catch (...) {
    DocMessageBox("error: OnDelEvent()");
  }
}
