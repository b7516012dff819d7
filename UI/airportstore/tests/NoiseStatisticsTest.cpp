/*
 * Checks the noise figures computed from a list of events: counts per part of the day, an energy
 * mean of `lepn`, the weighted `wecpnl` and two levels spread over the period's length. Each test
 * builds a NoiseStatistics with period and start hours, passes it with events to the compute
 * functions, and reads the results from the same object. Input and output share that struct, so
 * the hours and period must be set before the call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "airportstore/NoiseStatistics.h"

namespace {

FlightEventRow Event(const std::string& start, double lepn, double lae10 = 0, double lae15 = 0) {
    FlightEventRow e;
    e.startTime = start;
    e.lepn = lepn;
    e.lae10 = lae10;
    e.lae15 = lae15;
    return e;
}

// The default period lasts one hour, 3600 s. Events at 08:00 lie outside it and still count: the
// period supplies a length for the levels and does not filter events.
NoiseStatistics Hours(int day = 7, int evening = 19, int night = 22) {
    NoiseStatistics s;
    s.periodStart = "2023-05-01 00:00:00";
    s.periodEnd = "2023-05-01 01:00:00";
    s.dayStartHour = day;
    s.eveningStartHour = evening;
    s.nightStartHour = night;
    return s;
}

}  // namespace

TEST(NoiseStatistics, EmptyListGivesZeros) {
    NoiseStatistics s = Hours();
    // Stale values go in first, so the zeros below show that an empty list overwrites old results.
    s.dayCount = 9;
    s.meanEpnl = 9;
    s.laT10 = 9;
    ComputeNoiseStatistics({}, s);
    EXPECT_EQ(s.eventCount, 0);
    EXPECT_EQ(s.dayCount + s.eveningCount + s.nightCount, 0);
    EXPECT_EQ(s.meanEpnl, 0);
    EXPECT_EQ(s.wecpnl, 0);
    EXPECT_EQ(s.laT10, 0);
    EXPECT_EQ(s.laT15, 0);
}

TEST(NoiseStatistics, MeanEpnlIsRoundedToSinglePrecision) {
    NoiseStatistics s = Hours();
    ComputeMeanEpnl({Event("2023-05-01 08:00:00", 80), Event("2023-05-01 23:00:00", 90)}, s);
    // The mean is taken over energies: 10*log10((10^8 + 10^9) / 2) = 87.4036269, whose nearest
    // float is this value. Exact equality therefore fails if the rounding is dropped.
    EXPECT_EQ(s.meanEpnl, 87.40362548828125);
}

TEST(NoiseStatistics, PeriodsByStartHourAndWecpnl) {
    struct Case {
        const char* start;
        int day, evening, night;
        double wecpnl;
    };
    // Each start hour belongs to the period it opens, and hours before the day start count as
    // night. With one event of 90 the result is 90 + 10*log10(weight) - 39.4, with weight 1 by
    // day, 3 in the evening and 10 at night.
    const Case cases[] = {
        {"2023-05-01 07:00:00", 1, 0, 0, 50.6},
        {"2023-05-01 06:59:59", 0, 0, 1, 60.6},
        {"2023-05-01 19:00:00", 0, 1, 0, 10 * std::log10(3.0) + 90 - 39.4},
        {"2023-05-01 18:59:59", 1, 0, 0, 50.6},
        {"2023-05-01 22:00:00", 0, 0, 1, 60.6},
        {"2023-05-01 23:59:59", 0, 0, 1, 60.6},
    };
    for (const auto& c : cases) {
        NoiseStatistics s = Hours();
        ComputeNoiseStatistics({Event(c.start, 90)}, s);
        EXPECT_EQ(s.eventCount, 1) << c.start;
        EXPECT_EQ(s.dayCount, c.day) << c.start;
        EXPECT_EQ(s.eveningCount, c.evening) << c.start;
        EXPECT_EQ(s.nightCount, c.night) << c.start;
        EXPECT_NEAR(s.wecpnl, c.wecpnl, 1e-9) << c.start;
    }
}

TEST(NoiseStatistics, WecpnlOfADayAndANightEvent) {
    NoiseStatistics s = Hours();
    ComputeNoiseStatistics({Event("2023-05-01 08:00:00", 80), Event("2023-05-01 23:00:00", 90)}, s);
    EXPECT_EQ(s.dayCount, 1);
    EXPECT_EQ(s.nightCount, 1);
    // One day and one night event weigh 1 + 10 = 11, added to the rounded mean.
    EXPECT_NEAR(s.wecpnl, 10 * std::log10(11.0) + 87.40362548828125 - 39.4, 1e-12);
    EXPECT_NEAR(s.wecpnl, 58.4175523, 1e-6);
}

TEST(NoiseStatistics, HoursThatDoNotRiseLeaveNoDayPeriod) {
    NoiseStatistics s = Hours(7, 7, 22);
    ComputeNoiseStatistics({Event("2023-05-01 08:00:00", 90)}, s);
    EXPECT_EQ(s.dayCount, 0);
    EXPECT_EQ(s.eveningCount, 1);
}

TEST(NoiseStatistics, TimeNormalisedLevels) {
    NoiseStatistics s = Hours();
    ComputeNoiseStatistics({Event("2023-05-01 08:00:00", 80, 90, 91),
                            Event("2023-05-01 09:00:00", 80, 80, 81)},
                           s);
    // Energies are summed and divided by the seconds of the period: 10*log10((10^9 + 10^8) / 3600)
    // = 54.85. Over the 86400 s below, a single 90 gives 40.63.
    EXPECT_NEAR(s.laT10, 54.8509018, 1e-6);
    EXPECT_NEAR(s.laT15, 55.8509018, 1e-6);

    NoiseStatistics day = Hours();
    day.periodEnd = "2023-05-02 00:00:00";
    ComputeLaT10({Event("2023-05-01 08:00:00", 80, 90)}, day);
    EXPECT_NEAR(day.laT10, 40.6348625, 1e-6);
}

TEST(NoiseStatistics, PeriodWithoutLengthGivesNoLevel) {
    // The first end equals the start and the second lies a year before it, so neither leaves a
    // positive length to divide by.
    for (const char* end : {"2023-05-01 00:00:00", "2022-05-01 00:00:00"}) {
        NoiseStatistics s = Hours();
        s.periodEnd = end;
        ComputeNoiseStatistics({Event("2023-05-01 08:00:00", 80, 90, 90)}, s);
        EXPECT_EQ(s.laT10, 0) << end;
        EXPECT_EQ(s.laT15, 0) << end;
        EXPECT_TRUE(std::isfinite(s.wecpnl));
    }
}

TEST(NoiseStatistics, OrderOfEventsDoesNotMatter) {
    std::vector<FlightEventRow> events = {Event("2023-05-01 08:00:00", 81, 70),
                                          Event("2023-05-01 20:00:00", 93, 88),
                                          Event("2023-05-01 23:00:00", 77, 65)};
    NoiseStatistics a = Hours();
    ComputeNoiseStatistics(events, a);
    std::reverse(events.begin(), events.end());
    NoiseStatistics b = Hours();
    ComputeNoiseStatistics(events, b);
    // This tolerance is wider than the next one because the mean inside `wecpnl` is rounded to a
    // float, whose steps near 87 are about 7.6e-6.
    EXPECT_NEAR(a.wecpnl, b.wecpnl, 1e-5);
    EXPECT_NEAR(a.laT10, b.laT10, 1e-9);
    EXPECT_EQ(a.eveningCount, b.eveningCount);
}
