// The calendars the benchmarks of the month views and the index are measured on: 10,000 events
// around 15 March 2024, plain or heavier (600 of them open-ended daily series, hundreds of
// thousands of index rows), and the rebuild options of a run in UTC on that day.
#pragma once

#include "Store/CalendarStore.h"

#include <random>
#include <string>
#include <vector>

namespace harbinet::benchData {

inline const Instant fixedNow = DayKey::from(2024, 3, 15).noonUTC();

enum class Data { empty, plain, heavy };

// 10,000 events around the index window: mostly one-hour meetings, some all-day and multi-day,
// a few weekly and daily series (as generate-events.py writes them); the heavier set makes 600
// of them open-ended daily series.
inline std::vector<CalendarEvent> events(Data data) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> dayOffset(-60, 420);
    std::uniform_int_distribution<int> hour(7, 19);
    std::vector<CalendarEvent> list;
    for (int i = 0; i < 10000; ++i) {
        const bool openDaily = data == Data::heavy && i < 600;
        const bool weekly = !openDaily && i % 40 == 1;
        const bool shortDaily = !openDaily && i % 500 == 3;
        const DayKey day = DayKey::utc(fixedNow).adding(openDaily ? -400 + i % 300 : dayOffset(random));
        const bool allDay = !openDaily && !weekly && !shortDaily && i % 10 == 0;
        CalendarEvent event("Meeting " + std::to_string(i),
                            allDay ? day.noonUTC()
                                   : day.startIn(Calendar::utc()) + std::chrono::hours{hour(random)},
                            {}, allDay);
        event.end = allDay ? day.adding(i % 3).noonUTC() : event.start + std::chrono::hours{1};
        event.categories = {i % 2 ? "Work" : "Home"};
        if (openDaily) {
            event.rrule = "FREQ=DAILY";
        } else if (weekly) {
            event.rrule = "FREQ=WEEKLY;COUNT=40";
        } else if (shortDaily) {
            event.rrule = "FREQ=DAILY;COUNT=20";
        }
        list.push_back(std::move(event));
    }
    return list;
}

inline CalendarStore::RebuildOptions rebuildOptions() {
    CalendarStore::RebuildOptions rebuild;
    rebuild.window = CalendarStore::cacheWindow(fixedNow, Calendar::utc());
    rebuild.timeZone = Calendar::utc();
    return rebuild;
}

} // namespace harbinet::benchData
