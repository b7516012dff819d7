/*
 * Turns the levels and start times of a period's flight events into airport-noise figures. Levels
 * are averaged as energies: each dB value becomes a power of ten, the powers are summed, and the
 * logarithm brings the result back to dB. All steps write into one NoiseStatistics record, whose
 * period texts and three start hours must be set beforehand.
 */
#include "airportstore/NoiseStatistics.h"

#include <cmath>
#include <cstdint>

#include "foundation/DateTime.h"

namespace {

// The period length in whole seconds; 0 when the end is not after the start.
int PeriodSeconds(const NoiseStatistics& stats) {
    DateTime start;
    start.Parse(stats.periodStart.c_str(), "-", " ", ":");
    DateTime end;
    end.Parse(stats.periodEnd.c_str(), "-", " ", ":");
    DateTime span = end - start;
    // A day from 00:00:00 to 23:59:59 counts as 86399 seconds.
    return static_cast<int32_t>(span.GetTime());
}

// The member pointer picks the level to sum, so both time-normalised figures share this formula.
// One event of 80 dB over 86399 s gives 80 - 10*log10(86399), about 30.6 dB.
double TimeNormalisedLevel(const std::vector<FlightEventRow>& events, const NoiseStatistics& stats,
                           double FlightEventRow::*level) {
    if (events.empty()) return 0;
    const int seconds = PeriodSeconds(stats);
    // A period of no length has no time-normalised level (the sum would divide by zero).
    if (seconds <= 0) return 0;
    const double t = static_cast<double>(seconds);
    double sum = 0;
    for (const auto& e : events) sum += std::pow(10.0, e.*level * 0.1) / t;
    return sum > 0 ? 10.0 * std::log10(sum) : 0;
}

}  // namespace

void ComputeMeanEpnl(const std::vector<FlightEventRow>& events, NoiseStatistics& stats) {
    if (events.empty()) {
        stats.meanEpnl = 0;
        return;
    }
    double sum = 0;
    // Events of 80 and 90 dB average to about 87.4 dB, not 85, because the louder one carries ten
    // times the energy.
    for (const auto& e : events) sum += std::pow(10.0, e.lepn / 10.0);
    const double mean = 10.0 * std::log10(sum / static_cast<double>(events.size()));
    stats.meanEpnl = static_cast<double>(static_cast<float>(mean));
}

void CountPeriodsAndWecpnl(const std::vector<FlightEventRow>& events, NoiseStatistics& stats) {
    stats.eventCount = static_cast<int>(events.size());
    stats.dayCount = 0;
    stats.eveningCount = 0;
    stats.nightCount = 0;
    for (const auto& e : events) {
        DateTime start;
        start.Parse(e.startTime.c_str(), "-", " ", ":");
        const int h = start.GetHour();
        // The tests rely on ascending start hours. With 7, 19 and 22, hour 6 is night, 7 is day,
        // 19 is evening and 22 is night again.
        if (h < stats.dayStartHour) {
            ++stats.nightCount;
        } else if (h < stats.eveningStartHour) {
            ++stats.dayCount;
        } else if (h < stats.nightStartHour) {
            ++stats.eveningCount;
        } else {
            ++stats.nightCount;
        }
    }
    // Without events the weighted count is 0 and has no logarithm. Otherwise each event raises one
    // counter, so the count is at least 1.
    if (stats.eventCount == 0) {
        stats.wecpnl = 0;
        return;
    }
    // 10 day, 2 evening and 1 night events weigh 10 + 6 + 10 = 26. With a mean EPNL of 87.4 the
    // WECPNL is 14.15 + 87.4 - 39.4, about 62.15.
    const int weighted = stats.dayCount + 3 * stats.eveningCount + 10 * stats.nightCount;
    stats.wecpnl = 10.0 * std::log10(static_cast<double>(weighted)) + stats.meanEpnl - 39.4;
}

void ComputeLaT10(const std::vector<FlightEventRow>& events, NoiseStatistics& stats) {
    stats.laT10 = TimeNormalisedLevel(events, stats, &FlightEventRow::lae10);
}

void ComputeLaT15(const std::vector<FlightEventRow>& events, NoiseStatistics& stats) {
    stats.laT15 = TimeNormalisedLevel(events, stats, &FlightEventRow::lae15);
}

void ComputeNoiseStatistics(const std::vector<FlightEventRow>& events, NoiseStatistics& stats) {
    ComputeMeanEpnl(events, stats);
    CountPeriodsAndWecpnl(events, stats);
    ComputeLaT10(events, stats);
    ComputeLaT15(events, stats);
}
