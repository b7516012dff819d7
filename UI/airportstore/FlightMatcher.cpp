/*
 * Links noise events to the flights whose take-off or landing comes shortly before them. Run makes
 * one record per input event, splits the flights into those on runways the monitoring point
 * watches and the rest, and matches the watched group first, so that it gets first claim on the
 * limited places of an event. The two groups hold pointers into the flights member, so that vector
 * must not change during a run.
 */
#include "airportstore/FlightMatcher.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "foundation/AppSettings.h"
#include "platform/os/Debug.h"

FlightMatcher::FlightMatcher() : window(GetSettings().GetFlightMatchPeriod()) {}

void FlightMatcher::Run(std::vector<MatchedEvent>& matched) {
    BuildMatchedEvents(matched);
    std::vector<const FlightInfoRow*> watched;
    std::vector<const FlightInfoRow*> others;
    SplitFlightsByRunway(watched, others);
    MatchEventsToFlights(matched, watched);
    MatchEventsToFlights(matched, others);
    TraceMatches(matched);
}

void FlightMatcher::BuildMatchedEvents(std::vector<MatchedEvent>& matched) const {
    matched.clear();
    matched.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        MatchedEvent m;
        m.index = static_cast<int>(i);
        m.eventTime = events[i].start;
        matched.push_back(std::move(m));
    }
}

void FlightMatcher::SplitFlightsByRunway(std::vector<const FlightInfoRow*>& watched,
                                         std::vector<const FlightInfoRow*>& others) const {
    watched.clear();
    others.clear();
    for (const auto& f : flights) {
        // This is a substring search within mainchannel, so an empty rwyd is found at position 0
        // and the flight counts as watched.
        if (monitorPoint.mainchannel.find(f.rwyd) != std::string::npos) {
            watched.push_back(&f);
        } else {
            others.push_back(&f);
        }
    }
}

void FlightMatcher::MatchEventsToFlights(std::vector<MatchedEvent>& matched,
                                         const std::vector<const FlightInfoRow*>& group) const {
    if (group.empty() || matched.empty()) return;
    const std::int64_t delay = GetSettings().GetFlightMatchDelay();

    // Reference times of the group's flights, sorted, so that each event looks only at the
    // flights whose reference lies in its window instead of at the whole group.
    struct Reference {
        std::int64_t time;
        std::size_t position;  // in the group
    };
    std::vector<Reference> refs;
    refs.reserve(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
        const FlightInfoRow& f = *group[i];
        if (f.type != "1" && f.type != "0") continue;
        DateTime atot;
        atot.Parse(f.atot, "-", " ", ":");
        if (f.type == "1") {
            atot += delay;
        } else {
            atot -= delay;
        }
        // The position is kept because sorting by time loses the group's own order, which is
        // needed again below.
        refs.push_back({atot.GetTime(), i});
    }
    std::sort(refs.begin(), refs.end(),
              [](const Reference& a, const Reference& b) { return a.time < b.time; });

    std::vector<std::size_t> hits;
    for (auto& event : matched) {
        // Flights from an earlier pass count too: after 7 matches among the watched flights, 3
        // places are left for the others.
        const int room = kMaxFlightsPerEvent - static_cast<int>(event.flights.size());
        if (room <= 0) continue;
        const std::int64_t t = event.eventTime.GetTime();
        // 0 < t - reference <= window  <=>  t - window <= reference < t
        auto first = std::lower_bound(
            refs.begin(), refs.end(), t - window,
            [](const Reference& r, std::int64_t v) { return r.time < v; });
        // With t = 1000 and window = 180 the hits are the references 820 to 999. A flight whose
        // reference equals the event's start is left out.
        auto last = std::lower_bound(first, refs.end(), t, [](const Reference& r, std::int64_t v) {
            return r.time < v;
        });
        if (first == last) continue;
        hits.clear();
        for (auto it = first; it != last; ++it) hits.push_back(it->position);
        // The group is tried from its last flight to its first.
        std::sort(hits.begin(), hits.end(), std::greater<>());
        // When there are more hits than places, the flights that stand earliest in the group are
        // dropped, whatever their times.
        const std::size_t take = std::min<std::size_t>(hits.size(), static_cast<std::size_t>(room));
        for (std::size_t k = 0; k < take; ++k) {
            const FlightInfoRow& f = *group[hits[k]];
            // The text and the vector grow together, so the n-th number in flightList belongs to
            // the n-th entry of flights.
            if (!event.flightList.empty()) event.flightList += ",";
            event.flightList += f.fltd;
            event.flights.push_back(f);
        }
    }
}

void FlightMatcher::TraceMatches(const std::vector<MatchedEvent>& matched) const {
    std::string text = "\r\n";
    char line[64];
    for (const auto& m : matched) {
        std::snprintf(line, sizeof line, "event index: %d, ", m.index);
        text += line;
        // The list has no fixed length, so it is appended to the string and not printed into the
        // 64-byte buffer.
        text += m.flightList;
        text += "\r\n";
    }
    tarvex::os::OutputDebugString(text);
}
