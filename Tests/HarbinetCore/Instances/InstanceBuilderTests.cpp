// Instance building: visibility, detached occurrences, all-day days in far-east and far-west
// zones, colours, emoji, and holidays hidden by user events of the same name.
#include "Instances/InstanceBuilder.h"
#include "Records/TextLimits.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
namespace ib = instanceBuilder;

// 00:00 UTC of a day plus a time.
Instant utc(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    // The day is turned into UTC midnight first and the time parts are added as durations, so they
    // are not range-checked: an hour of 24 would simply give the next day.
    return Instant{date::sys_days{date::year{y} / m / d}} + std::chrono::hours{h} + std::chrono::minutes{mi} +
           std::chrono::seconds{s};
}

// The result of the lookup is dereferenced without a check, so the id has to be one that the zone
// database knows.
Calendar zone(const char* id) {
    return *Calendar::named(id);
}

// The id is set by hand because these tests call the builder directly, with no store to assign
// one. The zone is "Etc/UTC" and not "UTC" on purpose: "UTC" on an event means the display zone,
// which would let a series follow summer time.
CalendarEvent event(std::int64_t id, std::string subject, Instant start, Instant end, bool allDay = false) {
    CalendarEvent e;
    e.autoid = id;
    e.subject = std::move(subject);
    e.start = start;
    e.end = end;
    e.allDay = allDay;
    e.eventTZ = "Etc/UTC";
    return e;
}

// The names have to be given in normalised form ("christmasday", not "Christmas Day"), because a
// user event's subject is compared with them after normalising. The emoji "*" is checked later on
// the holiday's row.
HolidayInstance holiday(DayKey day, std::string subject, std::set<std::string> names) {
    return HolidayInstance{day.noonUTC(), std::move(subject), "*", "Testland", std::move(names)};
}

// Sets TZ for one test and restores it afterwards.
class ScopedTZ {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the environment changes.
    explicit ScopedTZ(const char* value) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", value, 1);
    }
    // A variable that was unset before is unset again rather than left empty, since the two are
    // different states for code that reads TZ.
    ~ScopedTZ() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
    }

private:
    // Empty when TZ was not set at construction; the destructor chooses between setenv and
    // unsetenv by it.
    std::optional<std::string> old_;
};

// The members are the arguments of the builder at their simplest values. A test changes the ones
// it is about and calls build(); googletest makes a new fixture object for each test, so nothing
// has to be put back.
class InstanceBuilderTest : public ::testing::Test {
protected:
    // The window is the leap year 2024 with an exclusive end, so a daily event that runs through
    // it has 366 occurrences, a number the limit tests count on.
    InstanceWindow window{utc(2024, 1, 1), utc(2025, 1, 1)};
    Calendar local = Calendar::utc();
    // Source ids. An event built by event() belongs to "local" by default, so clearing this set
    // hides the user events.
    ib::KeySet enabled{"local"};
    // Keys of the form "source|calendar", such as "local|team".
    ib::KeySet excluded;
    // Keyed by lower-case category name; an event's "WORK" finds the entry "work".
    ib::ColorMap categoryColors;
    // Keyed like the excluded set, for example "local|cal".
    ib::ColorMap calendarColors;
    std::vector<HolidayInstance> holidays;
    // Left unset in most tests, so the builder has to cope with an empty function.
    ib::EmojiFunction emoji;

    // Reads the members at the moment of the call, so one test can change a member and build
    // again.
    std::vector<EventInstance> build(const std::vector<CalendarEvent>& events) {
        return ib::build(events, window, local, enabled, excluded, categoryColors, calendarColors, holidays,
                         emoji);
    }

    // Display days of the instances of one event id.
    static std::vector<int> daysOf(const std::vector<EventInstance>& instances, std::int64_t eventId) {
        // Keeps the order and any repeated day of the build, so a comparison with a list also
        // checks that the occurrences come out in order and once.
        std::vector<int> days;
        for (const auto& i : instances) {
            if (i.eventId == eventId && !i.isHoliday) {
                days.push_back(i.displayDay.value);
            }
        }
        return days;
    }
};

