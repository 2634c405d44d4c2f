// Activities to events, events to activity records, and the Act! API base.
#include "Sync/Connectors/Act/ActMapping.h"

#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Contract/CreateKey.h"
#include "Util/DayKey.h"
#include "Util/InternetDateTime.h"
#include "Util/JsonField.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace harbinet::actMapping {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string lowercasedAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           lowercasedAscii(text.substr(text.size() - suffix.size())) == suffix;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "+hh:mm" or "-hh:mm" at the very end.
bool endsWithOffset(std::string_view text) {
    if (text.size() < 6) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - 6);
    return (tail[0] == '+' || tail[0] == '-') && isDigit(tail[1]) && isDigit(tail[2]) && tail[3] == ':' &&
           isDigit(tail[4]) && isDigit(tail[5]);
}

// "yyyy-MM-ddTHH:mm:ss" exactly, as wall-clock time in `user`'s zone.
std::optional<Instant> wallClock(std::string_view text, const Calendar& user) {
    static constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != pattern.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == 'd' ? !isDigit(text[i]) : text[i] != pattern[i]) {
            return std::nullopt;
        }
    }
    const auto number = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    LocalDateTime local;
    local.year = number(0, 4);
    local.month = number(5, 2);
    local.day = number(8, 2);
    local.hour = number(11, 2);
    local.minute = number(14, 2);
    local.second = number(17, 2);
    const date::year_month_day ymd{date::year{local.year}, date::month{static_cast<unsigned>(local.month)},
                                   date::day{static_cast<unsigned>(local.day)}};
    if (!ymd.ok() || local.hour > 23 || local.minute > 59 || local.second > 59) {
        return std::nullopt;
    }
    return user.compose(local);
}

// The numbers among the ":"-separated parts of a duration ("1:30", "0.5:15"); parts that are
// empty or not a finite decimal number are left out.
std::vector<double> durationParts(std::string_view text) {
    std::vector<double> numbers;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t colon = std::min(text.find(':', pos), text.size());
        std::string_view part = text.substr(pos, colon - pos);
        if (!part.empty() && part.front() == '+') {
            part.remove_prefix(1);
        }
        double value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (!part.empty() && error == std::errc() && end == part.data() + part.size() &&
            std::isfinite(value)) {
            numbers.push_back(value);
        }
        pos = colon + 1;
    }
    return numbers;
}

// The end an activity without an "endTime" member takes from its "duration" (hours and minutes).
Instant endFromDuration(const Json& activity, Instant start) {
    const auto duration = activity.find("duration");
    if (duration == activity.end() || !duration->is_string()) {
        return start;
    }
    const auto parts = durationParts(duration->get<std::string>());
    if (parts.size() < 2) {
        return start;
    }
    return instantFromSeconds(secondsSinceEpoch(start) + parts[0] * 3600 + parts[1] * 60).value_or(start);
}

std::optional<int> wholeNumber(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    const double value = it->get<double>();
    if (std::trunc(value) != value || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

int alarmMinutes(const Json& activity, bool allDay) {
    if (jsonField<bool>(activity, "isAlarmed") != true) {
        return -1;
    }
    return allDay ? 480 : wholeNumber(activity, "leadMinutes").value_or(15);
}

std::string contactNames(const Json& activity) {
    std::string joined;
    const auto contacts = activity.find("contacts");
    if (contacts == activity.end() || !contacts->is_array()) {
        return joined;
    }
    for (const auto& contact : *contacts) {
        const std::string name = CRM::text(contact, "displayName");
        if (!name.empty()) {
            joined += (joined.empty() ? "" : "\t") + name;
        }
    }
    return joined;
}

} // namespace

std::string normalizedBase(std::string_view typed) {
    static constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = typed.find_first_not_of(blanks);
    std::string base(first == std::string_view::npos ? std::string_view() : typed.substr(first));
    base.erase(base.find_last_not_of(blanks) + 1);
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    if (endsWithIgnoringCase(base, "/authorize")) {
        base.resize(base.size() - 10);
    }
    if (endsWithIgnoringCase(base, "/authenticate")) {
        base.resize(base.size() - 13);
    }
    if (lowercasedAscii(base).find("act.web.api") == std::string::npos) {
        base += "/act.web.api";
    }
    return base;
}

bool isSecureBase(std::string_view base) {
    const std::string lower = lowercasedAscii(base);
    if (lower.starts_with("https://")) {
        return lower.size() > 8 && lower[8] != '/';
    }
    static constexpr std::string_view loopback = "http://127.0.0.1";
    return lower.starts_with(loopback) && (lower.size() == loopback.size() || lower[loopback.size()] == ':' ||
                                           lower[loopback.size()] == '/');
}

std::optional<Instant> time(std::string_view text, const Calendar& user) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.back() == 'Z' || endsWithOffset(text)) {
        return parseInternetDateTime(text);
    }
    // What follows the seconds (a fraction, say) is ignored: Act! keeps whole seconds.
    return wallClock(text.substr(0, std::min<std::size_t>(text.size(), 19)), user);
}

