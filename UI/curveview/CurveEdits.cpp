/*
 * Finds noise events in level samples and edits the samples under or around the marked ones. An
 * edit takes a new group number, writes its records to the logs of the channels it touches and
 * changes the display copies directly, leaving the loaded samples alone. Undo, restore and
 * rollback therefore only change the logs and then rebuild the copies from channel and log. Event
 * positions are sample indices of the level copies, so recordings have to be mapped through a
 * level copy before that copy is cut. The last two functions serve adding an event by hand.
 */
#include "curveview/CurveEdits.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "document/DocServices.h"
#include "foundation/StringTable.h"

// For example, 10 seconds at an interval of 3 give 3.33, rounded up to 4 samples. The negated
// comparisons also send NaN to the result 1.
int MinEventSamples(int minDurationSeconds, float interval) {
  if (!(interval > 0.0f)) return 1;
  const double n = std::ceil(static_cast<double>(minDurationSeconds) / static_cast<double>(interval));
  if (!(n >= 1.0)) return 1;
  // The cap comes before the cast because converting a double beyond the range of int is
  // undefined.
  return n > 2e9 ? 2000000000 : static_cast<int>(n);
}

// An event is added as soon as its run is long enough, and its end is corrected when the run
// stops. With a minimum of 3 and samples 1 to 4 above the threshold, 1 to 3 is added at sample 3
// and the end becomes 4 at sample 5.
void RecognizeEvents(NoiseViewData& copy, float threshold, int minSamples, ViewEventList& events) {
  events.Clear();
  const int nMin = std::max(minSamples, 1);
  const std::int64_t n = std::min<std::int64_t>(copy.Data().m_sampleCount, copy.StoreCount());
  if (n <= 0) return;
  // The run is counted outside the callback so that an event may cross from one block into the
  // next.
  std::int64_t run = 0;
  copy.ForEachFloatBlock(0, n, [&](std::int64_t first, const float* v, int count, const unsigned char* valid) {
    for (int q = 0; q < count; ++q) {
      const std::int64_t k = first + q;
      const bool above = (valid == nullptr || valid[q]) && v[q] >= threshold;
      if (above) {
        if (++run == nMin) {
          events.Add(static_cast<int>(k - nMin + 1), static_cast<int>(k), false);
        }
      } else {
        // A run of exactly nMin already has its right end, and a shorter one added no event, so
        // setting the end then would alter the previous event.
        if (run > nMin) events.SetLastEnd(static_cast<int>(k - 1));
        run = 0;
      }
    }
  });
  if (run > nMin) events.SetLastEnd(static_cast<int>(n - 1));
}

namespace {

bool Marked(const ViewEventList& ev, std::size_t e) {
  return ev.Marked(e) && ev.Start(e) >= 0 && ev.End(e) >= ev.Start(e);
}

void UseUp(ViewEventList& ev, std::size_t e) { ev.UseUp(e); }

void ClearAll(ViewEventList& ev) {
  for (std::size_t e = 0; e < ev.Size(); ++e) ev.UseUp(e);
}

// Reads just the last record, which is enough while groups are appended in rising order, as
// NextGroup arranges. HighestGroup makes no such assumption.
int LastGroup(const std::vector<Data_Operate>& log) { return log.empty() ? 0 : log.back().m_group; }
int HighestGroup(const std::vector<Data_Operate>& log) {
  int g = 0;
  for (const Data_Operate& op : log) g = std::max(g, op.m_group);
  return g;
}

}  // namespace

// The counter is held by reference and the data by pointers and a span, so the view's slots,
// recordings, events and counter must outlive the editor.
CurveEditor::CurveEditor(const CurveEditData& data, int& groupCounter, const BandRect& band)
    : m_data(data), m_groupCounter(groupCounter), m_band(band) {}

template <class F>
void CurveEditor::ForEachRecording(F&& f) {
  // The first channels, then the second ones.
  for (CurveRecording& r : m_data.recordings) f(r.left.samples, r.left.copy);
  for (CurveRecording& r : m_data.recordings)
    if (r.right) f(r.right->samples, r.right->copy);
}

int CurveEditor::ShownSlot() const {
  for (int k = 0; k < 8; ++k)
    if ((*m_data.logSlots)[std::size_t(k)].copy.ShowEvents() == 1) return k;
  return -1;
}

// Goes by the loaded channel, not the copy. The copy of this slot then gives the recordings their
// time reference.
int CurveEditor::ReferenceSlot() const {
  for (int k = 0; k < 8; ++k)
    if ((*m_data.logSlots)[std::size_t(k)].channel.m_sampleCount > 0) return k;
  return -1;
}