TEST_F(InstanceBuilderTest, AllDayEventsKeepTheirDaysInEveryZone) {
    // Stored 15 March 12:00 UTC to 17 March 12:00 UTC: three days, whatever the zone. A
    // weekly all-day series lands on its UTC days too.
    auto trip = event(1, "Trip", utc(2024, 3, 15, 12), utc(2024, 3, 17, 12), true);
    // Start and end are the same noon, which is how an all-day event of one day is stored. 4 March
    // 2024 is a Monday, so the series falls on the 4th, 11th and 18th.
    auto weekly = event(2, "Bins", utc(2024, 3, 4, 12), utc(2024, 3, 4, 12), true);
    weekly.rrule = "FREQ=WEEKLY;COUNT=3";
    // The two Pacific zones are UTC+14 and UTC-11. Noon UTC on 15 March is already 02:00 on the
    // 16th on Kiritimati, so a builder that converted all-day events to local time would show the
    // trip a day late there.
    for (const char* id : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC"}) {
        SCOPED_TRACE(id);
        // The process zone is set along with the display zone, so a stray use of the C library's
        // local time would show up as a wrong day too.
        ScopedTZ tz(id);
        local = zone(id);
        const auto out = build({trip, weekly});
        // The three-day trip is one row, not three, and the weekly series gives three more. It is
        // an ASSERT because out[0] and out[3] are read below.
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[0].displayDay.value, 20240315);
        EXPECT_EQ(out[0].start, utc(2024, 3, 15, 12));
        EXPECT_EQ(out[0].end, utc(2024, 3, 17, 12));
        // The last day is inclusive. The end is noon UTC on the 17th, which is 02:00 on the 18th
        // on Kiritimati, so lastDay() must not convert an all-day row either.
        EXPECT_EQ(out[0].lastDay(local).value, 20240317);
        EXPECT_TRUE(out[0].isAllDay);
        EXPECT_EQ(daysOf(out, 2), (std::vector<int>{20240304, 20240311, 20240318}));
        // Rows follow the order of the events passed in and then the order of occurrence, so index
        // 3 is the third "Bins", 14 days after 4 March.
        EXPECT_EQ(out[3].start, utc(2024, 3, 18, 12));
    }
}

TEST_F(InstanceBuilderTest, TimedEventsShowOnTheLocalDayOfTheirStart) {
    // 16 March 10:30 UTC is 15 March 23:30 in Pago Pago (UTC-11) and 17 March 00:30 on
    // Kiritimati (UTC+14): the same event shows two days apart.
    const auto late = event(1, "Late", utc(2024, 3, 16, 10, 30), utc(2024, 3, 16, 11, 30));
    const struct {
        const char* zone;
        int day;
    } cases[] = {{"Pacific/Pago_Pago", 20240315}, {"Pacific/Kiritimati", 20240317}, {"UTC", 20240316}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // The process zone is left alone here: the display zone handed to the builder is enough to
        // move the day.
        local = zone(c.zone);
        const auto out = build({late});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].displayDay.value, c.day);
        EXPECT_FALSE(out[0].isAllDay);
    }
}

TEST_F(InstanceBuilderTest, MultiDayAndNegativeLengths) {
    // Berlin is still at UTC+1 on these dates, as summer time starts on 31 March, so 21:00 UTC is
    // 22:00 local.
    local = zone("Europe/Berlin");
    // 22:00 Berlin on the 15th to 10:00 Berlin on the 18th; a second one ending exactly at
    // midnight; a third whose end lies before its start.
    const auto multi = event(1, "Conference", utc(2024, 3, 15, 21), utc(2024, 3, 18, 9));
    // 23:00 UTC is 00:00 on the 16th in Berlin. The end of a timed event is exclusive, so the row
    // must not reach into the 16th.
    const auto toMidnight = event(2, "Late show", utc(2024, 3, 15, 21), utc(2024, 3, 15, 23));
    const auto backwards = event(3, "Typo", utc(2024, 3, 15, 10), utc(2024, 3, 15, 9));
    const auto out = build({multi, toMidnight, backwards});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].displayDay.value, 20240315);
    // A timed event over several days stays one row as well; its display day is the 15th and the
    // days up to the 18th follow from its end.
    EXPECT_EQ(out[0].lastDay(local).value, 20240318);
    EXPECT_EQ(out[1].displayDay.value, 20240315);
    EXPECT_EQ(out[1].lastDay(local).value, 20240315);
    // A negative length is cut to zero by pulling the end up to the start, here 10:00 UTC, so
    // readers of a row can rely on the end not lying before the start.
    EXPECT_EQ(out[2].end, out[2].start);
}

