#pragma once
// The measuring steps of the document, over data they only read: the maximum and the
// 10-dB-down duration of an event range, its sound exposure level, the day figures of an event
// list, the background levels of the day periods and the comparison of an event with them.
// Each gives its result as a value; the document keeps what it computes with them.
#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/EventObject.h"
#include "document/SampleColumns.h"

namespace tarvex::doc {

// The highest level of samples a..b in value column `column` and its index (the first on a
// tie), and the lowest level of the range or `minimum` when that is lower. Throws
// std::out_of_range for a sample or a column outside the data.
struct RangeMax {
  float maximum = 0;
  int index = 0;
  float minimum = 1000;
};
RangeMax RangeMaximum(const CSampleColumns& samples, int a, int b, int column, float minimum = 1000);

// The 10-dB-down span of samples a..b around their maximum: the threshold (maximum - 10), the
// duration in samples between the crossings and their offsets from a (the crossings stay on
// samples that exist). A range outside the samples is reported ("error: ZAircraftTd()") and
// gives the default value (threshold 0).
struct TenDecibelSpan {
  float threshold = 0;
  RangeMax max;
  int duration = 0;
  int left = 0;
  int right = 0;
};
TenDecibelSpan TenDecibelDuration(const CSampleColumns& samples, int a, int b, int column);

// The sound exposure level of the samples within `below` dB (10 or 15) of maxLevel, walked from
// maxIndex towards both ends of start..end (kept within the samples), and how many samples the
// walks visited. No value (after the message "error: OnCalculateLae()", or "...Lae15()") for a
// maximum outside the range, an unusable rate or a column outside the record; a walk that sums
// no energy gives level 0.
struct Exposure {
  float lae = 0;
  int count = 0;
};
std::optional<Exposure> SoundExposure(const CSampleColumns& samples, float rate, int start, int end,
                                      int column, float maxLevel, int maxIndex, int below);

// The start hours of the day, evening and night periods.
struct PeriodHours {
  int day = 7;
  int evening = 16;
  int night = 19;
};
// The day period of an hour for the event counts: 0 day, 1 evening, 2 night.
int PeriodOfHour(int hour, const PeriodHours& hours);

// The figures derived from the included events of a list.
struct DayFigures {
  int includedEvents = 0;
  int periodEvents[3] = {0, 0, 0};  // included events in the day, evening, night
  float laeqT = 0;                  // LAeq,T from LAE(10)
  float laeqT15 = 0;                // LAeq,T from LAE(15)
  float avgLepn = 0;                // mean LEPN
  float lwecpn = 0;                 // LWECPN
  // "No value": true while the mean LEPN, LWECPN or LAeq,T have none (no included events).
  bool avgLepnValid = false;
  bool lwecpnValid = false;
  bool laeqTValid = false;
  bool laeqT15Valid = false;
};
// The day figures of events over samples: the mean LEPN, the period counts with LWECPN and
// LAeq,T from the events' LAE(10) and LAE(15) over the samples' duration. A figure that
// cannot be computed is reported and keeps its value in `before`.
DayFigures ComputeDayFigures(const CSampleColumns& samples, const std::vector<CEventObject>& events,
                             const PeriodHours& hours, DayFigures before = {});

// The settings the background levels are computed with.
struct AverageSettings {
  int column = 0;            // the analysed column
  int day = 7;               // start hours of the day, evening and night periods
  int evening = 16;
  int night = 19;
  float emptyLevel = 65.0f;  // the level of a period without samples (the event threshold)
};
// The arithmetic mean of the analysed level of the samples outside every event, by day period
// (day, evening, night). No value when cancel was set while it ran. Throws std::out_of_range
// for an analysed column outside the record.
std::optional<std::array<float, 3>> BackgroundLevels(const CSampleColumns& samples,
                                                     const std::vector<CEventObject>& events,
                                                     const AverageSettings& settings,
                                                     const std::atomic<bool>& cancel);
// Whether an event's detection maximum lies more than 20 dB above the background level of the
// period its start time ("YYYY-MM-DD hh:mm:ss") falls in.
bool ExceedsBackground(const CEventObject& event, std::span<const float, 3> background,
                       const PeriodHours& hours);

// path with its last three characters replaced by "wav".
std::string WavFileName(const std::string& path);

}  // namespace tarvex::doc
