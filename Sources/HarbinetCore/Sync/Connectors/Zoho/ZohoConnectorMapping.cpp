// Zoho records to events and back: the Events and Calls modules' fields, call durations as
// "minutes:seconds", and all-day events, which Zoho keeps as local midnight to the last
// second of the last day while this system keeps them at 12:00 UTC of the first and last day.
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/CRM/CRMFlag.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Util/DayKey.h"
#include "Util/DecimalText.h"
#include "Util/InternetDateTime.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <date/date.h>
#include <limits>
#include <vector>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using std::chrono::seconds;

// The longest span a record may name (about 2,700 years): longer ones are not durations but
// damage, and would carry instants past what days and milliseconds can count.
constexpr std::int64_t longestSpanSeconds = std::int64_t{1'000'000} * 86'400;

// `start` plus `span`, or none when that leaves the range of instants.
std::optional<Instant> later(Instant start, seconds span) {
    const std::int64_t startMs = millisSinceEpoch(start);
    const std::int64_t spanMs = span.count() * 1000; // |span| <= 2 * longestSpanSeconds: far from overflow
    if ((spanMs > 0 && startMs > std::numeric_limits<std::int64_t>::max() - spanMs) ||
        (spanMs < 0 && startMs < std::numeric_limits<std::int64_t>::min() - spanMs)) {
        return std::nullopt;
    }
    return instantFromMillis(startMs + spanMs);
}

std::optional<CalendarEvent> callEvent(const Json& record, Instant start) {
    const auto duration = ZohoConnector::callDuration(CRM::text(record, "Call_Duration"));
    if (!duration) {
        return std::nullopt;
    }
    const auto end = later(start, std::max(*duration, ZohoConnector::shortestCall));
    if (!end) {
        return std::nullopt;
    }
    CalendarEvent event;
    event.subject = CRM::text(record, "Subject");
    event.start = start;
    event.end = *end;
    event.activityType = "Call";
    return event;
}

CalendarEvent meetingEvent(const Json& record, Instant start, const Calendar& zone) {
    const Instant endCandidate = parseInternetDateTime(CRM::text(record, "End_DateTime")).value_or(start);
    CalendarEvent event;
    event.subject = CRM::text(record, "Event_Title");
    event.location = CRM::text(record, "Venue");
    event.activityType = "Meeting";
    event.allDay = CRM::flag(record, "All_day").value_or(false);
    event.start = start;
    event.end = std::max(endCandidate, start);
    if (event.allDay) {
        // Zoho's end is the last second of the last day or the next midnight; a second back
        // lands inside the last day either way.
        const DayKey first = DayKey::from(start, zone);
        const DayKey last = std::max(DayKey::from(endCandidate - seconds{1}, zone), first);
        event.start = first.noonUTC();
        event.end = last.noonUTC();
    }
    return event;
}

std::string offsetText(int offsetSeconds) {
    if (offsetSeconds == 0) {
        return "Z";
    }
    const int magnitude = std::abs(offsetSeconds); // zone offsets stay below 24 hours
    char text[24];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60);
    return text;
}

std::string callDurationText(const CalendarEvent& event) {
    const auto length = std::max<std::int64_t>(std::chrono::floor<seconds>(event.end - event.start).count(),
                                               0); // whole seconds, never negative
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64, length / 60, length % 60);
    return text;
}

} // namespace

std::optional<std::chrono::seconds> ZohoConnector::callDuration(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t colon = std::min(text.find(':', pos), text.size());
        const std::string_view piece = text.substr(pos, colon - pos);
        if (!piece.empty()) {
            const std::string_view unsigned_ =
                piece.front() == '+' || piece.front() == '-' ? piece.substr(1) : piece;
            const bool wholeNumber =
                !unsigned_.empty() && unsigned_.find_first_not_of("0123456789") == std::string_view::npos;
            if (wholeNumber) {
                const auto number = parseDecimalInt64(piece);
                if (!number) {
                    return std::nullopt; // a whole number too large for any clock
                }
                numbers.push_back(*number);
            }
        }
        pos = colon + 1;
    }
    if (numbers.size() != 2) {
        return unknownCallLength;
    }
    const auto within = [](std::int64_t value, std::int64_t limit) {
        return value >= -limit && value <= limit;
    };
    if (!within(numbers[0], longestSpanSeconds / 60) || !within(numbers[1], longestSpanSeconds)) {
        return std::nullopt;
    }
    return seconds{numbers[0] * 60 + numbers[1]};
}

std::optional<CalendarEvent> ZohoConnector::event(const Json& record, std::string_view module,
                                                  const Calendar& zone, Instant now) {
    std::string id = CRM::text(record, "id");
    if (id.empty()) {
        return std::nullopt; // a change without an id could never be matched to a local row
    }
    const bool isCall = module == callsModule;
    const auto start =
        parseInternetDateTime(CRM::text(record, isCall ? "Call_Start_Time" : "Start_DateTime"));
    if (!start) {
        return std::nullopt;
    }
    std::optional<CalendarEvent> event =
        isCall ? callEvent(record, *start) : meetingEvent(record, *start, zone);
    if (!event) {
        return std::nullopt;
    }
    event->note = CRM::text(record, "Description");
    event->externalId = std::move(id);
    event->calendarRemoteId = std::string(module);
    event->eventTZ = zone.zoneId();
    event->modifiedHH = parseInternetDateTime(CRM::text(record, "Modified_Time"));
    event->modifiedPC = now;
    event->createDate = now;
    return event;
}

std::string ZohoConnector::moduleOf(const CalendarEvent& event) {
    return std::string(event.calendarRemoteId == callsModule ? callsModule : eventsModule);
}

Json ZohoConnector::record(const CalendarEvent& event, std::string_view module, const Calendar& zone) {
    if (module == callsModule) {
        return Json{
            {"Subject", event.subject},
            {"Description", event.note},
            {"Call_Start_Time", dateTimeText(event.start, zone)},
            {"Call_Duration", callDurationText(event)},
            {"Call_Type", "Outbound"},
        };
    }
    Instant start = event.start;
    Instant end = event.end;
    if (event.allDay) {
        // Local midnight of the first day to the last second before the midnight that ends the
        // last day: measured from the next midnight, so a day with a daylight-saving change
        // (23 or 25 hours long) still ends at 23:59:59.
        const DayKey first = DayKey::utc(event.start);
        const DayKey last = std::max(DayKey::utc(event.end), first);
        start = first.startIn(zone);
        end = last.adding(1).startIn(zone) - seconds{1};
    }
    return Json{
        {"Event_Title", event.subject},
        {"Description", event.note},
        {"Venue", event.location},
        {"All_day", event.allDay},
        {"Start_DateTime", dateTimeText(start, zone)},
        {"End_DateTime", dateTimeText(end, zone)},
    };
}

std::string ZohoConnector::dateTimeText(Instant t, const Calendar& zone) {
    const auto whole = std::chrono::floor<seconds>(t);
    const int offset = zone.offsetSeconds(t);
    if (offset % 60 != 0) {
        return utcText(t); // an offset in odd seconds (old local mean time) has no "±hh:mm" form
    }
    return date::format("%FT%T", whole + seconds{offset}) + offsetText(offset);
}

std::string ZohoConnector::utcText(Instant t) {
    return date::format("%FT%TZ", std::chrono::floor<seconds>(t));
}

} // namespace harbinet
