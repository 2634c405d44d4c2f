// Salesforce Event records to events and back.
//
// An all-day Event is a date ("ActivityDate") and a length in whole days of 1,440 minutes
// ("DurationInMinutes"); this system keeps it from 12:00 UTC of its first day to 12:00 UTC of
// its last. A reminder is an instant ("ReminderDateTime"): for a timed event the alarm is the
// minutes before the start, for an all-day event the minutes after local midnight of its first
// day, and both directions use the same reading.
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/CRM/CRMFlag.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Util/DayKey.h"
#include "Util/InternetDateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using std::chrono::minutes;

constexpr std::int64_t minutesPerDay = 1440;
// The longest span a record may name (about 2,700 years): longer ones are not durations but
// damage, and would carry instants and days past what this system can count.
constexpr std::int64_t longestSpanMinutes = std::int64_t{1'000'000} * minutesPerDay;

// A field that names a date-time: only a JSON text is read.
std::optional<Instant> dateMember(const Json& record, const char* name) {
    const auto it = record.find(name);
    if (it == record.end() || !it->is_string()) {
        return std::nullopt;
    }
    return SalesforceConnector::date(it->get_ref<const std::string&>());
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "DurationInMinutes" as read: a whole number (a JSON integer, or a number with no fraction),
// or none; `tooLong` for a number beyond the longest span, which is damage and drops the record.
struct Duration {
    std::optional<std::int64_t> minutes;
    bool tooLong = false;
};

Duration durationMinutes(const Json& record) {
    const auto it = record.find("DurationInMinutes");
    if (it == record.end() || !it->is_number()) {
        return {};
    }
    double value = 0;
    if (it->is_number_integer()) {
        value = static_cast<double>(it->get<std::int64_t>());
    } else if (it->is_number_unsigned()) {
        value = static_cast<double>(it->get<std::uint64_t>());
    } else {
        value = it->get<double>();
        if (!std::isfinite(value) || value != std::floor(value)) {
            return {};
        }
    }
    if (std::fabs(value) > static_cast<double>(longestSpanMinutes)) {
        return {std::nullopt, true};
    }
    return {static_cast<std::int64_t>(value), false};
}

// The activity day of an all-day record: its "ActivityDate" text with the dashes taken out.
std::optional<DayKey> activityDay(const Json& record) {
    const auto it = record.find("ActivityDate");
    if (it == record.end() || !it->is_string()) {
        return std::nullopt;
    }
    std::string digits = it->get<std::string>();
    std::erase(digits, '-');
    return DayKey::parse(digits);
}

// Sets the start, end, all-day flag and zone; false when the record has no usable start or
// names a span too long to be real.
bool applyTimes(const Json& record, const Calendar& zone, CalendarEvent& event) {
    const Duration duration = durationMinutes(record);
    if (duration.tooLong) {
        return false;
    }
    const auto& wholeMinutes = duration.minutes;
    const auto day = activityDay(record);
    if (CRM::flag(record, "IsAllDayEvent") == true && day) {
        const int extraDays = wholeMinutes && *wholeMinutes >= minutesPerDay
                                  ? static_cast<int>(*wholeMinutes / minutesPerDay - 1)
                                  : 0;
        event.allDay = true;
        event.start = day->noonUTC();
        event.end = day->adding(extraDays).noonUTC();
        event.eventTZ.clear();
        return true;
    }
    const auto start = dateMember(record, "StartDateTime");
    if (!start) {
        return false;
    }
    const Instant end =
        dateMember(record, "EndDateTime").value_or(*start + minutes{wholeMinutes.value_or(60)});
    event.allDay = false;
    event.start = *start;
    event.end = std::max(end, *start);
    event.eventTZ = zone.zoneId();
    return true;
}

// The alarm minutes of a reminder at `reminder`: whole minutes, cut toward zero, and 0 for a
// reminder after its reference point. None for a reminder so far off it is no alarm at all.
std::optional<int> alarmMinutes(Instant from, Instant to) {
    const auto span = std::chrono::duration_cast<minutes>(to - from).count(); // truncates toward zero
    if (span > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(std::max<std::int64_t>(span, 0));
}

void applyReminder(const Json& record, const Calendar& zone, CalendarEvent& event) {
    const auto reminder = dateMember(record, "ReminderDateTime");
    if (CRM::flag(record, "IsReminderSet") != true || !reminder) {
        return;
    }
    const auto mins = event.allDay ? alarmMinutes(DayKey::utc(event.start).startIn(zone), *reminder)
                                   : alarmMinutes(*reminder, event.start);
    event.alarmMins = mins.value_or(-1);
}

} // namespace

std::optional<Instant> SalesforceConnector::date(std::string_view text) {
    if (const auto instant = parseInternetDateTime(text)) {
        return instant;
    }
    // "…00.000+0000": a sign and four digits after a time; with the colon put in, the one
    // shared reader decides the rest.
    const std::size_t size = text.size();
    if (size < 6 || (text[size - 5] != '+' && text[size - 5] != '-') || !isDigit(text[size - 6]) ||
        !std::all_of(text.end() - 4, text.end(), isDigit)) {
        return std::nullopt;
    }
    std::string withColon(text);
    withColon.insert(size - 2, 1, ':');
    return parseInternetDateTime(withColon);
}

std::string SalesforceConnector::dayText(DayKey day) {
    return fullDateText(day);
}

int SalesforceConnector::busyStatus(std::string_view showAs) {
    if (showAs == "Free") {
        return 0;
    }
    if (showAs == "OutOfOffice") {
        return 3;
    }
    return 2; // "Busy", and any value the table lacks
}

std::string SalesforceConnector::showAs(int busyStatus) {
    switch (busyStatus) {
    case 0:
        return "Free";
    case 3:
        return "OutOfOffice";
    default:
        return "Busy"; // Salesforce has no tentative or working-elsewhere value
    }
}

std::optional<CalendarEvent> SalesforceConnector::event(const Json& record, const Calendar& zone,
                                                        Instant now) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const auto id = record.find("Id");
    if (id == record.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
        return std::nullopt; // a change without an id could never be matched to a local row
    }
    CalendarEvent event;
    if (!applyTimes(record, zone, event)) {
        return std::nullopt;
    }
    event.externalId = id->get<std::string>();
    event.subject = CRM::text(record, "Subject");
    event.location = CRM::text(record, "Location");
    event.note = CRM::text(record, "Description");
    event.isPrivate = CRM::flag(record, "IsPrivate").value_or(false);
    event.busyStatus = busyStatus(CRM::text(record, "ShowAs"));
    event.activityType = CRM::text(record, "Type");
    event.calendarRemoteId = std::string(calendarId);
    // An automated process moves only "SystemModstamp"; a user's change moves both.
    event.modifiedHH = std::max(dateMember(record, "LastModifiedDate"), dateMember(record, "SystemModstamp"));
    event.modifiedPC = now;
    event.createDate = now;
    applyReminder(record, zone, event);
    return event;
}