TEST_F(InstanceBuilderTest, VisibilityAndDetachedOccurrences) {
    // Weekly on Mondays from 4 March 09:00 UTC, four times.
    auto series = event(10, "Standup", utc(2024, 3, 4, 9), utc(2024, 3, 4, 9, 15));
    // The rule alone gives 4, 11, 18 and 25 March. The children below take away the 11th and the
    // 18th.
    series.rrule = "FREQ=WEEKLY;COUNT=4";
    series.calendarRemoteId = "team";
    // Monday 11 March moved to Tuesday 12 March.
    auto moved = event(11, "Standup (moved)", utc(2024, 3, 12, 9), utc(2024, 3, 12, 9, 15));
    moved.parentId = 10;
    // Ties the child to the occurrence it replaces. Its own start, a day later, says only where it
    // is shown.
    moved.originalInstanceDate = utc(2024, 3, 11, 9);
    moved.calendarRemoteId = "team";
    // Monday 18 March cancelled: a deleted child.
    auto cancelled = moved;
    // The copy keeps the parent, the calendar and the start of 12 March, so if the deleted flag
    // were ignored a second row would appear on the 12th.
    cancelled.autoid = 12;
    cancelled.deleted = true;
    cancelled.originalInstanceDate = utc(2024, 3, 18, 9);
    // A child without its original date adds an occurrence and hides nothing.
    auto extra = event(13, "Standup (extra)", utc(2024, 3, 25, 15), utc(2024, 3, 25, 16));
    // No original date is set, so the series keeps its own occurrence on 25 March and the day
    // shows both.
    extra.parentId = 10;
    extra.calendarRemoteId = "team";
    // A one-off whose exception dates name its own day still shows.
    auto oneOff = event(20, "Dentist", utc(2024, 3, 5, 8), utc(2024, 3, 5, 9));
    // Exception dates act on the occurrences of a rule. This event has no rule, so the date must
    // not remove it.
    oneOff.exceptionDates = {"20240305"};
    const std::vector<CalendarEvent> events{series, moved, cancelled, extra, oneOff};

    auto out = build(events);
    // Of the four Mondays the 11th is replaced by event 11 and the 18th by the deleted event 12. A
    // deleted child thus gives no row of its own but still takes its day from the series.
    EXPECT_EQ(daysOf(out, 10), (std::vector<int>{20240304, 20240325}));
    EXPECT_EQ(daysOf(out, 11), (std::vector<int>{20240312}));
    EXPECT_EQ(daysOf(out, 12), (std::vector<int>{}));
    EXPECT_EQ(daysOf(out, 13), (std::vector<int>{20240325}));
    EXPECT_EQ(daysOf(out, 20), (std::vector<int>{20240305}));
    for (const auto& i : out) {
        // The children have no rule themselves; they count as recurring because they belong to a
        // series. The one-off event 20 is the exception.
        EXPECT_EQ(i.isRecurring, i.eventId != 20) << i.subject;
    }

    // The dentist event has no calendar id, so no excluded key can match it and it stays.
    excluded = {"local|team"};
    out = build(events);
    ASSERT_EQ(out.size(), 1u) << "an excluded calendar hides its series and its children";
    EXPECT_EQ(out[0].eventId, 20);

    excluded.clear();
    // This takes away the dentist too, since its source is no longer enabled. Holidays are not
    // tied to a source and pass.
    enabled.clear();
    holidays = {holiday(DayKey{20240317}, "St Patrick's Day", {"stpatricksday"})};
    out = build(events);
    ASSERT_EQ(out.size(), 1u) << "with no enabled source only holidays remain";
    EXPECT_TRUE(out[0].isHoliday);
}

TEST_F(InstanceBuilderTest, ColourComesFromEventThenFirstCategoryThenCalendar) {
    // The top byte is the opacity, FF for opaque, followed by red, green and blue.
    constexpr Argb red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00;
    categoryColors = {{"work", red}};
    calendarColors = {{"local|cal", blue}};
    const struct {
        const char* name;
        std::optional<Argb> own;
        std::vector<std::string> categories;
        std::optional<std::string> calendar;
        std::optional<Argb> expected;
    } cases[] = {
        {"own colour wins", green, {"Work"}, "cal", green},
        {"first category, matched without regard to case", std::nullopt, {"WORK", "Home"}, "cal", red},
        {"only the first category counts", std::nullopt, {"Home", "Work"}, "cal", blue},
        {"calendar colour", std::nullopt, {}, "cal", blue},
        {"nothing", std::nullopt, {"Home"}, std::nullopt, std::nullopt},
    };
    // The third case shows the order best: "Home" comes first but has no colour, so the search
    // goes on to the calendar's blue and does not try "Work", which would give red.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = event(1, "Meeting", utc(2024, 3, 5, 8), utc(2024, 3, 5, 9));
        e.colorInt = c.own;
        e.categories = c.categories;
        e.calendarRemoteId = c.calendar;
        const auto out = build({e});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].colorInt, c.expected);
        // The lower-casing serves the colour lookup alone; the row keeps the names as the event
        // spells them and in their order.
        EXPECT_EQ(out[0].categories, c.categories);
    }
}

