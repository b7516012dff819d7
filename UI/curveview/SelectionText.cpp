/*
 * Turns ranges of level samples into tab-separated rows and appends them to the caller's string.
 * The two entry points for selections and events count the rows first and leave the writing to
 * BuildSelectionText, so a refused copy adds nothing. A row number is a sample index applied to
 * the log slots alike: one slot supplies the time, and each slot with samples supplies a column.
 */
#include "curveview/SelectionText.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

const NoiseViewData* TimeSource(std::span<const CurveLogSlot> logSlots) {
  for (const CurveLogSlot& slot : logSlots) {
    if (slot.copy.Data().m_sampleCount > 0) return &slot.copy;
  }
  return nullptr;
}

}  // namespace

void BuildSelectionText(std::string& text, int a, int b, std::span<CurveLogSlot> logSlots) {
  if (a >= b) return;
  const NoiseViewData* source = TimeSource(logSlots);
  if (source == nullptr) return;
  text += "Date\tTime";
  for (const CurveLogSlot& slot : logSlots) {
    if (slot.copy.Data().m_sampleCount > 0) text += "\t" + slot.copy.Data().m_columnName;
  }
  text += "\r\n";
  char buf[96];
  for (int row = a; row < b; ++row) {
    // When the row was recorded (rows taken out before it do not move it).
    const NoiseViewData::RowTime when = source->RecordedTime(row);
    std::int64_t whole = when.seconds;
    // A fraction of 0.996 gives 99.6, which rounds to 100; without the carry below, 12.996 s would
    // print as 12.100 rather than 13.00.
    int hundredths = static_cast<int>(std::lround(when.fraction * 100.0));
    if (hundredths >= 100) {  // a fraction that rounds up to a whole second carries into it
      ++whole;
      hundredths = 0;
    }
    const std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%Y-%m-%d\t %H:%M:%S", &tm);
    text += buf;
    std::snprintf(buf, sizeof buf, ".%02d", hundredths);
    text += buf;
    for (CurveLogSlot& slot : logSlots) {
      NoiseViewData& v = slot.copy;
      // Skips the same slots as the header loop does, which keeps the values under their names.
      if (v.Data().m_sampleCount <= 0) continue;
      float x = 0.0f;
      if (row < v.Data().m_sampleCount && v.ReadFloat(row, x)) {
        std::snprintf(buf, sizeof buf, "\t%.1f", static_cast<double>(x));
        text += buf;
      } else {
        text += "\t";  // the channel holds no sample at this row
      }
    }
    text += "\r\n";
  }
}

int SelectedDataText(std::span<CurveLogSlot> logSlots, std::string& text) {
  for (CurveLogSlot& slot : logSlots) {
    NoiseViewData& v = slot.copy;
    if (v.Data().m_sampleCount <= 0) continue;
    int first = 0;
    int last = 0;
    v.GetSelectionRange(first, last);
    // Both ends count: 0 to 65529 is 65530 rows and passes, one row more is refused.
    if (last - first + 1 > kMaxCopyRows) return static_cast<int>(kStrTooManyLogRows);
    BuildSelectionText(text, first, last + 1, logSlots);
    return 0;
  }
  return -1;
}

int SelectedEventsText(std::span<CurveLogSlot> logSlots, const ViewEventList& events, std::string& text) {
  std::int64_t rows = 0;
  bool any = false;
  for (std::size_t e = 0; e < events.Size(); ++e) {
    if (events.Marked(e) && events.Start(e) >= 0 &&
        events.End(e) >= events.Start(e)) {
      // Widened before the subtraction, so the sum over many long events cannot overflow an int.
      rows += std::int64_t(events.End(e)) - events.Start(e) + 1;
      any = true;
    }
  }
  if (!any) return -1;
  if (rows > kMaxCopyRows) return static_cast<int>(kStrTooManyEventRows);
  // A second pass with the same test, because the total must be known before anything is appended.
  // Overlapping events repeat their shared rows and were counted that way.
  for (std::size_t e = 0; e < events.Size(); ++e) {
    if (events.Marked(e) && events.Start(e) >= 0 &&
        events.End(e) >= events.Start(e)) {
      BuildSelectionText(text, events.Start(e), events.End(e) + 1, logSlots);
    }
  }
  return 0;
}
