// The event editor's working state and every rule of its form, without any widget.
#include "Features/Editor/EditorState.h"

#include "App/Model/EventChanges.h"
#include "App/UI/TimeText.h"
#include "Records/EventTextLimits.h"
#include "Records/LocalSource.h"
#include "Records/SourceKind.h"
#include "Recurrence/RRule.h"
#include "Util/ColorHex.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <date/tz.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace harbinet {

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

constexpr std::array<AlarmChoice, 10> timedAlarms{{
    {-1, "None"},
    {0, "At time of event"},
    {5, "5 minutes before"},
    {10, "10 minutes before"},
    {15, "15 minutes before"},
    {30, "30 minutes before"},
    {60, "1 hour before"},
    {120, "2 hours before"},
    {1440, "1 day before"},
    {-2, "Custom\u2026"},
}};

constexpr std::array<AlarmChoice, 6> allDayAlarms{{
    {-1, "None"},
    {420, "7:00 on the day"},
    {480, "8:00 on the day"},
    {540, "9:00 on the day"},
    {720, "Noon on the day"},
    {-2, "Custom\u2026"},
}};

constexpr std::array<std::string_view, 36> emojiList{
    "\U0001F4C5", "\U0001F4DE",   "\U0001F465", "\U0001F37D\uFE0F", "\u2615\uFE0F", "\u2708\uFE0F",
    "\U0001F697", "\U0001F3E0",   "\U0001F382", "\U0001F389",       "\U0001F4BC",   "\U0001F4DD",
    "\u23F0",     "\U0001FA7A",   "\U0001F9B7", "\U0001F3CB\uFE0F", "\u26BD\uFE0F", "\U0001F3B5",
    "\U0001F3AC", "\U0001F6D2",   "\U0001F4B0", "\U0001F4E6",       "\U0001F334",   "\u26F3\uFE0F",
    "\U0001F43E", "\U0001F487",   "\U0001F3EB", "\U0001F4BB",       "\u2764\uFE0F", "\u2B50\uFE0F",
    "\u2705",     "\u26A0\uFE0F", "\U0001F514", "\U0001F384",       "\U0001F383",   "\U0001F337",
};

constexpr std::array<std::string_view, 5> busyStatusTexts{"Free", "Tentative", "Busy", "Out of office",
                                                          "Working elsewhere"};

constexpr std::array<int, 9> fixedDurations{15, 30, 45, 60, 90, 120, 180, 240, 480};

template <std::size_t N> bool offers(const std::array<AlarmChoice, N>& list, int minutes) {
    return std::any_of(list.begin(), list.end(),
                       [minutes](const AlarmChoice& c) { return c.minutes == minutes; });
}

std::string trimSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return out;
}

// The UTF-8 sequence at `pos` when it is a Unicode space separator (category Zs) or a tab;
// its length in bytes, else 0.
std::size_t spaceSeparatorAt(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (pos >= text.size()) {
        return 0;
    }
    const unsigned char c = byte(pos);
    if (c == ' ' || c == '\t') {
        return 1;
    }
    if (c == 0xC2 && pos + 1 < text.size() && byte(pos + 1) == 0xA0) {
        return 2; // U+00A0
    }
    if (pos + 2 >= text.size()) {
        return 0;
    }
    const unsigned cp = ((c & 0x0Fu) << 12) | ((byte(pos + 1) & 0x3Fu) << 6) | (byte(pos + 2) & 0x3Fu);
    if ((c & 0xF0u) != 0xE0u) {
        return 0;
    }
    const bool zs =
        cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return zs ? 3 : 0;
}

// The start of the UTF-8 character that ends just before `end`.
std::size_t previousCharacter(std::string_view text, std::size_t end) {
    std::size_t pos = end - 1;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0u) == 0x80u) {
        --pos;
    }
    return pos;
}

} // namespace

// ==== Construction and load ====================================================================

EditorState::EditorState(const CalendarEvent& event, std::optional<Instant> start, Instant now,
                         Calendar currentCalendar)
    : draft(event), instanceStart(start), untilDate(now), current(std::move(currentCalendar)) {
    if (event.autoid) {
        original = event;
    }
    if (instanceStart && event.isRecurring() && !event.parentId) {
        const auto length = std::max(event.end - event.start, Instant::duration::zero());
        draft.start = event.allDay ? DayKey::utc(*instanceStart).noonUTC() : *instanceStart;
        draft.end = draft.start + length;
    }
    load();
    opened_ = eventToSave(EditScope::allEvents);
}