TEST_F(InstanceBuilderTest, EmojiIsAskedOncePerEventAndFieldsAreCopied) {
    // Counts the calls by "subject/activityType". The whole map is compared afterwards, so a call
    // for an unexpected event fails as well as a second call for an expected one.
    std::map<std::string, int> calls;
    emoji = [&calls](const std::string& subject, const std::string& activityType) {
        ++calls[subject + "/" + activityType];
        return activityType == "Call" ? std::string("📞") : std::string("🏃");
    };
    auto run = event(1, "Run", utc(2024, 3, 4, 7), utc(2024, 3, 4, 8));
    // Five rows but one event: the emoji has to be looked up once and shared by the rows.
    run.rrule = "FREQ=DAILY;COUNT=5";
    // Zero minutes is an alarm at the start itself, so hasAlarm has to be true for it. A check for
    // "greater than zero" would lose it.
    run.alarmMins = 0;
    run.location = "Park";
    run.isPrivate = true;
    auto call = event(2, "Call Ann", utc(2024, 3, 4, 9), utc(2024, 3, 4, 9));
    call.activityType = "Call";
    call.contacts = "Ann";
    call.completed = true;
    // Copied from the call with only the id, the subject and the deleted flag changed, so it is
    // the flag that keeps it out of both the rows and the emoji calls.
    auto gone = call;
    gone.autoid = 3;
    gone.subject = "Deleted";
    gone.deleted = true;

    const auto out = build({run, call, gone});
    EXPECT_EQ(calls, (std::map<std::string, int>{{"Run/", 1}, {"Call Ann/Call", 1}}));
    // Five rows of the run and one of the call. The loop below relies on the run's rows coming
    // first.
    ASSERT_EQ(out.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].emoji, "🏃");
        EXPECT_EQ(out[i].location, "Park");
        EXPECT_TRUE(out[i].hasAlarm);
        EXPECT_TRUE(out[i].isPrivate);
        EXPECT_EQ(out[i].sourceId, "local");
        // The builder leaves the row id at 0; ids are given when the rows are stored.
        EXPECT_EQ(out[i].id, 0);
    }
    EXPECT_EQ(out[5].emoji, "📞");
    EXPECT_EQ(out[5].contacts, "Ann");
    EXPECT_EQ(out[5].activityType, "Call");
    EXPECT_TRUE(out[5].completed);
    EXPECT_FALSE(out[5].hasAlarm) << "alarmMins -1 means no alarm";
}