Json SalesforceConnector::record(const CalendarEvent& event, const Calendar& zone) {
    const bool reminder = event.alarmMins >= 0;
    Json fields{
        {"Subject", event.subject},     {"Location", event.location},    {"Description", event.note},
        {"IsPrivate", event.isPrivate}, {"IsAllDayEvent", event.allDay}, {"ShowAs", showAs(event.busyStatus)},
        {"IsReminderSet", reminder},
    };
    if (!event.allDay) {
        fields["StartDateTime"] = soqlDate(event.start);
        fields["EndDateTime"] = soqlDate(event.end);
        if (reminder) {
            fields["ReminderDateTime"] = soqlDate(event.start - minutes{event.alarmMins});
        }
        return fields;
    }
    const DayKey first = DayKey::utc(event.start);
    // An all-day event covers at least its first day, whatever its stored end says.
    const int days = std::max(DayKey::daysBetween(first, DayKey::utc(event.end)), 0) + 1;
    fields["ActivityDate"] = dayText(first);
    fields["DurationInMinutes"] = static_cast<std::int64_t>(days) * minutesPerDay;
    if (reminder) {
        fields["ReminderDateTime"] = soqlDate(first.startIn(zone) + minutes{event.alarmMins});
    }
    return fields;
}

} // namespace harbinet