void EditorState::load() {
    const std::string& text = draft.rrule;
    const std::optional<RRule> rule = text.empty() ? std::nullopt : rrule::parse(text);
    repeatKind = repeatKind::classify(rule);
    if (!rule && !text.empty()) {
        repeatKind = RepeatKind::custom;
    }
    interval = rule ? static_cast<int>(std::min<std::int64_t>(rule->interval, 1'000'000)) : 1;
    weekdays.clear();
    if (rule) {
        for (const RRule::WeekdayNum& day : rule->byDay) {
            weekdays.insert(day.weekday);
        }
    }
    if (weekdays.empty()) {
        weekdays.insert(current.weekday(draft.start));
    }
    customRule = text;
    if (rule) {
        if (rule->count) {
            endMode = EndMode::afterCount;
            count = static_cast<int>(std::min<std::int64_t>(*rule->count, 1'000'000));
        } else if (rule->until) {
            if (const auto until = rrule::untilInstant(*rule->until, current)) {
                endMode = EndMode::onDate;
                untilDate = *until;
            }
        }
    }
    const bool listed =
        draft.allDay ? offers(allDayAlarms, draft.alarmMins) : offers(timedAlarms, draft.alarmMins);
    customAlarm = customAlarmDefault(draft.allDay);
    // A stored -2 is no alarm written elsewhere, not the custom marker.
    if (listed && draft.alarmMins != -2) {
        alarmChoice = draft.alarmMins;
    } else if (draft.alarmMins < 0) {
        alarmChoice = -1;
    } else {
        alarmChoice = -2;
        customAlarm = draft.alarmMins;
    }
}

// ==== Scope, save, delete, duplicate ===========================================================

bool EditorState::isRecurringInstance() const {
    if (!original) {
        return false;
    }
    return (original->isRecurring() && instanceStart) || eventChanges::isRemoteSeriesOccurrence(*original);
}

CalendarEvent EditorState::eventToSave(EditScope scope) const {
    CalendarEvent e = draft;
    e.alarmMins = alarmChoice == -2 ? customAlarm : alarmChoice;
    if (scope == EditScope::thisEvent && original && original->isRecurring()) {
        e.rrule.clear();
    } else {
        e.rrule = buildRule();
    }
    if (trimSpacesAndTabs(e.subject).empty()) {
        e.subject = e.activityType.empty() ? "New Event" : e.activityType;
    }
    // A pasted megabyte would be copied into every occurrence's index row and every sync.
    textLimits::cutEventTexts(e);
    return e;
}

CalendarEvent EditorState::duplicate() const {
    CalendarEvent c = draft;
    c.autoid.reset();
    c.externalId.reset();
    c.etag.reset();
    c.parentId.reset();
    c.originalInstanceDate.reset();
    c.seriesId.reset();
    c.rrule = buildRule();
    textLimits::cutEventTexts(c);
    return c;
}

std::string EditorState::deleteConfirmationTitle() const {
    return "Delete \u201C" + draft.subject + "\u201D?";
}

// ==== Repeat ===================================================================================

std::string EditorState::buildRule() const {
    if (repeatKind == RepeatKind::none) {
        return {};
    }
    if (repeatKind == RepeatKind::custom) {
        const auto parsed = rrule::parse(customRule);
        return parsed ? rrule::text(*parsed) : std::string();
    }
    const Calendar calendar = draft.allDay ? Calendar::utc() : Calendar::namedOr(draft.eventTZ, current);
    std::optional<RRule> rule = repeatKind::rule(repeatKind, draft.start, calendar, interval, weekdays);
    if (!rule) {
        return {};
    }
    rule->count.reset();
    rule->until.reset();
    switch (endMode) {
    case EndMode::never:
        break;
    case EndMode::onDate: {
        const LocalDateTime day = current.split(untilDate);
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", day.year, day.month, day.day);
        if (draft.allDay) {
            rule->until = text;
        } else {
            LocalDateTime end = day;
            end.hour = 23;
            end.minute = 59;
            end.second = 59;
            end.millisecond = 0;
            const LocalDateTime utc = Calendar::utc().split(current.compose(end));
            char stamp[24];
            std::snprintf(stamp, sizeof stamp, "%04d%02d%02dT%02d%02d%02dZ", utc.year, utc.month, utc.day,
                          utc.hour, utc.minute, utc.second);
            rule->until = stamp;
        }
        break;
    }
    case EndMode::afterCount:
        rule->count = count;
        break;
    }
    return rrule::text(*rule);
}

