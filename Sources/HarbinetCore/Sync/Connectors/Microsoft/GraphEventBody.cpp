// The Graph event body and the rule → patterned recurrence translation.
#include "Sync/Connectors/Microsoft/GraphEventBody.h"

#include "Sync/Connectors/Microsoft/GraphMapping.h"
#include "Sync/Connectors/Microsoft/GraphTimeZone.h"
#include "Sync/Contract/ChangedFields.h"
#include "Util/DayKey.h"
#include "Util/InternetDateTime.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace harbinet::graphEventBody {
namespace {

using Json = nlohmann::json;
using changedFields::fieldSet;

// The event fields each property of the body carries, for a PATCH. An all-day alarm counts from
// the day's midnight, so a switch to or from all-day sends the reminder again; the recurrence
// range's startDate is the start's date, so a new start sends the recurrence too.
const std::array<changedFields::FieldSource, 12> changedSources{{
    {"subject", fieldSet({EventField::subject})},
    {"body", fieldSet({EventField::note})},
    {"location", fieldSet({EventField::location})},
    {"categories", fieldSet({EventField::categories})},
    {"isReminderOn", fieldSet({EventField::alarm, EventField::timing})},
    {"reminderMinutesBeforeStart", fieldSet({EventField::alarm, EventField::timing})},
    {"showAs", fieldSet({EventField::busyStatus})},
    {"sensitivity", fieldSet({EventField::privacy})},
    {"isAllDay", fieldSet({EventField::timing})},
    {"start", fieldSet({EventField::timing})},
    {"end", fieldSet({EventField::timing})},
    {"recurrence", fieldSet({EventField::timing, EventField::recurrence, EventField::exceptionDates})},
}};

// Position in this array is the ordinal minus one, so 1 maps to "first" and 4 to "fourth". There
// is no entry for a fifth; "last" is handled apart in indexName.
constexpr std::array<const char*, 4> indexNames{"first", "second", "third", "fourth"};

std::string dateText(DayKey day) {
    return fullDateText(day);
}

// An instant as wall-clock time in `zone`, whole seconds: 2024-05-02T14:30:00.
std::string localDateTime(Instant t, const Calendar& zone) {
    return wallClockText(zone.split(t));
}

// The dateTime text carries no offset, so `zoneName` must name the same zone the text was written
// in, or the event moves by the difference between the two.
Json timeObject(const std::string& dateTime, const std::string& zoneName) {
    return Json{{"dateTime", dateTime}, {"timeZone", zoneName}};
}

// Weekdays are numbered 1 to 7, and weekdayName relies on this check before it indexes with
// weekday - 1.
bool validWeekday(int weekday) {
    return weekday >= 1 && weekday <= 7;
}

std::string weekdayName(int weekday) {
    return validWeekday(weekday) ? std::string(weekdayNames[static_cast<std::size_t>(weekday - 1)])
                                 : "sunday";
}

// Only the weekday of each entry is kept. An ordinal such as the 2 in 2TU travels separately, as
// the pattern's index from indexName.
Json weekdayList(const RRule& rule) {
    Json names = Json::array();
    for (const auto& entry : rule.byDay) {
        names.push_back(weekdayName(entry.weekday));
    }
    return names;
}

// Reads the first entry alone, which is enough because ruleFits lets a monthly or yearly rule have
// only one. Ordinal 3 gives slot 2, "third"; the clamp keeps the lookup inside the array for a
// value that has no name, so 0 becomes "first".
std::string indexName(const RRule& rule) {
    const int ordinal = rule.byDay.empty() ? 0 : rule.byDay.front().ordinal;
    if (ordinal == -1) {
        return "last";
    }
    return indexNames[static_cast<std::size_t>(std::clamp(ordinal - 1, 0, 3))];
}

// Graph counts an all-day alarm in minutes before the first day's midnight; stored all-day
// alarms are a time of that day (1080 = 18:00, which is 360 minutes before the next midnight).
int reminderMinutes(const CalendarEvent& event) {
    if (!event.allDay) {
        return event.alarmMins;
    }
    // Whole days are dropped by the remainder: an alarm of 0 or 1440 sits on midnight and gives 0.
    // The caller passes only alarms that are not negative.
    const int r = event.alarmMins % 1440;
    return r != 0 ? 1440 - r : 0;
}

// One monthly or yearly BYDAY entry at a position a pattern has a name for.
bool singlePositionedDay(const RRule& rule) {
    // A pattern has one index for all its days, so 1MO,3TU could not keep both ordinals.
    if (rule.byDay.size() != 1) {
        return false;
    }
    const int ordinal = rule.byDay.front().ordinal;
    return (ordinal >= 1 && ordinal <= 4) || ordinal == -1;
}

// Decides whether patternedRecurrence can express the rule without loss. Whatever that function
// leaves out or takes from the start instead must be refused here, so the two have to change
// together.
bool ruleFits(const RRule& rule, DayKey startDay) {
    if (!rule.bySetPos.empty() || !rule.byYearDay.empty() || !validWeekday(rule.weekStart)) {
        return false;
    }
    if (std::any_of(rule.byDay.begin(), rule.byDay.end(),
                    [](const auto& w) { return !validWeekday(w.weekday); })) {
        return false;
    }
    // dayOfMonth is written from the start's day, not from the rule. With a start on the 15th,
    // BYMONTHDAY=15 passes, while 15,30 or -1 is refused.
    if (std::any_of(rule.byMonthDay.begin(), rule.byMonthDay.end(),
                    [&](int d) { return d != startDay.day(); })) {
        return false;
    }
    // The set folds repeated months together. One distinct month is the limit because the pattern
    // takes only byMonth.front().
    if (std::set<int>(rule.byMonth.begin(), rule.byMonth.end()).size() > 1) {
        return false;
    }
    using F = RRule::Frequency;
    switch (rule.frequency) {
    case F::daily:
        return rule.byDay.empty() && rule.byMonth.empty() && rule.byMonthDay.empty();
    case F::weekly:
        return rule.byMonth.empty() && rule.byMonthDay.empty();
    case F::monthly:
        // The month is written for yearly patterns alone, so a monthly rule limited to certain
        // months would lose that limit.
        return rule.byMonth.empty() &&
               (rule.byDay.empty() || (rule.byMonthDay.empty() && singlePositionedDay(rule)));
    case F::yearly:
        // A positioned weekday needs its month spelled out: without BYMONTH, 2TU in a yearly rule
        // counts within the year, but the pattern would place it in the start's month.
        return rule.byDay.empty() ||
               (rule.byMonthDay.empty() && !rule.byMonth.empty() && singlePositionedDay(rule));
    }
    return false;
}

} // namespace

