// Guards that a series sent to Microsoft 365 comes back as the same occurrences: each body is
// expanded the way Graph documents (in its recurrence zone, from a startDate that must be the
// start's date) and compared with the local rule's occurrences, across the daylight-saving
// changes of March and November. The event lives in New York while the user is in Berlin, so
// a zone taken from the wrong place shows too.
#include "Recurrence/RecurrenceExpander.h"
#include "Support/GraphSeriesExpansion.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Microsoft/GraphEventBody.h"
#include "Sync/Connectors/Microsoft/GraphTimeZone.h"
#include "Util/DayKey.h"

#include <date/date.h>
#include <gtest/gtest.h>
#include <ostream>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

const Calendar graphSeriesNewYork = *Calendar::named("America/New_York");
const Calendar graphSeriesBerlin = test::berlin();

Instant inNewYork(int year, int month, int day, int hour, int minute = 0) {
    return graphSeriesNewYork.compose({year, month, day, hour, minute, 0, 0});
}

struct SeriesCase {
    const char* name;
    const char* rule;
    Instant start;
    bool allDay = false;
};

const SeriesCase seriesCases[] = {
    {"daily", "FREQ=DAILY;COUNT=40", inNewYork(2026, 2, 25, 9)},
    {"weekly on two days", "FREQ=WEEKLY;BYDAY=MO,WE", inNewYork(2026, 2, 23, 9)},
    {"every other week until a day", "FREQ=WEEKLY;INTERVAL=2;UNTIL=20261231T235959Z",
     inNewYork(2026, 2, 24, 8, 30)},
    {"monthly by date", "FREQ=MONTHLY", inNewYork(2026, 2, 27, 9)},
    {"monthly by weekday", "FREQ=MONTHLY;BYDAY=2TU", inNewYork(2026, 2, 10, 9)},
    {"monthly on the last friday", "FREQ=MONTHLY;BYDAY=-1FR;COUNT=12", inNewYork(2026, 2, 27, 16)},
    {"yearly", "FREQ=YEARLY", inNewYork(2026, 3, 5, 9)},
    {"an evening start, a day later in UTC", "FREQ=WEEKLY;BYDAY=WE", inNewYork(2026, 2, 25, 21)},
    {"a late evening monthly by date", "FREQ=MONTHLY;COUNT=14", inNewYork(2026, 2, 28, 22)},
    {"all-day", "FREQ=WEEKLY;BYDAY=TH", DayKey{20260226}.noonUTC(), true},
};

void PrintTo(const SeriesCase& c, std::ostream* out) {
    *out << c.name;
}

class GraphSeries : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(GraphSeries, GraphExpandsTheSeriesAsTheLocalRuleDoes) {
    const auto& c = GetParam();
    CalendarEvent event("Series", c.start, c.start + (c.allDay ? 0h : 1h), c.allDay);
    event.rrule = c.rule;
    if (!c.allDay) {
        event.eventTZ = event.rruleTZ = "America/New_York";
    }
    const auto body = graphEventBody::body(event, true, graphSeriesBerlin);
    ASSERT_TRUE(body.contains("recurrence")) << body.dump();

    const Instant from = DayKey{20260201}.noonUTC();
    const Instant to = DayKey{20361231}.noonUTC(); // ten years, so a yearly series has ten too
    const auto atGraph = test::graphSeries::expand(body, from, to);
    ASSERT_EQ(atGraph.refusal, "") << body.dump();
    const auto local =
        recurrenceExpander::occurrences(rrule::parse(c.rule), event.start, c.allDay ? 0.0 : 3600.0, c.allDay,
                                        c.allDay ? Calendar::utc() : graphSeriesNewYork, {}, {}, from, to);
    ASSERT_GE(local.size(), 10u);

    // Timed occurrences must start at the same instant; all-day ones on the same day (Graph
    // keeps them at midnight, the store at noon).
    std::vector<std::string> expected, got;
    for (const auto& occurrence : local) {
        expected.push_back(c.allDay ? occurrence.dayKey.text() : date::format("%FT%R", occurrence.start));
    }
    for (const Instant t : atGraph.starts) {
        got.push_back(c.allDay ? DayKey::utc(t).text() : date::format("%FT%R", t));
    }
    EXPECT_EQ(got, expected) << body.dump();
}

INSTANTIATE_TEST_SUITE_P(Table, GraphSeries, ::testing::ValuesIn(seriesCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

TEST(GraphTimeZoneName, ListedZonesKeepTheirNameOthersTakeAnEquivalentOne) {
    const Instant start = DayKey{20260301}.noonUTC();
    const struct {
        const char* zone;
        std::optional<std::string> name;
    } cases[] = {
        {"America/New_York", "America/New_York"},
        {"Europe/Berlin", "Europe/Berlin"},
        {"America/Toronto", "America/New_York"}, // the same rules since 1974
        {"Europe/Amsterdam", "Europe/Berlin"},   // the same offsets and changes
        {"Asia/Kolkata", "Asia/Kolkata"},
        {"Asia/Calcutta", "Asia/Kolkata"}, // an old name of a listed zone
        {"Pacific/Chatham", std::nullopt}, // +12:45 / +13:45: no listed zone has it
    };
    for (const auto& c : cases) {
        const auto zone = Calendar::named(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        EXPECT_EQ(graphTimeZone::name(*zone, start), c.name) << c.zone;
    }
    EXPECT_EQ(graphTimeZone::name(Calendar::utc(), start), "UTC");
}

TEST(GraphTimeZoneName, AZoneGraphCannotNameSendsUTC) {
    CalendarEvent event("Call", DayKey{20260310}.noonUTC(), DayKey{20260310}.noonUTC() + 1h, false);
    event.eventTZ = "Pacific/Chatham";
    const auto body = graphEventBody::body(event, true, graphSeriesBerlin);
    EXPECT_EQ(body["start"], (nlohmann::json{{"dateTime", "2026-03-10T12:00:00"}, {"timeZone", "UTC"}}));
}

} // namespace
} // namespace harbinet