std::string EditorState::unit() const {
    const bool one = interval == 1;
    switch (repeatKind) {
    case RepeatKind::daily:
        return one ? "day" : "days";
    case RepeatKind::weekly:
        return one ? "week" : "weeks";
    case RepeatKind::monthlyByDate:
    case RepeatKind::monthlyByDay:
        return one ? "month" : "months";
    default:
        return one ? "year" : "years";
    }
}

std::string EditorState::intervalLabel() const {
    return "Every " + std::to_string(interval) + " " + unit();
}

std::string EditorState::repeatDay() const {
    static constexpr std::array<std::string_view, 5> ordinals{"first", "second", "third", "fourth", "fifth"};
    static constexpr std::array<std::string_view, 7> weekdayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                                  "Thursday", "Friday", "Saturday"};
    static constexpr std::array<std::string_view, 12> monthNames{
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    const Calendar calendar = draft.allDay ? Calendar::utc() : Calendar::namedOr(draft.eventTZ, current);
    const std::optional<RRule> rule = repeatKind::rule(repeatKind, draft.start, calendar, interval, weekdays);
    if (!rule) {
        return {};
    }
    const auto month = [&](int m) { return std::string(monthNames.at(static_cast<std::size_t>(m - 1))); };
    const auto weekday = [&](const RRule::WeekdayNum& day) {
        const std::string_view ordinal =
            day.ordinal < 0 ? std::string_view("last") : ordinals.at(static_cast<std::size_t>(day.ordinal - 1));
        return "the " + std::string(ordinal) + " " + std::string(weekdayNames.at(static_cast<std::size_t>(day.weekday - 1)));
    };
    switch (repeatKind) {
    case RepeatKind::monthlyByDate:
        return "on day " + std::to_string(rule->byMonthDay.front());
    case RepeatKind::monthlyByDay:
        return "on " + weekday(rule->byDay.front());
    case RepeatKind::yearlyByDate:
        return "on " + month(rule->byMonth.front()) + " " + std::to_string(rule->byMonthDay.front());
    case RepeatKind::yearlyByDay:
        return "on " + weekday(rule->byDay.front()) + " of " + month(rule->byMonth.front());
    default:
        return {};
    }
}

bool EditorState::showsIntervalRow() const {
    switch (repeatKind) {
    case RepeatKind::daily:
    case RepeatKind::weekly:
    case RepeatKind::monthlyByDate:
    case RepeatKind::monthlyByDay:
    case RepeatKind::yearlyByDate:
    case RepeatKind::yearlyByDay:
        return true;
    default:
        return false;
    }
}

bool EditorState::customRuleInvalid() const {
    return !customRule.empty() && !rrule::parse(customRule);
}

void EditorState::toggleWeekday(int weekday) {
    if (weekdays.count(weekday)) {
        if (weekdays.size() >= 2) {
            weekdays.erase(weekday);
        }
    } else {
        weekdays.insert(weekday);
    }
}

std::array<int, 7> EditorState::weekdayOrder(int firstWeekdaySetting, int localeFirstWeekday) {
    int f = firstWeekdaySetting == 0 ? localeFirstWeekday : firstWeekdaySetting;
    if (f < 1 || f > 7) {
        f = 1; // never stored by the settings; Sunday first keeps every toggle's own weekday
    }
    std::array<int, 7> order{};
    for (int i = 0; i < 7; ++i) {
        order[static_cast<std::size_t>(i)] = (f + i - 1) % 7 + 1;
    }
    return order;
}

// ==== Main form ================================================================================

