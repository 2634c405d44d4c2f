// Reads arbitrary RRULE text, writes it back, and expands it for a start, zone and window
// taken from the input's first bytes. Any crash, sanitizer report or broken invariant (the
// written text must read again; occurrences must be ordered and touch the window) is a finding.
#include "Recurrence/RRule.h"
#include "Recurrence/RecurrenceExpander.h"
#include "Recurrence/RepeatKind.h"
#include "Util/Calendar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace harbinet;

namespace {

constexpr std::size_t kHeader = 8;

const Calendar& zoneFor(std::uint8_t byte) {
    static const Calendar zones[] = {
        Calendar::utc(),
        *Calendar::named("America/New_York"),
        *Calendar::named("Europe/Berlin"),
        *Calendar::named("Australia/Lord_Howe"), // 30-minute daylight-saving shift
        *Calendar::named("Pacific/Apia"),        // skipped 30 December 2011 entirely
        *Calendar::named("America/Santiago"),    // midnight skipped in spring
    };
    return zones[byte % std::size(zones)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    const auto rule = rrule::parse(text);
    if (rule) {
        const auto written = rrule::text(*rule);
        const auto again = rrule::parse(written);
        if (!again || again->frequency != rule->frequency || rrule::text(*again) != rrule::text(*rrule::parse(rrule::text(*again)))) {
            std::abort();
        }
        (void)repeatKind::classify(rule);
    }

    // Start: 1990...2040 in steps of about a day and a quarter hour; window: up to 600 days
    // starting up to 40 years after the start.
    const auto u16 = [&](std::size_t at) { return static_cast<std::int64_t>(data[at] | (data[at + 1] << 8)); };
    const Instant start = instantFromMillis(631152000000LL + u16(0) * 27 * 3600 * 1000 + data[2] * 900 * 1000LL);
    const Calendar& zone = zoneFor(data[3]);
    const bool allDay = (data[4] & 1) != 0;
    const Instant windowStart = start + std::chrono::hours{24 * (u16(5) % 14600)} - std::chrono::hours{24 * 30};
    const Instant windowEnd = windowStart + std::chrono::hours{24 * (1 + data[7] % 600)};
    const double duration = (data[4] >> 1) * 1800.0;

    const DayKey startDay = DayKey::from(start, zone);
    const DayKey exceptions[] = {startDay.adding(data[6] % 8), startDay.adding(data[6] % 40)};
    const DayKey customs[] = {startDay.adding(-(data[2] % 5)), DayKey{20240230}, startDay.adding(data[7])};

    const auto list = recurrenceExpander::occurrences(rule, start, duration, allDay, zone, exceptions, customs,
                                                      windowStart, windowEnd);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if ((i > 0 && list[i].start < list[i - 1].start) || list[i].start >= windowEnd) {
            std::abort();
        }
    }
    return 0;
}
