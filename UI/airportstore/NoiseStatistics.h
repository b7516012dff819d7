#pragma once
// Airport-noise statistics of a list of flight events over one period: the day, evening and
// night counts, the energy mean of the EPNL, the WECPNL and the two time-normalised levels.
#include <string>
#include <vector>

#include "airportstore/FlightEvents.h"

struct NoiseStatistics {
    std::string periodStart;  // YYYY-MM-DD hh:mm:ss, set by the caller
    std::string periodEnd;
    int eventCount = 0;
    int dayCount = 0;
    int eveningCount = 0;
    int nightCount = 0;
    double meanEpnl = 0;  // holds a value rounded to single precision
    int dayStartHour = 0;  // set by the caller
    int eveningStartHour = 0;
    int nightStartHour = 0;
    double wecpnl = 0;
    double laT10 = 0;  // La-T(10)
    double laT15 = 0;  // La-T(15)
};

// Runs the four steps below in order on the record.
void ComputeNoiseStatistics(const std::vector<FlightEventRow>& events, NoiseStatistics& stats);

void ComputeMeanEpnl(const std::vector<FlightEventRow>& events, NoiseStatistics& stats);
// Reads meanEpnl, so it runs after ComputeMeanEpnl.
void CountPeriodsAndWecpnl(const std::vector<FlightEventRow>& events, NoiseStatistics& stats);
// A period of zero length (end at or before the start) gives no level: laT10 / laT15 stay 0.
void ComputeLaT10(const std::vector<FlightEventRow>& events, NoiseStatistics& stats);
void ComputeLaT15(const std::vector<FlightEventRow>& events, NoiseStatistics& stats);