// Chooses the calendar and the zone name as a pair, so that times split with the one are labelled
// with the other. repeatFits uses the same choice for its day checks.
SendZone sendZone(const CalendarEvent& event, const Calendar& user) {
    if (event.allDay) {
        return {Calendar::utc(), "UTC"};
    }
    // The rule's zone comes before the event's own, and the user's zone is the last resort.
    const Calendar own = Calendar::namedOr(event.rruleTZ, Calendar::namedOr(event.eventTZ, user));
    if (auto name = graphTimeZone::name(own, event.start)) {
        return {own, std::move(*name)};
    }
    // With no Graph name for the zone, the times go out as UTC wall-clock: the instants stay
    // right, but a series then repeats at a fixed UTC time.
    return {Calendar::utc(), "UTC"};
}

Json body(const CalendarEvent& event, bool includeTimes, const Calendar& user) {
    Json out{
        {"subject", event.subject},
        {"body", Json{{"contentType", "text"}, {"content", event.note}}},
        {"location", Json{{"displayName", event.location}}},
        {"categories", event.categories},
        {"isReminderOn", event.alarmMins >= 0},
        {"showAs", std::string(graphMapping::showAsName(event.busyStatus))},
        {"sensitivity", event.isPrivate ? "private" : "normal"},
    };
    // A negative alarm means no reminder; isReminderOn is then false and no minutes are sent.
    if (event.alarmMins >= 0) {
        out["reminderMinutesBeforeStart"] = reminderMinutes(event);
    }
    // A whole-series change stops here, because the event at hand is one occurrence and its times
    // would move the master.
    if (!includeTimes) {
        return out;
    }
    out["isAllDay"] = event.allDay;
    const SendZone zone = sendZone(event, user);
    if (event.allDay) {
        out["start"] = timeObject(dateText(DayKey::utc(event.start)) + "T00:00:00", zone.name);
        // The stored end lies on the last day, while Graph expects the midnight after it: an event
        // ending on 2 May is sent with 3 May 00:00.
        out["end"] = timeObject(dateText(DayKey::utc(event.end).adding(1)) + "T00:00:00", zone.name);
    } else {
        out["start"] = timeObject(localDateTime(event.start, zone.calendar), zone.name);
        out["end"] = timeObject(localDateTime(event.end, zone.calendar), zone.name);
    }
    if (!event.rrule.empty()) {
        if (const auto rule = rrule::parse(event.rrule)) {
            // Graph expands a series in its recurrence zone (by default the start's): the same
            // zone as the start, so its startDate is the start's date and its occurrences keep
            // their local time across daylight-saving changes.
            out["recurrence"] = patternedRecurrence(*rule, event.start, event.allDay, zone.calendar);
            out["recurrence"]["range"]["recurrenceTimeZone"] = zone.name;
        }
    }
    return out;
}