std::vector<EventInstance> EditorState::conflicts(const InstancesByDay& byDay) const {
    std::vector<EventInstance> found;
    if (draft.allDay) {
        return found;
    }
    const auto day = byDay.find(DayKey::from(draft.start, current));
    if (day == byDay.end()) {
        return found;
    }
    for (const EventInstance& instance : day->second) {
        if (instance.isAllDay || instance.isHoliday) {
            continue;
        }
        if (draft.autoid && instance.eventId == *draft.autoid) {
            continue;
        }
        if (instance.start < draft.end && instance.end > draft.start) {
            found.push_back(instance);
        }
    }
    return found;
}

std::string EditorState::overlapText(const std::vector<EventInstance>& conflicts) {
    if (conflicts.empty()) {
        return {};
    }
    std::string text = "Overlaps \u201C" + conflicts.front().subject + "\u201D";
    if (conflicts.size() >= 2) {
        text += " and " + std::to_string(conflicts.size() - 1) + " more";
    }
    return text;
}

void EditorState::setActivity(const std::string& value, const EditorSettings& settings) {
    draft.activityType = value;
    if (original || draft.allDay || lowered(value).rfind("call", 0) != 0) {
        return;
    }
    draft.end = draft.start + minutes{std::max(settings.callDurationDefault, 5)};
    if (settings.callsDefaultAsFree) {
        draft.busyStatus = 0;
    }
}

std::vector<std::pair<std::string, std::string>>
EditorState::activityChoices(const std::vector<std::string>& types) {
    std::vector<std::pair<std::string, std::string>> choices{{"", "None"}};
    for (const std::string& type : types) {
        choices.emplace_back(type, type);
    }
    return choices;
}

bool EditorState::showsActivityRow(const std::vector<std::string>& types, const EditorSettings& settings) {
    return !types.empty() && settings.editScreenFormat != 1;
}

void EditorState::pickEmoji(std::string_view chosen) {
    draft.subject = std::string(chosen) + " " + draft.subject;
}

const std::array<AlarmChoice, 10>& EditorState::alarmChoices() {
    return timedAlarms;
}

const std::array<AlarmChoice, 6>& EditorState::allDayAlarmChoices() {
    return allDayAlarms;
}

std::vector<AlarmChoice> EditorState::currentAlarmChoices() const {
    if (draft.allDay) {
        return {allDayAlarms.begin(), allDayAlarms.end()};
    }
    return {timedAlarms.begin(), timedAlarms.end()};
}

std::string EditorState::alarmLabel(const AlarmChoice& choice, bool use24Hour) const {
    // Noon keeps its word; the other all-day choices are times of day.
    if (!draft.allDay || choice.minutes < 0 || choice.minutes == 720) {
        return std::string(choice.label);
    }
    return timeText::format(choice.minutes / 60 % 24, choice.minutes % 60, use24Hour, false) + " on the day";
}

std::string EditorState::customAlarmLabel(bool use24Hour) const {
    if (!draft.allDay) {
        return std::to_string(customAlarm) + " minutes before";
    }
    return "at " + timeText::format(customAlarm / 60 % 24, customAlarm % 60, use24Hour, false) + " on the day";
}

const std::array<std::string_view, 36>& EditorState::emoji() {
    return emojiList;
}

// ==== Times ====================================================================================

void EditorState::setAllDay(bool allDay, const EditorSettings& settings) {
    if (allDay) {
        const DayKey first = DayKey::from(draft.start, current);
        const DayKey last = DayKey::from(draft.end - seconds{1}, current);
        draft.start = first.noonUTC();
        draft.end = std::max(first, last).noonUTC();
        draft.allDay = true;
        if (!offers(allDayAlarms, alarmChoice)) {
            alarmChoice = -1;
        }
        if (alarmChoice != -2) {
            customAlarm = customAlarmDefault(true);
        }
    } else {
        const DayKey day = DayKey::utc(draft.start);
        draft.start = day.startIn(current) + eventChanges::newEventStartAfterMidnight;
        draft.end = draft.start + minutes{std::max(settings.defaultDuration, 5)};
        draft.allDay = false;
        if (!offers(timedAlarms, alarmChoice)) {
            alarmChoice = -1;
        }
        if (alarmChoice != -2) {
            customAlarm = customAlarmDefault(false);
        }
    }
}