TEST_F(InstanceBuilderTest, UserEventsHideHolidaysOfTheSameNameOnTheSameDay) {
    holidays = {holiday(DayKey{20241225}, "Christmas Day", {"christmasday", "xmas"}),
                holiday(DayKey{20241226}, "Boxing Day", {"boxingday"})};
    // Returns the holidays that survived, in the order of the output, so the cases can simply list
    // the expected subjects.
    const auto holidaySubjects = [](const std::vector<EventInstance>& out) {
        std::vector<std::string> subjects;
        for (const auto& i : out) {
            if (i.isHoliday) {
                subjects.push_back(i.subject);
            }
        }
        return subjects;
    };
    const struct {
        const char* name;
        std::vector<CalendarEvent> events;
        std::vector<std::string> shown;
    } cases[] = {
        {"same name after normalising, same day",
         {event(1, "Christmas Day!", utc(2024, 12, 25, 12), utc(2024, 12, 25, 12), true)},
         {"Boxing Day"}},
        {"a variation matches too",
         {event(1, "XMAS", utc(2024, 12, 25, 9), utc(2024, 12, 25, 10))},
         {"Boxing Day"}},
        {"the day before hides nothing",
         {event(1, "Christmas Day!", utc(2024, 12, 24, 12), utc(2024, 12, 24, 12), true)},
         {"Christmas Day", "Boxing Day"}},
        {"only the first day of a multi-day event counts",
         {event(1, "Boxing Day", utc(2024, 12, 25, 12), utc(2024, 12, 26, 12), true)},
         {"Christmas Day", "Boxing Day"}},
    };
    // In the last case the event covers the 25th and 26th, but its display day is the 25th. It is
    // compared with the holidays of that day alone, so Boxing Day on the 26th stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = build(c.events);
        EXPECT_EQ(holidaySubjects(out), c.shown);
        EXPECT_FALSE(out.front().isHoliday) << "events come first";
        for (const auto& i : out) {
            if (i.isHoliday) {
                EXPECT_EQ(i.sourceId, "holidays");
                EXPECT_TRUE(i.isAllDay);
                EXPECT_EQ(i.eventId, 0);
                // A holiday row has no length: both instants are noon UTC of its day, the same
                // form as a one-day all-day event.
                EXPECT_EQ(i.start, i.end);
                EXPECT_EQ(i.start, DayKey{i.displayDay}.noonUTC());
                EXPECT_EQ(i.emoji, "*");
                EXPECT_FALSE(i.colorInt);
            }
        }
    }

    // A timed event is matched on its local display day: 26 December 10:30 UTC is 25
    // December 23:30 in Pago Pago.
    local = zone("Pacific/Pago_Pago");
    const auto out = build({event(1, "Christmas Day", utc(2024, 12, 26, 10, 30), utc(2024, 12, 26, 11))});
    EXPECT_EQ(holidaySubjects(out), (std::vector<std::string>{"Boxing Day"}));
}