bool CurveEditor::AnyMarked() const {
  const ViewEventList& ev = *m_data.events;
  for (std::size_t e = 0; e < ev.Size(); ++e)
    if (Marked(ev, e)) return true;
  return false;
}

void CurveEditor::RefreshRecordings() {
  if (hooks.refreshRecordings) {
    hooks.refreshRecordings();
    return;
  }
  ForEachRecording([&](NoiseData&, NoiseViewData& copy) { copy.BuildColumnData(m_band, 0); });
}

void CurveEditor::DeletionNotice(NoiseViewData& copy) {
  copy.SetTimeAxisMode(1);
  GetMainFrameServices().SetStatusText(2, LoadStr(kStrRelativeTime));
  GetMainFrameServices().SetStatusText(0, LoadStr(kStrPartDeleted));
}

// With the counter at 2 and a highest logged group of 5, the new group is 6 and the counter
// becomes 6.
int CurveEditor::NextGroup() {
  // Above every group any log holds, so that one command's records are a group of their own.
  int g = m_groupCounter;
  for (int k = 0; k < 8; ++k) g = std::max(g, HighestGroup(Log(k).EditLog()));
  ForEachRecording([&](NoiseData& wav, NoiseViewData&) { g = std::max(g, HighestGroup(wav.EditLog())); });
  m_groupCounter = g + 1;
  return m_groupCounter;
}

bool CurveEditor::SetSelectedData(float value) {
  const int slot = ShownSlot();
  // Refused before NextGroup, so a command that changes nothing uses no group number.
  if (slot < 0 || !AnyMarked()) return false;
  const int g = NextGroup();
  NoiseViewData& copy = View(slot);
  ViewEventList& ev = Events();
  for (std::size_t e = 0; e < ev.Size(); ++e) {
    if (!Marked(ev, e)) continue;
    copy.SetRangeValue(ev.Start(e), ev.End(e), value);
    // The record holds kind, first and last sample, value, group and time shift. Kind 0 sets a
    // range, 1 deletes it, 2 sets what lies outside and 3 keeps it.
    Log(slot).AddEdit({0, ev.Start(e), ev.End(e), value, g, 0.0f});
    UseUp(ev, e);
    copy.ResizePlot(m_band);
    copy.BuildColumnData(m_band, 1);
  }
  return true;
}

bool CurveEditor::SetUnselectedData(float value) {
  const int slot = ShownSlot();
  if (slot < 0 || !AnyMarked()) return false;
  const int g = NextGroup();
  ViewEventList& ev = Events();
  for (std::size_t e = 0; e < ev.Size(); ++e)
    if (Marked(ev, e)) Log(slot).AddEdit({2, ev.Start(e), ev.End(e), value, g, 0.0f});
  NoiseViewData& copy = View(slot);
  // Applied once after the loop, because what counts as outside depends on the marked events
  // together, not on one at a time.
  copy.SetValueOutsideEvents(ev, value);
  copy.ResizePlot(m_band);
  copy.BuildColumnData(m_band, 1);
  return true;
}

bool CurveEditor::DeleteSelectedData() {
  if (ShownSlot() < 0 || !AnyMarked()) return false;
  const int g = NextGroup();
  int first = -1;
  for (int k = 0; k < 8 && first < 0; ++k)
    if (View(k).Data().m_sampleCount > 0) first = k;
  ViewEventList& ev = Events();
  for (std::size_t i = 0; i < ev.Size(); ++i) {
    if (!Marked(ev, i)) continue;
    const int start = ev.Start(i);
    const int end = ev.End(i);
    if (first >= 0) {
      // The recordings go first: their range is mapped through a level copy that must still
      // contain the samples about to be deleted.
      ForEachRecording([&](NoiseData& wav, NoiseViewData& copy) {
        int a = 0, b = 0;
        float shift = 0.0f;
        copy.MapLogRangeToWave(start, end, View(first), a, b, shift);
        wav.AddEdit({1, a, b, 0.0f, g, shift});
        // A range mapped to 0 and 0 counts as nothing to cut, though its record is still logged.
        if (!(a == 0 && b == 0)) copy.DeleteRange(a, b);
        copy.ResizePlot(m_band);
      });
      RefreshRecordings();
    }
    for (int k = 0; k < 8; ++k) {
      NoiseViewData& copy = View(k);
      if (copy.Data().m_sampleCount <= 0) continue;
      copy.DeleteLogRange(start, end);
      Log(k).AddEdit({1, start, end, 0.0f, g, 0.0f});
      copy.ResizePlot(m_band);
      copy.BuildColumnData(m_band, 1);
      DeletionNotice(copy);
    }
    // The later events move left by the deleted length (entries already used stay unset).
    const int moved = start - end - 1;
    // Deleting 100 to 149 gives a move of -50, so an event starting at 200 now starts at 150. The
    // next pass needs this, since the copies are already cut; it relies on the list being in time
    // order.
    for (std::size_t j = i + 1; j < ev.Size(); ++j) {
      if (ev.Start(j) < 0 || ev.End(j) < 0) continue;
      ev.Move(j, moved);
    }
    UseUp(ev, i);
  }
  return true;
}