void EditorState::setStart(Instant start) {
    const auto length = std::max(draft.end - draft.start, Instant::duration::zero());
    draft.start = start;
    draft.end = start + length;
}

void EditorState::setEnd(Instant end) {
    draft.end = std::max(end, draft.start);
}

void EditorState::setAllDayFirstDay(DayKey picked) {
    const DayKey first = allDayFirstDay();
    const int span = DayKey::daysBetween(first, allDayLastDay());
    draft.start = picked.noonUTC();
    draft.end = picked.adding(span).noonUTC();
}

void EditorState::setAllDayLastDay(DayKey picked) {
    draft.end = std::max(picked, allDayFirstDay()).noonUTC();
}

int EditorState::durationMinutes() const {
    const auto length = std::max(draft.end - draft.start, Instant::duration::zero());
    return static_cast<int>(std::chrono::duration_cast<minutes>(length).count());
}

void EditorState::setDuration(int m) {
    draft.end = draft.start + minutes{m};
}

std::vector<int> EditorState::durationList(const EditorSettings& settings) {
    std::vector<int> list(fixedDurations.begin(), fixedDurations.end());
    for (int custom : {settings.customEventDuration, settings.customEventDuration2}) {
        if (custom > 0) {
            list.push_back(custom);
        }
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

std::vector<int> EditorState::durationChoices(const EditorSettings& settings) const {
    std::vector<int> list = durationList(settings);
    const int length = durationMinutes();
    if (std::find(list.begin(), list.end(), length) == list.end()) {
        list.push_back(length);
    }
    return list;
}

std::string EditorState::durationText(int m) {
    if (m <= 59) {
        return std::to_string(m) + " minutes";
    }
    if (m == 60) {
        return "1 hour";
    }
    if (m % 60 == 0) {
        return std::to_string(m / 60) + " hours";
    }
    // to_chars: the same rounding as "%.1f", but never a locale's decimal comma.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, m / 60.0, std::chars_format::fixed, 1);
    return std::string(text, result.ptr) + " hours";
}

std::string EditorState::zoneValue() const {
    return draft.eventTZ.empty() ? current.zoneId() : draft.eventTZ;
}

Calendar EditorState::pickerCalendar(const EditorSettings& settings) const {
    if (settings.editScreenFormat == 1) {
        return current;
    }
    return Calendar::namedOr(zoneValue(), current);
}

void EditorState::setZone(const std::string& zoneId, const EditorSettings& settings) {
    const Calendar before = pickerCalendar(settings);
    draft.eventTZ = zoneId;
    if (draft.allDay) {
        return;
    }
    const Calendar after = pickerCalendar(settings);
    const auto length = std::max(draft.end - draft.start, Instant::duration::zero());
    draft.start = after.compose(before.split(draft.start));
    // The length, not the end's wall clock, so a clock change between the two stays inside.
    draft.end = draft.start + length;
}

const std::vector<std::string>& EditorState::zones(const std::string& currentZoneId) {
    static const std::vector<std::string> list = [&] {
        const char* dir = std::getenv("TZDIR");
        const std::filesystem::path folder =
            dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : std::filesystem::path("/usr/share/zoneinfo");
        std::ifstream zoneTab(folder / "zone.tab");
        std::vector<std::string> ids;
        if (zoneTab) {
            ids = zoneTabIds(zoneTab);
        }
        if (ids.empty()) {
            constexpr std::array<std::string_view, 10> regions{
                "Africa/", "America/", "Antarctica/", "Arctic/",  "Asia/",
                "Atlantic/", "Australia/", "Europe/", "Indian/", "Pacific/"};
            try {
                for (const date::time_zone& zone : date::get_tzdb().zones) {
                    const std::string_view name = zone.name();
                    if (std::any_of(regions.begin(), regions.end(),
                                    [&](std::string_view region) { return name.starts_with(region); })) {
                        ids.emplace_back(name);
                    }
                }
            } catch (const std::exception&) {
                // No zone database: UTC and the current zone alone.
            }
        }
        ids.emplace_back("UTC");
        return zoneList(std::move(ids), currentZoneId);
    }();
    return list;
}

std::vector<std::string> EditorState::zoneTabIds(std::istream& zoneTab) {
    std::vector<std::string> ids;
    std::string line;
    while (std::getline(zoneTab, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string country;
        std::string coordinates;
        std::string id;
        if (std::getline(fields, country, '\t') && std::getline(fields, coordinates, '\t') &&
            std::getline(fields, id, '\t') && !id.empty()) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<std::string> EditorState::zoneList(std::vector<std::string> ids,
                                               const std::string& currentZoneId) {
    std::sort(ids.begin(), ids.end()); // UTF-8 byte order is code-point order
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (!currentZoneId.empty() && !std::binary_search(ids.begin(), ids.end(), currentZoneId)) {
        ids.insert(ids.begin(), currentZoneId);
    }
    return ids;
}

// ==== Details ==================================================================================

std::optional<SourceKind> EditorState::sourceKind(const std::vector<Source>& sources) const {
    for (const Source& source : sources) {
        if (source.id == draft.sourceId) {
            return source.kind;
        }
    }
    return std::nullopt;
}

std::vector<CalendarChoice> EditorState::calendarChoices(const std::vector<Source>& sources,
                                                         const CalendarsOf& calendarsOf) const {
    std::vector<CalendarChoice> choices{{"local|", "On This Computer"}};
    for (const Source& source : sources) {
        if (source.id == localSourceId || !source.enabled) {
            continue;
        }
        std::vector<SourceCalendar> usable;
        for (const SourceCalendar& calendar :
             calendarsOf ? calendarsOf(source.id) : std::vector<SourceCalendar>{}) {
            if (calendar.included && !calendar.readOnly) {
                usable.push_back(calendar);
            }
        }
        if (usable.empty()) {
            // Kestrune relays everything into its one calendar, which the engine never stores.
            choices.push_back({source.id + "|" + (source.kind == SourceKind::kestrune ? "kestrune" : ""),
                               source.displayName});
            continue;
        }
        for (const SourceCalendar& calendar : usable) {
            choices.push_back({source.id + "|" + calendar.remoteId,
                               std::string(sourceKind::displayName(source.kind)) + ": " + calendar.name});
        }
    }
    const std::string value = calendarValue();
    if (std::none_of(choices.begin(), choices.end(),
                     [&](const CalendarChoice& c) { return c.value == value; })) {
        std::string label = "Calendar";
        for (const Source& source : sources) {
            if (source.id == draft.sourceId) {
                label = source.displayName;
                break;
            }
        }
        choices.push_back({value, label});
    }
    return choices;
}

std::string EditorState::calendarValue() const {
    return draft.sourceId + "|" + draft.calendarRemoteId.value_or("");
}

void EditorState::setCalendar(std::string_view value) {
    const auto bar = value.find('|');
    draft.sourceId = std::string(value.substr(0, bar));
    const std::string_view rest = bar == std::string_view::npos ? std::string_view() : value.substr(bar + 1);
    if (rest.empty()) {
        draft.calendarRemoteId.reset();
    } else {
        draft.calendarRemoteId = std::string(rest);
    }
}

const std::array<std::string_view, 5>& EditorState::busyTexts() {
    return busyStatusTexts;
}

std::string EditorState::mapsUrl() const {
    return "https://www.openstreetmap.org/search?query=" + urlEncoding::formValue(draft.location);
}

// ==== Categories ===============================================================================

void EditorState::toggleCategory(const std::string& name) {
    auto& list = draft.categories;
    const auto found = std::find(list.begin(), list.end(), name);
    if (found != list.end()) {
        list.erase(found);
    } else {
        list.push_back(name);
    }
}

void EditorState::selectAddedCategory(const std::string& name) {
    auto& list = draft.categories;
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        list.push_back(name);
    }
}

std::string EditorState::trimSpaceSeparators(std::string_view text) {
    std::size_t begin = 0;
    while (const std::size_t n = spaceSeparatorAt(text, begin)) {
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previousCharacter(text, end);
        if (spaceSeparatorAt(text, start) != end - start) {
            break;
        }
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

Argb EditorState::dotColor(const std::vector<Category>& categories, const std::string& name) {
    for (const Category& category : categories) {
        if (category.name == name) {
            return colorHex::argb(category.color).value_or(0xFF4A90D9u);
        }
    }
    return 0xFF888888u;
}

} // namespace harbinet
