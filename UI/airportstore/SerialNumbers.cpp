/*
 * Computes a day's next serial number as the highest number stored for that day plus one; nothing
 * is reserved, so two calls without an insert between them return the same text.
 */
#include "airportstore/SerialNumbers.h"

#include <cstdio>
#include <cstdlib>

#include "airportstore/StoreSql.h"

namespace {

std::string SevenDigits(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%07d", value);
    return text;
}

}  // namespace

std::string SelectNextSerialNo(int kind, const std::string& key, const std::string& date) {
    if (kind != 0 && kind != 1) return SevenDigits(0);
    int next = 1;
    auto onRow = [&](const store::SqlRow& r) {
        // max() over no rows still yields one row, holding NULL, so next stays 1 for a new day; a
        // stored 0000041 gives 0000042.
        if (!r.IsNull(0)) next = std::atoi(r.Text(0).c_str()) + 1;
    };
    if (kind == 0) {
        store::SqlQuery("select max(\"no\") from flightinfo where aid = ?1 and \"date\" = ?2;",
                        {key, date}, onRow);
    } else {
        // The whole day, its last second included: an event starting at 23:59:59 holds a
        // number of that day too.
        const std::string day = date.substr(0, 10);
        store::SqlQuery(
            "select max(\"no\") from FlightEvents where datetime(startTime) >= datetime(?1) "
            "and datetime(startTime) <= datetime(?2);",
            {day + " 00:00:00", day + " 23:59:59"}, onRow);
    }
    return SevenDigits(next);
}
