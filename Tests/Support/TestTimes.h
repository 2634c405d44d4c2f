// The instants and zones the tests write their cases in: a UTC date and time of day, noon of
// a day, and the zones of New York and Berlin.
#pragma once

#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <chrono>
#include <date/date.h>

namespace harbinet::test {

inline Instant utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return Instant{date::sys_days{date::year{y} / date::month{m} / date::day{d}} + std::chrono::hours{h} +
                   std::chrono::minutes{mi} + std::chrono::seconds{s}};
}

inline Instant noon(int y, unsigned m, unsigned d) {
    return utc(y, m, d, 12);
}

inline const Calendar& newYork() {
    static const Calendar zone = *Calendar::named("America/New_York");
    return zone;
}

inline const Calendar& berlin() {
    static const Calendar zone = *Calendar::named("Europe/Berlin");
    return zone;
}

} // namespace harbinet::test