TEST_F(InstanceBuilderTest, HolidaysWithinOneDayOfTheWindowAreKept) {
    // The range is half open, from one day before the window's start (included) to one day after
    // its end (excluded). The offsets in seconds sit on both sides of each edge.
    const struct {
        const char* name;
        Instant date;
        bool kept;
    } cases[] = {
        {"exactly one day before the start", window.start - 86400s, true},
        {"a second more than a day before", window.start - 86401s, false},
        {"just under a day after the end", window.end + 86399s, true},
        {"exactly one day after the end", window.end + 86400s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built directly rather than through holiday(), which would move the date to noon and miss
        // the edges by hours.
        holidays = {HolidayInstance{c.date, "Edge", "", "Testland", {"edge"}}};
        EXPECT_EQ(build({}).size(), c.kept ? 1u : 0u);
    }
}

TEST_F(InstanceBuilderTest, TheZoneOfAnEventFollowsRuleZoneEventZoneThenTheDisplayZone) {
    // Weekly from Monday 4 March 2024 14:00 UTC (09:00 in New York, 15:00 in Paris). New
    // York moves to summer time on 10 March, Paris on 31 March: the wall-clock time of the
    // zone used holds, so the UTC hour of later occurrences tells the zone. The display zone
    // comes in as an argument; the process's own zone (Tokyo, no summer time) is never read.
    ScopedTZ tz("Asia/Tokyo");
    // The process zone and the display zone differ, so a result in Tokyo time would show that the
    // wrong one was read.
    local = zone("America/New_York");
    // On 11 March 09:00 in New York is 13:00 UTC, an hour less than a week before. 15:00 in Paris
    // is still 14:00 UTC then and becomes 13:00 UTC by 1 April. These two dates are therefore
    // enough to tell the three zones apart.
    const struct {
        const char* name;
        const char* rruleTZ;
        const char* eventTZ;
        bool allDay;
        const char* zoneUsed;
        Instant second; // 11 March
        Instant fifth;  // 1 April
    } cases[] = {
        {"UTC means the display zone", "", "UTC", false, "America/New_York", utc(2024, 3, 11, 13),
         utc(2024, 4, 1, 13)},
        {"no zone means the display zone", "", "", false, "America/New_York", utc(2024, 3, 11, 13),
         utc(2024, 4, 1, 13)},
        {"Etc/UTC is UTC", "", "Etc/UTC", false, "Etc/UTC", utc(2024, 3, 11, 14), utc(2024, 4, 1, 14)},
        {"rule zone first", "Europe/Paris", "UTC", false, "Europe/Paris", utc(2024, 3, 11, 14),
         utc(2024, 4, 1, 13)},
        {"unknown rule zone passed over", "Mars/Olympus", "Europe/Paris", false, "Europe/Paris",
         utc(2024, 3, 11, 14), utc(2024, 4, 1, 13)},
        {"all-day events use UTC, at noon", "Europe/Paris", "", true, "UTC", utc(2024, 3, 11, 12),
         utc(2024, 4, 1, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start is 14:00 UTC in the all-day case too, yet its rows are expected at 12:00: the
        // builder moves all-day occurrences to noon.
        auto e = event(1, "Sync", utc(2024, 3, 4, 14), utc(2024, 3, 4, 15), c.allDay);
        e.rrule = "FREQ=WEEKLY;COUNT=5";
        e.rruleTZ = c.rruleTZ;
        e.eventTZ = c.eventTZ;
        const auto out = build({e});
        ASSERT_EQ(out.size(), 5u);
        EXPECT_EQ(out[1].start, c.second);
        EXPECT_EQ(out[4].start, c.fifth);
        // Asks the builder's zone choice directly as well, since New York and a fixed offset could
        // agree on single instants.
        EXPECT_EQ(ib::timeZone(e, local).zoneId(), c.zoneUsed);
    }
}

TEST_F(InstanceBuilderTest, OneEventCannotFloodTheIndex) {
    // 1 January 2024 is a Monday, and 366 days are 52 weeks and two days, so there are 53 Mondays
    // in the window.
    auto weekly = event(100, "Team", utc(2024, 1, 1, 9), utc(2024, 1, 1, 10));
    weekly.rrule = "FREQ=WEEKLY";
    auto daily = event(101, "Stand-up", utc(2024, 1, 1, 8), utc(2024, 1, 1, 8, 15));
    daily.rrule = "FREQ=DAILY";
    const auto once = event(102, "Dentist", utc(2024, 5, 2, 14), utc(2024, 5, 2, 15));
    holidays = {holiday(DayKey{20241225}, "Christmas Day", {"christmasday"}),
                holiday(DayKey{20240101}, "New Year's Day", {"newyearsday"})};
    const std::map<std::int64_t, std::size_t> others{{100, 53}, {101, 366}, {102, 1}};

    // An occurrence begins on each day from year 1 and lasts about 2026 years, so those from the
    // first centuries still reach into the 2024 window. Without a limit one such event would fill
    // the index.
    const auto flood = [](std::int64_t id) {
        auto e = event(id, "Flood", utc(1, 1, 1, 9), utc(2027, 1, 1, 9));
        e.rrule = "FREQ=DAILY";
        return e;
    };
    // In the last case a share of 516 rows would need 2580 + 420 = 3000, more than the 2998 left
    // beside the two holidays, so 515 is the largest that fits.
    const struct {
        const char* name;
        int floods;
        InstanceLimits limits;
        std::size_t floodRows;
        IndexCut::Reason reason;
    } cases[] = {
        {"one flooding event", 1, {}, 1000, IndexCut::Reason::rowsPerEvent},
        {"five of them", 5, {}, 1000, IndexCut::Reason::rowsPerEvent},
        // 3000 rows: 2 holidays, the others' 420, and 5 x 515 for the floods (the largest share
        // that fits: 515 x 5 + 420 = 2995 <= 2998).
        {"five of them in a small index", 5, {1000, 3000}, 515, IndexCut::Reason::rowsPerRebuild},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CalendarEvent> events;
        for (int i = 0; i < c.floods; ++i) {
            events.push_back(flood(1 + i));
        }
        // The ordinary events come after the floods. If rows were handed out first come, first
        // served, the floods would use up the room and these would be cut.
        events.insert(events.end(), {weekly, daily, once});

        std::map<std::int64_t, std::size_t> rows;
        std::size_t holidayRows = 0;
        // The callback form hands over the rows one at a time and returns the list of cuts, which
        // build() does not give.
        const auto cuts = ib::forEachInstance(
            events, window, local, enabled, excluded, categoryColors, calendarColors, holidays, emoji,
            [&](const ib::InstanceRow& row) { row.isHoliday ? ++holidayRows : ++rows[row.eventId]; },
            c.limits);

        EXPECT_EQ(holidayRows, 2u);
        ASSERT_EQ(cuts.size(), static_cast<std::size_t>(c.floods));
        for (int i = 0; i < c.floods; ++i) {
            EXPECT_EQ(rows[1 + i], c.floodRows);
            // A cut names the event, the limit that stopped it and the number of rows kept. The
            // cuts come in the order of the events.
            EXPECT_EQ(cuts[i], (IndexCut{1 + i, c.reason, c.floodRows}));
        }
        for (const auto& [id, count] : others) {
            EXPECT_EQ(rows[id], count) << "event " << id;
        }
    }

    // The earliest occurrences are the ones kept.
    const auto out = build({flood(1)});
    ASSERT_EQ(out.size(), 1000u + holidays.size());
    EXPECT_EQ(out.front().start, utc(1, 1, 1, 9));
    // The kept rows are the consecutive days 0 to 999 from the first occurrence, all of them in
    // years 1 to 3.
    EXPECT_EQ(out[999].start, utc(1, 1, 1, 9) + std::chrono::days{999});

    // Holidays count too: an index of one row keeps the first holiday only.
    std::vector<IndexCut> cuts = ib::forEachInstance(
        {}, window, local, enabled, excluded, categoryColors, calendarColors, holidays, emoji,
        [](const ib::InstanceRow& row) { EXPECT_EQ(row.subject, "Christmas Day"); }, InstanceLimits{10, 1});
    // The first holiday means first in the list, so Christmas stays although New Year's Day is
    // earlier in the year. The cut carries event id 0, as holidays belong to no event.
    EXPECT_EQ(cuts, (std::vector<IndexCut>{{0, IndexCut::Reason::rowsPerRebuild, 1}}));
}

// Instants come from stored rows as any 64-bit count. An event whose start or end lies outside
// the years 1...9999 is left out (and reported, for the log), nothing overflows near the 64-bit
// limits, and a start in year 99,999 no longer wraps into 2026.
TEST_F(InstanceBuilderTest, EventsOutsideTheSupportedYearsAreLeftOut) {
    const Instant max = instantFromMillis(INT64_MAX);
    const Instant min = instantFromMillis(INT64_MIN);
    const Instant year99999 = instantFromMillis(3093496444800000LL);
    // The window is 2026 because a start in year 99,999 used to turn up there; a wrapped date
    // would now produce a visible row.
    window = {utc(2026, 1, 1), utc(2027, 1, 1)};

    auto farFuture = event(1, "Far future", year99999, year99999 + 1h);
    farFuture.rrule = "FREQ=DAILY";
    // This event spans the whole window, so a plain overlap test would show it. It has to be
    // dropped for its ends before that test.
    const auto extremes = event(2, "Extremes", min, max);
    // Subtracting these two instants overflows 64 bits, so the years must be checked before any
    // length is worked out.
    auto reversed = event(3, "Reversed", max, min);
    reversed.rrule = "FREQ=YEARLY";
    // The start lies inside the window and only the end is out of range; that is enough to leave
    // the event out.
    const auto endless = event(4, "Endless", utc(2026, 3, 1, 9), max, true);
    auto series = event(5, "Series", utc(2026, 3, 2, 9), utc(2026, 3, 2, 10));
    series.rrule = "FREQ=DAILY;COUNT=3";
    auto child = event(6, "Moved", utc(2026, 3, 3, 11), utc(2026, 3, 3, 12));
    child.parentId = 5;
    child.originalInstanceDate = max; // replaces no day of the series
    auto farChild = event(7, "Moved far", year99999, year99999);
    farChild.parentId = 5;
    // The child itself is left out for its year, but its original date is valid and still takes 4
    // March from the series.
    farChild.originalInstanceDate = utc(2026, 3, 4, 9);

    std::vector<EventInstance> rows;
    const auto cuts =
        ib::forEachInstance({farFuture, extremes, reversed, endless, series, child, farChild}, window, local,
                            enabled, excluded, categoryColors, calendarColors, holidays, emoji,
                            [&](const ib::InstanceRow& row) { rows.push_back(row.toInstance()); });

    EXPECT_EQ(daysOf(rows, 5), (std::vector<int>{20260302, 20260303})); // 4 March taken by event 7
    EXPECT_EQ(daysOf(rows, 6), (std::vector<int>{20260303}));
    // Two rows of the series and one of the child. Event 6 is not reported below: a bad original
    // date does not make the event itself out of range.
    EXPECT_EQ(rows.size(), 3u);
    const auto outOfRange = [](std::int64_t id) { return IndexCut{id, IndexCut::Reason::outOfRange, 0}; };
    EXPECT_EQ(cuts, (std::vector<IndexCut>{outOfRange(1), outOfRange(2), outOfRange(3), outOfRange(4),
                                           outOfRange(7)}));
}

// An event's texts are copied into every one of its rows, so each row copies at most the index
// lengths (whole characters, whole category names); the event itself keeps everything.
TEST_F(InstanceBuilderTest, RowsCopyBoundedTexts) {
    // The texts are far beyond the limits, so a copy that was not cut would be obvious in the
    // sizes below.
    const std::string huge(10'000'000, 'a');
    std::string wide; // three-byte characters: 256 bytes end inside the 86th
    while (wide.size() < 100'000) {
        wide += "\u20AC";
    }
    auto big = event(1, "x" + huge, utc(2024, 3, 4, 9), utc(2024, 3, 4, 10));
    big.location = huge;
    big.contacts = huge;
    // The prefix is 5 bytes long and counts towards the limit, hence the "- 5" in the expected
    // text.
    big.activityType = "Call " + huge;
    for (int i = 0; i < 40; ++i) {
        big.categories.push_back("Category " + std::to_string(10 + i)); // 11 bytes each
    }
    auto daily = event(2, wide, utc(2024, 3, 4, 9), utc(2024, 3, 4, 10));
    daily.rrule = "FREQ=DAILY";
    // The emoji comes from a function and not from the event, but its result has to be cut like
    // the stored texts.
    emoji = [](const std::string&, const std::string&) { return std::string(1000, '*'); };

    const auto out = build({big, daily});
    // 4 March is day 64 of the leap year, so the daily event has 366 - 64 + 1 = 303 rows, after
    // the single row of the first event.
    ASSERT_EQ(out.size(), 1u + 303u);
    EXPECT_EQ(out[0].subject, ("x" + huge).substr(0, textLimits::indexSubjectBytes));
    EXPECT_EQ(out[0].location.size(), textLimits::indexLocationBytes);
    EXPECT_EQ(out[0].contacts.size(), textLimits::indexContactsBytes);
    EXPECT_EQ(out[0].activityType, "Call " + huge.substr(0, textLimits::indexActivityTypeBytes - 5));
    EXPECT_EQ(out[0].emoji.size(), textLimits::indexEmojiBytes);
    // 21 names of 11 bytes and 20 tabs make 251 bytes; a 22nd would need 263.
    ASSERT_EQ(out[0].categories.size(), 21u);
    // Names are numbered from 10, so the 21st is 10 + 20 = 30.
    EXPECT_EQ(out[0].categories.back(), "Category 30");
    for (std::size_t i = 1; i < out.size(); ++i) {
        // 85 characters of 3 bytes are 255 bytes. The 86th would end at 258, past 256, and is
        // dropped whole so that the text stays valid UTF-8.
        EXPECT_EQ(out[i].subject, wide.substr(0, 255));
    }
}

TEST_F(InstanceBuilderTest, DetachedDaysAreTakenInTheSeriesZone) {
    // A daily 00:30 series in Tokyo (15:30 UTC the day before). Its occurrence of 12 March
    // Tokyo time (11 March 15:30 UTC) is moved: the day it replaces is the Tokyo day.
    auto series = event(1, "Early call", utc(2024, 3, 9, 15, 30), utc(2024, 3, 9, 16));
    // The starts fall on 10, 11, 12 and 13 March in Tokyo.
    series.rrule = "FREQ=DAILY;COUNT=4";
    series.eventTZ = "Asia/Tokyo";
    auto moved = event(2, "Early call (moved)", utc(2024, 3, 11, 16), utc(2024, 3, 11, 16, 30));
    moved.parentId = 1;
    // In UTC this instant is on the 11th. Taking the UTC day would remove the Tokyo occurrence of
    // the 11th and leave the replaced one on the 12th.
    moved.originalInstanceDate = utc(2024, 3, 11, 15, 30);
    local = zone("Asia/Tokyo");
    const auto out = build({series, moved});
    EXPECT_EQ(daysOf(out, 1), (std::vector<int>{20240310, 20240311, 20240313}));
    // 16:00 UTC on the 11th is 01:00 on the 12th in Tokyo, so the moved occurrence stays on the
    // day it replaces.
    EXPECT_EQ(daysOf(out, 2), (std::vector<int>{20240312}));
}

} // namespace
} // namespace harbinet
