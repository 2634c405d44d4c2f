// HubSpot records to events and events to HubSpot properties. Every record field is read
// through CRM::text and every date-time through parseInternetDateTime, so a field of an unexpected kind
// reads as empty rather than failing the record; date-times are written as RFC 3339 UTC with
// whole seconds ("2025-03-04T15:00:00Z"), the form HubSpot documents for its datetime
// properties.
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Util/DayKey.h"
#include "Util/InternetDateTime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <date/date.h>
#include <utility>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

// A call gets at least this slot, however short it was.
constexpr Milliseconds shortestCall = 900s;
// No call lasts a century; a longer duration is clamped so the end stays far inside the
// instant's range, whatever number the service sends.
constexpr double longestCallMillis = 100.0 * 366 * 24 * 3600 * 1000;

// A plain decimal number: an optional sign, digits with an optional fraction, an optional
// exponent, nothing around it ("1800000", "-5", "1.5e3"). None for anything else, "inf" and
// "nan" included.
std::optional<double> plainNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The slot of a call: its duration in milliseconds ("hs_call_duration"), at least 15 minutes.
Milliseconds callLength(const std::string& durationText) {
    const double millis = std::clamp(plainNumber(durationText).value_or(0.0), 0.0, longestCallMillis);
    return std::max(shortestCall, Milliseconds{std::llround(millis)});
}

std::string utcText(Instant t) {
    return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(t));
}

// The first and last day of a meeting that runs from one local midnight to a later one; none
// for any other meeting.
std::optional<std::pair<DayKey, DayKey>> wholeDays(Instant start, Instant end, const Calendar& zone) {
    if (end <= start || zone.startOfDay(start) != start || zone.startOfDay(end) != end) {
        return std::nullopt;
    }
    return std::pair{zone.split(start).dayKey(), zone.split(zone.addDays(end, -1)).dayKey()};
}

} // namespace

std::optional<CalendarEvent> HubSpotConnector::event(const Json& record, std::string_view type, Instant now,
                                                     const std::string& zoneId) {
    if (!record.is_object() || !record.contains("id")) {
        return std::nullopt;
    }
    const auto properties = record.find("properties");
    if (properties == record.end() || !properties->is_object()) {
        return std::nullopt;
    }
    const std::string id = CRM::text(record["id"]);
    if (id.empty()) {
        return std::nullopt; // the merge could never match it to anything
    }
    const auto field = [&](std::string_view name) { return CRM::text(*properties, name); };
    const bool meeting = type == meetings;

    const auto start = parseInternetDateTime(field(meeting ? "hs_meeting_start_time" : "hs_timestamp"));
    if (!start) {
        return std::nullopt;
    }
    CalendarEvent event;
    event.start = *start;
    if (meeting) {
        event.end =
            std::max(*start, parseInternetDateTime(field("hs_meeting_end_time")).value_or(*start + 1h));
        if (const auto days = wholeDays(event.start, event.end, Calendar::namedOr(zoneId, Calendar::utc()))) {
            event.allDay = true; // stored at noon UTC of its first and last day
            event.start = days->first.noonUTC();
            event.end = days->second.noonUTC();
        }
        event.subject = field("hs_meeting_title");
        event.location = field("hs_meeting_location");
        event.note = CRM::plain(field("hs_meeting_body"));
        event.activityType = "Meeting";
    } else {
        event.end = *start + callLength(field("hs_call_duration"));
        event.subject = field("hs_call_title");
        if (event.subject.empty()) {
            event.subject = "Call";
        }
        event.note = CRM::plain(field("hs_call_body"));
        event.activityType = "Call";
    }
    event.externalId = id;
    event.calendarRemoteId = std::string(type);
    event.modifiedHH = parseInternetDateTime(field("hs_lastmodifieddate"));
    event.eventTZ = event.allDay ? "" : zoneId;
    event.modifiedPC = now;
    event.createDate = now;
    return event;
}

HubSpotConnector::Json HubSpotConnector::properties(const CalendarEvent& event, std::string_view type,
                                                    const Calendar& zone) {
    // An all-day event is stored from noon UTC of its first day to noon UTC of its last; sent
    // as those instants it would be a 24-hour meeting at an odd hour.
    Instant start = event.start;
    Instant end = event.end;
    if (event.allDay) {
        const DayKey first = DayKey::utc(event.start);
        const DayKey last = std::max(first, DayKey::utc(event.end));
        start = zone.compose({first.year(), first.month(), first.day()});
        const DayKey after = last.adding(1);
        end = zone.compose({after.year(), after.month(), after.day()});
    }
    if (type == calls) {
        const auto length = std::max(Milliseconds{0}, end - start);
        return Json{{"hs_call_title", event.subject},
                    {"hs_call_body", event.note},
                    {"hs_timestamp", utcText(start)},
                    {"hs_call_duration", std::to_string(length.count())}};
    }
    return Json{{"hs_meeting_title", event.subject},       {"hs_meeting_body", event.note},
                {"hs_meeting_location", event.location},   {"hs_timestamp", utcText(start)},
                {"hs_meeting_start_time", utcText(start)}, {"hs_meeting_end_time", utcText(end)}};
}

} // namespace harbinet
