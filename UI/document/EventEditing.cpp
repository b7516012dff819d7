// Editing the event list by hand (from the level-time curve view): checking and trimming a
// dragged range, measuring and inserting it, deleting the event around a sample.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "document/DocText.h"
#include "document/EventAnalysis.h"
#include "document/EventDetection.h"
#include "document/EventIdentify.h"
#include "document/EventMethods.h"
#include "document/EventText.h"
#include "foundation/StringTable.h"

using eventmethods::Sample;

namespace {

float Level(const CTarvexDoc& doc, int k, int slot) {
  return doc.Samples().Value(Sample(doc, k), slot - 1);
}

}  // namespace

// ---- The event list and what follows it ---------------------------------------------------

DocChange CTarvexDoc::UpdateEventFigures(std::optional<std::array<float, 3>> background) {
  SyncDb31470();
  DocChange what = DocChange::None;
  if (background) {
    // Computed beside the change (a noise analysis' worker): taken as they are, and no worker
    // of an earlier change sets others after them.
    StopAverageWorker();
    auto lock = LockData();
    std::copy(background->begin(), background->end(), m_background);
    what = DocChange::Background;
  } else if (ReadDone()) {
    // The worker of a read in progress would find no samples to average; the read's end resets
    // the figures of the new data.
    StartAverageWorker();
  }
  ComputeDayFigures();
  if (!m_leqComputed) return what;
  try {
    ComputeLeqStatistics();
  } catch (...) {
    // An event outside the samples: the statistics stay reset.
  }
  return what | DocChange::Leq;
}

void CTarvexDoc::SettingsChanged() {
  Announce(UpdateEventFigures() | DocChange::Settings | DocChange::Figures);
}

void CTarvexDoc::EventsChanged() {
  Announce(UpdateEventFigures() | DocChange::Events | DocChange::Figures);
}

void CTarvexDoc::ReplaceEvents(std::vector<CEventObject> events) {
  StopAverageWorker();  // it reads the event list
  auto lock = LockData();
  m_data.events = std::move(events);
}

void CTarvexDoc::SetEvents(std::vector<CEventObject> events) {
  ReplaceEvents(std::move(events));
  EventsChanged();
}

void CTarvexDoc::ClearEvents() {
  StopAverageWorker();
  {
    auto lock = LockData();
    m_data.events.clear();
  }
  EventsChanged();
}

void CTarvexDoc::SetEventsIncluded(const std::vector<bool>& checked, IDocView* sender) {
  if (checked.size() > m_data.events.size()) throw std::invalid_argument("list item without an event");
  // The same flags again (a row selected, not checked): the figures and views are as they are.
  bool changed = false;
  for (std::size_t i = 0; i < checked.size() && !changed; ++i)
    changed = (m_data.events[i].m_included != 0) != checked[i];
  if (!changed) return;
  {
    auto lock = LockData();  // the background worker may be reading the events
    for (std::size_t i = 0; i < checked.size(); ++i) m_data.events[i].m_included = checked[i] ? 1 : 0;
  }
  // Only the day figures count the included events.
  ComputeDayFigures();
  Announce(DocChange::Figures, sender);
}

void CTarvexDoc::DeleteEventsAt(const std::vector<int>& positions) {
  StopAverageWorker();
  {
    auto lock = LockData();
    int removed = 0;
    for (int item : positions) {
      const int at = item - removed;
      if (at < 0 || at >= static_cast<int>(m_data.events.size())) continue;
      m_data.events.erase(m_data.events.begin() + at);
      ++removed;
    }
  }
  EventsChanged();
}

int CTarvexDoc::AdjustEventRange(int& start, int& end) const {
  try {
    const int n = static_cast<int>(m_data.samples.size());
    if (n == 0) return 0;
    start = std::clamp(start, 0, n - 1);
    end = std::clamp(end, 0, n - 1);
    if (start > end) std::swap(start, end);
    if (m_event_ts * m_data.sampleRate > static_cast<float>(end - start)) return -3;
    for (const CEventObject& ev : m_data.events) {
      if (ev.m_start < start && ev.m_end > start) {
        start = ev.m_end;
        break;
      }
    }
    for (const CEventObject& ev : m_data.events) {
      if (ev.m_start < end && ev.m_end > end) {
        end = ev.m_start;
        break;
      }
    }
    // A range wholly inside one event ends up with its ends crossed: nothing is left of it.
    if (start >= end) return 0;
    for (const CEventObject& ev : m_data.events) {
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
    std::optional<tarvex::doc::MeasuredEvent> measured;
    if (m_data.fileType >= 10 && m_data.fileType <= 19) {
      measured = tarvex::doc::MeasurePreciseRange(*this, start, end);
    } else if (m_data.fileType >= 20 && m_data.fileType <= 29) {
      measured = tarvex::doc::MeasureSimpleRange(*this, start, end);
    } else {
      DocMessageBox(LoadStr(IDS_NO_EVENT_MEASURE));
      return 0;
    }
    // A range that could not be measured is never inserted.
    if (!measured) return 0;

    StopAverageWorker();
    auto at = std::find_if(m_data.events.begin(), m_data.events.end(),
                           [&](const CEventObject& e) { return e.m_start >= end; });
    const int position = static_cast<int>(at - m_data.events.begin());
    {
      auto lock = LockData();
      // What the measurement writes into the samples of the range, and the event in its place.
      measured->analysis.ApplyTo(m_data.samples);
      m_data.events.insert(at, measured->event);
    }
    char text[128];
    std::snprintf(text, sizeof text, LoadStr(IDS_EVENT_ADDED).c_str(), position + 1);
    GetMainFrameServices().SetStatusText(0, text);

    // The figures follow the events, the DB31/470 list with them (the event's 10-dB-down
    // span around its detection maximum in its place).
    EventsChanged();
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
    auto it = std::find_if(m_data.events.begin(), m_data.events.end(), [&](const CEventObject& e) {
      return e.m_start <= index && index <= e.m_end;
    });
    if (it == m_data.events.end()) return;
    StopAverageWorker();
    {
      auto lock = LockData();
      m_data.events.erase(it);
    }
    // The figures follow the events: the DB31/470 entry of the removed event goes with it.
    EventsChanged();
  } catch (...) {
    DocMessageBox("error: OnDelEvent()");
  }
}
