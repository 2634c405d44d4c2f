// The demo categories and events. See DemoSeed.h.
#include "Program/Modes/DemoSeed.h"

#include "Records/CalendarEvent.h"
#include "Store/CalendarStore.h"
#include "Util/DayKey.h"

#include <array>
#include <chrono>
#include <exception>
#include <string>

namespace harbinet::demoSeed {
namespace {

struct DemoCategory {
    const char* name;
    const char* color;
};

constexpr std::array<DemoCategory, 4> kCategories{{
    {"Work", "2F80ED"},
    {"Personal", "27AE60"},
    {"Family", "EB5757"},
    {"Travel", "F2994A"},
}};

struct TimedEvent {
    const char* subject;
    int startMinutes; // after the start of today
    int lengthSeconds;
    const char* category;
    const char* rule;
    const char* location;
    int alarmMins;
};

constexpr std::array<TimedEvent, 10> kTimedEvents{{
    {"Team standup", -28260, 900, "Work", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR", "", -1},
    {"Call with Acme", 660, 1800, "Work", "", "Zoom", 10},
    {"Lunch with Sam", 720, 3600, "Personal", "", "Café Roma", -1},
    {"Design review", 660, 3600, "Work", "", "", -1},
    {"Dentist", 3780, 2700, "Personal", "", "", 60},
    {"Board meeting", 7800, 7200, "Work", "", "Conference room B", -1},
    {"Gym", -13320, 3600, "Personal", "FREQ=WEEKLY;BYDAY=TU,TH", "", -1},
    {"Mom's birthday dinner", 14100, 7200, "Family", "", "", -1},
    {"Quarterly planning", 18060, 5400, "Work", "", "", -1},
    {"Payday", -21060, 0, "Personal", "FREQ=MONTHLY;BYMONTHDAY=15", "", -1},
}};

// Written after the all-day events, so it is the last row.
constexpr TimedEvent kLastEvent{"Flight UA 512", 23460, 10800, "Travel", "", "", -1};

struct AllDayEvent {
    const char* subject;
    int firstDay;  // days after today
    int extraDays; // the last day is this many days after the first
    const char* category;
};

constexpr std::array<AllDayEvent, 2> kAllDayEvents{{
    {"Trip to Denver", 16, 2, "Travel"},
    {"Conference", -6, 1, "Work"},
}};

template <typename Write> void ignoringFailure(Write&& write) {
    try {
        write();
    } catch (const std::exception&) {
        // A demo row that cannot be written is left out; the others still go in.
    }
}

void saveTimed(CalendarStore& store, const TimedEvent& row, Instant today, const Calendar& calendar) {
    const Instant start = today + std::chrono::minutes(row.startMinutes);
    CalendarEvent event(row.subject, start, start + std::chrono::seconds(row.lengthSeconds), false);
    event.categories = {row.category};
    event.rrule = row.rule;
    event.location = row.location;
    event.alarmMins = row.alarmMins;
    event.eventTZ = calendar.zoneId();
    event.rruleTZ = event.rrule.empty() ? std::string() : calendar.zoneId();
    ignoringFailure([&] { store.save(std::move(event)); });
}

void saveAllDay(CalendarStore& store, const AllDayEvent& row, Instant today, const Calendar& calendar) {
    const DayKey first = DayKey::from(today + std::chrono::minutes(row.firstDay * 1440), calendar);
    CalendarEvent event(row.subject, first.noonUTC(), first.adding(row.extraDays).noonUTC(), true);
    event.categories = {row.category};
    ignoringFailure([&] { store.save(std::move(event)); });
}

} // namespace

void seed(CalendarStore& store, Instant now, const Calendar& calendar) {
    std::int64_t existing = 0;
    ignoringFailure([&] { existing = store.eventCount(); });
    if (existing != 0) {
        return;
    }
    for (const DemoCategory& category : kCategories) {
        ignoringFailure([&] { store.upsertCategory(category.name, category.color, 0); });
    }
    const Instant today = calendar.startOfDay(now);
    for (const TimedEvent& row : kTimedEvents) {
        saveTimed(store, row, today, calendar);
    }
    for (const AllDayEvent& row : kAllDayEvents) {
        saveAllDay(store, row, today, calendar);
    }
    saveTimed(store, kLastEvent, today, calendar);
}

} // namespace harbinet::demoSeed