Json changedPart(const Json& body, const EventFields& fields) {
    return changedFields::onlyChanged(body, changedSources, fields);
}

Json patternedRecurrence(const RRule& rule, Instant start, bool allDay, const Calendar& zone) {
    const Calendar& calendar = allDay ? Calendar::utc() : zone;
    // The day is taken in the sending zone: 23:30 UTC on 2 May is already 3 May at UTC+2, and
    // weekday, dayOfMonth and startDate must all follow that.
    const DayKey startDay = DayKey::from(start, calendar);
    const int month = rule.byMonth.empty() ? startDay.month() : rule.byMonth.front();

    Json pattern{{"interval", rule.interval}, {"firstDayOfWeek", weekdayName(rule.weekStart)}};
    using F = RRule::Frequency;
    switch (rule.frequency) {
    case F::daily:
        pattern["type"] = "daily";
        break;
    case F::weekly:
        pattern["type"] = "weekly";
        // A weekly rule without BYDAY repeats on the start's weekday, which the pattern has to
        // name.
        pattern["daysOfWeek"] =
            rule.byDay.empty() ? Json::array({weekdayName(startDay.weekday())}) : weekdayList(rule);
        break;
    case F::monthly:
        if (rule.byDay.empty()) {
            pattern["type"] = "absoluteMonthly";
            pattern["dayOfMonth"] = startDay.day();
        } else {
            pattern["type"] = "relativeMonthly";
            pattern["daysOfWeek"] = weekdayList(rule);
            pattern["index"] = indexName(rule);
        }
        break;
    case F::yearly:
        pattern["month"] = month;
        if (rule.byDay.empty()) {
            pattern["type"] = "absoluteYearly";
            pattern["dayOfMonth"] = startDay.day();
        } else {
            pattern["type"] = "relativeYearly";
            pattern["daysOfWeek"] = weekdayList(rule);
            pattern["index"] = indexName(rule);
        }
        break;
    }

    Json range{{"startDate", dateText(startDay)}, {"type", "noEnd"}};
    // A count takes precedence over an end date, as the range has a single type; with neither it
    // stays "noEnd".
    if (rule.count) {
        range["type"] = "numbered";
        range["numberOfOccurrences"] = *rule.count;
    } else if (const auto until = rrule::untilDayKey(rule, calendar)) {
        range["type"] = "endDate";
        range["endDate"] = dateText(*until);
    }
    return Json{{"pattern", pattern}, {"range", range}};
}

bool repeatFits(const CalendarEvent& event, const Calendar& user) {
    // The body has no property for custom dates, so such an event is refused rather than sent
    // without them.
    if (!event.customDates.empty()) {
        return false;
    }
    if (event.rrule.empty()) {
        return true;
    }
    const auto rule = rrule::parse(event.rrule);
    return !rule || ruleFits(*rule, DayKey::from(event.start, sendZone(event, user).calendar));
}

} // namespace harbinet::graphEventBody