std::string localText(Instant t, const Calendar& user) {
    return wallClockText(user.split(t));
}

std::optional<CalendarEvent> event(const nlohmann::json& activity, const Calendar& user, Instant now) {
    const std::string id = CRM::text(activity, "id");
    if (id.empty()) {
        return std::nullopt;
    }
    const auto start = time(CRM::text(activity, "startTime"), user);
    if (!start) {
        return std::nullopt;
    }
    // A duration counts only when Act! sends no end at all; an empty end means no length.
    const Instant candidate = activity.contains("endTime")
                                  ? time(CRM::text(activity, "endTime"), user).value_or(*start)
                                  : endFromDuration(activity, *start);
    const bool allDay = jsonField<bool>(activity, "isTimeless").value_or(false);

    CalendarEvent event;
    event.start = *start;
    event.end = std::max(candidate, *start);
    if (allDay) {
        // Midnight to the next midnight is one day: the last day is the one the end's previous
        // second falls on.
        const DayKey first = DayKey::from(event.start, user);
        const DayKey last = std::max(first, DayKey::from(event.end - 1s, user));
        event.start = first.noonUTC();
        event.end = last.noonUTC();
    }
    event.subject = CRM::text(activity, "subject");
    event.note = CRM::plain(CRM::text(activity, "details"));
    event.location = CRM::text(activity, "location");
    event.allDay = allDay;
    event.alarmMins = alarmMinutes(activity, allDay);
    event.eventTZ = allDay ? std::string() : user.zoneId();
    event.isPrivate = jsonField<bool>(activity, "isPrivate").value_or(false);
    event.completed = jsonField<bool>(activity, "isCleared").value_or(false);
    event.activityType = CRM::text(activity, "activityTypeName");
    event.contacts = contactNames(activity);
    event.externalId = id;
    event.calendarRemoteId = calendarId;
    if (std::string series = CRM::text(activity, "seriesID"); !series.empty()) {
        event.seriesId = std::move(series);
    }
    event.modifiedPC = now;
    event.createDate = now;
    event.modifiedHH = time(CRM::text(activity, "edited"), user);
    return event;
}

nlohmann::json record(const CalendarEvent& event, const Calendar& user) {
    Instant start = event.start;
    Instant end = event.end;
    if (event.allDay) {
        // Stored from noon UTC of the first day to noon UTC of the last: Act! wants local
        // midnight to the midnight after the last day.
        start = DayKey::utc(event.start).startIn(user);
        end = DayKey::utc(event.end).adding(1).startIn(user);
    }
    Json activity{
        {"subject", event.subject},
        {"startTime", localText(start, user)},
        {"endTime", localText(end, user)},
        {"isTimeless", event.allDay},
        {"location", event.location},
        {"details", event.note},
        {"isPrivate", event.isPrivate},
        {"isCleared", event.completed},
        {"isAlarmed", event.alarmMins >= 0},
        {"activityTypeName", event.activityType.empty() ? std::string("Meeting") : event.activityType},
    };
    if (!event.allDay && event.alarmMins >= 0) {
        activity["leadMinutes"] = event.alarmMins;
    }
    return activity;
}

std::string createMarker(const CalendarEvent& event) {
    return "harbinet:" + createKey::of(event);
}

nlohmann::json changedOnto(const nlohmann::json& current, const nlohmann::json& record,
                           const EventFields& fields) {
    using eventFields::has;
    const bool timing = has(fields, EventField::timing);
    // An all-day flag turned changes whether the alarm has lead minutes.
    const bool alarm = has(fields, EventField::alarm) || timing;
    const std::pair<const char*, bool> members[] = {
        {"subject", has(fields, EventField::subject)},
        {"details", has(fields, EventField::note)},
        {"location", has(fields, EventField::location)},
        {"startTime", timing},
        {"endTime", timing},
        {"isTimeless", timing},
        {"isAlarmed", alarm},
        {"leadMinutes", alarm},
        {"isPrivate", has(fields, EventField::privacy)},
        {"isCleared", has(fields, EventField::completed)},
        {"activityTypeName", has(fields, EventField::activityType)},
    };
    Json out = current;
    for (const auto& [key, wanted] : members) {
        if (wanted && record.contains(key)) {
            out[key] = record.at(key);
        }
    }
    return out;
}

} // namespace harbinet::actMapping