bool CurveEditor::DeleteUnselectedData() {
  if (ShownSlot() < 0 || !AnyMarked()) return false;
  const int reference = ReferenceSlot();
  const int g = NextGroup();
  ViewEventList& ev = Events();
  for (int k = 0; k < 8; ++k) {
    for (std::size_t e = 0; e < ev.Size(); ++e) {
      if (!Marked(ev, e)) continue;
      Log(k).AddEdit({3, ev.Start(e), ev.End(e), 0.0f, g, 0.0f});
      // The recordings are shared by the eight slots, so they are logged in the first pass alone,
      // before any level copy is cut.
      if (k != 0 || reference < 0) continue;
      ForEachRecording([&](NoiseData& wav, NoiseViewData& copy) {
        int a = 0, b = 0;
        float shift = 0.0f;
        copy.MapLogRangeToWave(ev.Start(e), ev.End(e), View(reference), a, b, shift);
        copy.ShiftOffset(-(shift));
        wav.AddEdit({3, a, b, 0.0f, g, shift});
      });
    }
    if (k == 0 && reference >= 0) {
      ForEachRecording([&](NoiseData& wav, NoiseViewData& copy) {
        // Reads the ranges back from the records just logged under this group, so the logging loop
        // has to be finished.
        copy.KeepRangesOfGroup(wav, g);
        copy.SetStartTime(View(reference).Data().m_startTime);
        copy.ResizePlot(m_band);
      });
      RefreshRecordings();
    }
    NoiseViewData& copy = View(k);
    if (copy.Data().m_sampleCount > 0) {
      copy.KeepEventRanges(ev);
      copy.ResizePlot(m_band);
      copy.BuildColumnData(m_band, 1);
      DeletionNotice(copy);
    }
  }
  // Used up only now, because each slot's pass reads the same ranges.
  ClearAll(ev);
  return true;
}

void CurveEditor::RebuildLevelCopy(int k) {
  NoiseViewData& copy = View(k);
  copy.ShowEventRanges(0);
  if (Log(k).m_sampleCount <= 0) return;
  copy.SetData(Log(k));
  copy.ResizePlot(m_band);
  // The level copy rebuilt from its channel is shown afresh, its value axis fitted to it.
  copy.ShowAfresh();
  copy.FitLevelRange(m_band);
}

void CurveEditor::RebuildAll(bool keepRecordingStart) {
  // The levels are rebuilt first, since a recording cut to kept ranges takes its start time from
  // the reference slot's copy.
  for (int k = 0; k < 8; ++k) RebuildLevelCopy(k);
  const int reference = ReferenceSlot();
  bool anyRecording = false;
  ForEachRecording([&](NoiseData& wav, NoiseViewData& copy) {
    anyRecording = true;
    if (wav.m_sampleCount <= 0) return;
    const bool kept = std::any_of(wav.EditLog().begin(), wav.EditLog().end(),
                                  [](const Data_Operate& op) { return op.m_kind == 3; });
    wav.LogFlag() = 0;
    copy.SetData(wav);
    // A recording cut to kept ranges starts where the levels start.
    if (kept && keepRecordingStart && reference >= 0) copy.SetStartTime(View(reference).Data().m_startTime);
    copy.ShowWholeSpan();
  });
  if (anyRecording) RefreshRecordings();
  // The first log with records decides for all eight copies: a deletion or a keep makes the axis
  // relative (1), otherwise it is 0.
  int mode = 0;
  for (int k = 0; k < 8; ++k) {
    const auto& log = Log(k).EditLog();
    if (log.empty()) continue;
    mode = std::any_of(log.begin(), log.end(), [](const Data_Operate& op) { return op.m_kind == 1 || op.m_kind == 3; })
               ? 1
               : 0;
    break;
  }
  for (int k = 0; k < 8; ++k) View(k).SetTimeAxisMode(mode);
}

