// Outlook recurrence patterns to and from RRULE text (RFC 5545 section 3.3.10).
//
// A pattern names its weekdays in a day-of-week object and one ordinal for all of them, 5 being
// the last. A relative pattern with one weekday is that weekday with the ordinal (BYDAY=-1FR);
// with several, the ordinal picks among all of them (BYDAY=MO,TU;BYSETPOS=2).
#include "Recurrence/RRule.h"
#include "Sync/Connectors/OutlookMac/OutlookMapping.h"
#include "Util/DayKey.h"
#include "Util/JsonField.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace harbinet::outlookMapping {
namespace {

using Json = nlohmann::json;

std::optional<std::int64_t> integer(const Json& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
    }
    return value.get<std::int64_t>();
}

// A decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The same weekdays with the one ordinal: one weekday carries it, several share it as BYSETPOS.
void relative(RRule& rule, const std::vector<int>& weekdays, int ordinal) {
    if (weekdays.size() == 1) {
        rule.byDay.emplace_back(weekdays.front(), ordinal);
        return;
    }
    for (int weekday : weekdays) {
        rule.byDay.emplace_back(weekday, 0);
    }
    rule.bySetPos.push_back(ordinal);
}

} // namespace

std::string rrule(const Json& recurrence, Instant referenceStart, const Calendar& user) {
    const LocalDateTime reference = user.split(referenceStart);

    RRule rule;
    const auto interval = jsonField<std::int64_t>(recurrence, "occurrenceInterval");
    rule.interval = interval && *interval >= 2 ? *interval : 1;

    std::vector<int> weekdays;
    if (const auto days = recurrence.find("daysOfWeek"); days != recurrence.end() && days->is_object()) {
        for (std::size_t i = 0; i < dayNames.size(); ++i) {
            const auto day = days->find(std::string(dayNames[i]));
            if (day != days->end() && day->is_boolean() && day->get<bool>()) {
                weekdays.push_back(static_cast<int>(i) + 1);
            }
        }
    }
    if (weekdays.empty()) {
        weekdays.push_back(user.weekday(referenceStart));
    }

    int ordinal = 1;
    if (const auto given = jsonField<std::int64_t>(recurrence, "ordinal")) {
        ordinal = *given < 2 ? 1 : *given >= 5 ? -1 : static_cast<int>(*given);
    }
    const auto dayGiven = jsonField<std::int64_t>(recurrence, "dayOfMonth");
    const int dayOfMonth = dayGiven && *dayGiven > 0
                               ? static_cast<int>(std::min<std::int64_t>(*dayGiven, 1'000))
                               : reference.day;
    const auto monthGiven = jsonField<std::int64_t>(recurrence, "monthNumber");
    const int month = monthGiven && *monthGiven > 0
                          ? static_cast<int>(std::min<std::int64_t>(*monthGiven, 1'000))
                          : reference.month;

    const std::string type = jsonField<std::string>(recurrence, "recurrenceType").value_or("");
    if (type == "daily") {
        rule.frequency = RRule::Frequency::daily;
    } else if (type == "weekly") {
        rule.frequency = RRule::Frequency::weekly;
        for (int weekday : weekdays) {
            rule.byDay.emplace_back(weekday, 0);
        }
    } else if (type == "absolute monthly") {
        rule.frequency = RRule::Frequency::monthly;
        rule.byMonthDay.push_back(dayOfMonth);
    } else if (type == "relative monthly") {
        rule.frequency = RRule::Frequency::monthly;
        relative(rule, weekdays, ordinal);
    } else if (type == "absolute yearly") {
        rule.frequency = RRule::Frequency::yearly;
        rule.byMonthDay.push_back(dayOfMonth);
        rule.byMonth.push_back(month);
    } else {
        // "relative yearly", and any type Outlook may add later.
        rule.frequency = RRule::Frequency::yearly;
        relative(rule, weekdays, ordinal);
        rule.byMonth.push_back(month);
    }

    const std::string endType = jsonField<std::string>(recurrence, "endType").value_or("");
    const auto endData = recurrence.find("endData");
    if (endType == "end date type") {
        if (endData != recurrence.end() && endData->is_string()) {
            if (const auto until = parseDate(endData->get<std::string>())) {
                rule.until = DayKey::from(*until, user).text();
            }
        }
    } else if (endType == "end numbered type" && endData != recurrence.end()) {
        auto count = integer(*endData);
        if (!count && endData->is_string()) {
            count = decimal(endData->get<std::string>());
        }
        if (count && *count > 0) {
            rule.count = *count;
        }
    }
    return rrule::text(rule);
}

std::optional<Json> record(std::string_view rruleText, Instant referenceStart, const Calendar& user) {
    const auto parsed = rrule::parse(rruleText);
    if (!parsed) {
        return std::nullopt;
    }
    const RRule& rule = *parsed;
    const LocalDateTime reference = user.split(referenceStart);

    Json days = Json::object();
    for (std::size_t i = 0; i < dayNames.size(); ++i) {
        const int weekday = static_cast<int>(i) + 1;
        days[std::string(dayNames[i])] = std::any_of(rule.byDay.begin(), rule.byDay.end(),
                                                     [&](const auto& d) { return d.weekday == weekday; });
    }

    std::int64_t ordinal = 1;
    const auto withOrdinal =
        std::find_if(rule.byDay.begin(), rule.byDay.end(), [](const auto& d) { return d.ordinal != 0; });
    if (withOrdinal != rule.byDay.end()) {
        ordinal = withOrdinal->ordinal;
    } else if (!rule.bySetPos.empty()) {
        ordinal = rule.bySetPos.front();
    }
    ordinal = ordinal < 0 ? 5 : ordinal == 0 ? 1 : std::min<std::int64_t>(ordinal, 4);

    std::string type;
    switch (rule.frequency) {
    case RRule::Frequency::daily:
        type = "daily";
        break;
    case RRule::Frequency::weekly:
        type = "weekly";
        if (rule.byDay.empty()) {
            days[std::string(dayNames[static_cast<std::size_t>(user.weekday(referenceStart) - 1)])] = true;
        }
        break;
    case RRule::Frequency::monthly:
        type = rule.byDay.empty() ? "absolute monthly" : "relative monthly";
        break;
    case RRule::Frequency::yearly:
        type = rule.byDay.empty() ? "absolute yearly" : "relative yearly";
        break;
    }

    Json object{
        {"recurrenceType", type},
        {"occurrenceInterval", rule.interval},
        {"daysOfWeek", std::move(days)},
        {"ordinal", ordinal},
        {"dayOfMonth",
         !rule.byMonthDay.empty() && rule.byMonthDay.front() >= 1 ? rule.byMonthDay.front() : reference.day},
        {"monthNumber", !rule.byMonth.empty() ? rule.byMonth.front() : reference.month},
        {"startDate", dateText(user.startOfDay(referenceStart))},
        {"endType", "no end type"},
    };
    if (rule.count) {
        object["endType"] = "end numbered type";
        object["endData"] = *rule.count;
    } else if (rule.until) {
        if (const auto until = rrule::untilInstant(*rule.until, user)) {
            object["endType"] = "end date type";
            object["endData"] = dateText(user.startOfDay(*until));
        }
    }
    return object;
}

} // namespace harbinet::outlookMapping