void CurveEditor::UndoEdit() {
  ViewEventList& ev = Events();
  ev.Clear();
  // The newest command is the one with the highest group: its records leave every log.
  int newest = 0;
  for (int k = 0; k < 8; ++k) newest = std::max(newest, LastGroup(Log(k).EditLog()));
  ForEachRecording([&](NoiseData& wav, NoiseViewData&) { newest = std::max(newest, LastGroup(wav.EditLog())); });
  // Records of group 0 or below are not undone; the copies are rebuilt either way.
  if (newest > 0) {
    for (int k = 0; k < 8; ++k) Log(k).RemoveEditGroup(newest);
    ForEachRecording([&](NoiseData& wav, NoiseViewData&) { wav.RemoveEditGroup(newest); });
  }
  RebuildAll(true);
}

void CurveEditor::RestoreOriginal() {
  ViewEventList& ev = Events();
  ev.Clear();
  // The cut a file brought with it is part of what was opened: its rows were never read.
  for (int k = 0; k < 8; ++k)
    Log(k).KeepEditGroup(kFileCutGroup);
  ForEachRecording([&](NoiseData& wav, NoiseViewData&) { wav.ClearEditLog(); });
  RebuildAll(true);
}

// No samples are stored, as the copies can be rebuilt from the channels and these logs. The right
// list has entries just for recordings with a second channel.
CurveEditSnapshot CurveEditor::Snapshot() const {
  CurveEditSnapshot s;
  for (std::size_t k = 0; k < 8; ++k) {
    s.logs[k] = (*m_data.logSlots)[k].channel.EditLog();
    s.showEvents[k] = (*m_data.logSlots)[k].copy.ShowEvents();
    s.timeAxisModes[k] = (*m_data.logSlots)[k].copy.TimeAxisMode();
  }
  for (const CurveRecording& r : m_data.recordings) {
    s.left.push_back(r.left.samples.EditLog());
    if (r.right) s.right.push_back(r.right->samples.EditLog());
  }
  s.events = *m_data.events;
  return s;
}

void CurveEditor::Rollback(const CurveEditSnapshot& s) {
  for (std::size_t k = 0; k < 8; ++k) (*m_data.logSlots)[k].channel.SetEditLog(s.logs[k]);
  std::size_t left = 0, right = 0;
  for (CurveRecording& r : m_data.recordings) {
    // The two indices advance separately, matching how Snapshot filled the lists. A recording
    // beyond their end keeps its present log.
    if (left < s.left.size()) r.left.samples.SetEditLog(s.left[left++]);
    if (r.right && right < s.right.size()) r.right->samples.SetEditLog(s.right[right++]);
  }
  // The logs must be back before this call, and the events flags and axis modes follow it, because
  // the rebuild hides the events and sets the modes anew.
  RebuildAll(true);
  *m_data.events = s.events;
  for (std::size_t k = 0; k < 8; ++k) {
    (*m_data.logSlots)[k].copy.ShowEventRanges(s.showEvents[k]);
    (*m_data.logSlots)[k].copy.SetTimeAxisMode(s.timeAxisModes[k]);
  }
}

// Results -3, 0 and -1 refuse the event either way. For -2 and -4 the mouse path may still add it
// through the dialog while typed times are refused; 1 adds it, with the dialog for the mouse only.
AddEventReaction ReactToEventRange(int result, bool typed) {
  AddEventReaction r;
  switch (result) {
    case -3: r.message = "选择区间过小"; break;
    case 0: r.message = "选择区间为空"; break;
    case -1: r.message = "区间包含事件"; break;
    case -2:
      r.message = "选择区间不符合下降10分贝的要求";
      r.showDialog = r.add = !typed;
      break;
    case -4:
      // Typed times are refused with the same words the mouse path shows before its dialog.
      r.message = "区间包含某些值小于最小阈值";
      r.caption = "添加事件";
      r.showDialog = r.add = !typed;
      break;
    case 1:
      r.showDialog = !typed;
      r.add = true;
      break;
    default: break;
  }
  return r;
}

std::int64_t CombineDateAndTime(std::int64_t date, std::int64_t time) {
  const std::time_t d = static_cast<std::time_t>(date);
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm day{};
  std::tm clock{};
  localtime_r(&d, &day);
  localtime_r(&t, &clock);
  day.tm_hour = clock.tm_hour;
  day.tm_min = clock.tm_min;
  day.tm_sec = clock.tm_sec;
  // With -1 mktime works out daylight saving for the combined time. The flag left from the date's
  // own clock time could be an hour off on a day when the clocks change.
  day.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&day));
}
