// The user's preferences, one typed declaration each: the stored name, the value type and,
// for the fifty that have one, the registered default. The getters and setters of
// Preferences, the registered defaults and every reader and writer use these declarations,
// so a key is spelled and typed in one place:
//
//     prefs.get(pref::snoozeMinutes)        // int
//     prefs.set(pref::snoozeMinutes, 10)
//     prefs.find(pref::defaultTimeZone)     // std::optional<QString>: none when absent
//
// The names are the stored form and must not be corrected: "RollverCallsToToday" in
// particular is what existing preference files hold.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <tuple>
#include <type_traits>

namespace harbinet {

// What a registered default is written as: the value itself for Booleans and numbers, UTF-8
// text for texts. Lists, byte arrays and dictionaries never have one.
struct NoRegisteredDefault {};
template <class T> struct PrefDefaultOf {
    using type = std::conditional_t<std::is_arithmetic_v<T>, T, NoRegisteredDefault>;
};
template <> struct PrefDefaultOf<QString> { using type = const char*; };

// One preference: its stored name, its type `T` (what `Preferences::get` returns and `set`
// takes) and its registered default, if it has one. Without a registered default an absent
// value reads as `T{}` (false, 0, 0.0, "", empty).
template <class T> struct PrefKey {
    using Value = T;
    using Default = typename PrefDefaultOf<T>::type;

    const char* name;
    std::optional<Default> registeredDefault{};

    constexpr bool registered() const { return registeredDefault.has_value(); }
    // The name as Qt's settings and the `changed` signal spell it.
    QString key() const { return QString::fromLatin1(name); }
};

// Whether the key named in a `Preferences::changed` signal is `key`.
template <class T> bool operator==(const QString& changed, const PrefKey<T>& key) {
    return changed == QLatin1String(key.name);
}

namespace pref {

// Keys with a registered default: the value an absent key reads as once the defaults are
// registered (see registeredDefaults::all()).
inline constexpr PrefKey<QString> theme{"Theme", "darkTransparent"};
inline constexpr PrefKey<int> keepOnTop{"KeepOnTop", 0};
inline constexpr PrefKey<bool> showOnAllSpaces{"ShowOnAllSpaces", true};
inline constexpr PrefKey<double> inactiveOpacity{"InactiveOpacity", -1.0};
inline constexpr PrefKey<bool> showSideMonths{"ShowSideMonths", false};
inline constexpr PrefKey<bool> locked{"Locked", false};
inline constexpr PrefKey<bool> calendarShowing{"CalendarShowing", true};
inline constexpr PrefKey<int> defaultDuration{"DefaultDuration", 60};
inline constexpr PrefKey<bool> use24Hour{"Use24Hour", false};
inline constexpr PrefKey<int> firstWeekday{"FirstWeekday", 0};
inline constexpr PrefKey<int> startOfDay{"StartOfDay", 8};
inline constexpr PrefKey<bool> weekNumbers{"WeekNumbers", false};
inline constexpr PrefKey<bool> showStartTime{"ShowStartTime", true};
inline constexpr PrefKey<bool> showEmoji{"ShowEmoji", true};
inline constexpr PrefKey<bool> strikeCompleted{"StrikeCompleted", true};
inline constexpr PrefKey<bool> doubleClickToAdd{"DoubleClickToAdd", true};
inline constexpr PrefKey<int> maxEventsPerCell{"MaxEventsPerCell", 0};
inline constexpr PrefKey<bool> showHolidays{"ShowHolidays", true};
inline constexpr PrefKey<bool> showPrivate{"ShowPrivate", false};
inline constexpr PrefKey<bool> hoverDetails{"HoverDetails", true};
inline constexpr PrefKey<bool> alarmSound{"AlarmSound", true};
inline constexpr PrefKey<int> snoozeMinutes{"SnoozeMinutes", 5};
inline constexpr PrefKey<bool> alarmWindowOnTop{"AlarmWindowOnTop", true};
inline constexpr PrefKey<double> fontScale{"FontScale", 1.0};
inline constexpr PrefKey<QString> dataSource{"DataSource", "all"};
inline constexpr PrefKey<QString> activityTypes{"ActivityTypes", "Call\nMeeting\nTo-do\nPersonal\nVacation"};
inline constexpr PrefKey<bool> showWeeklyRecurring{"ShowWeeklyRecurring", true};
inline constexpr PrefKey<QString> timeZoneShift{"TimeZoneShift", ""};
inline constexpr PrefKey<bool> showCompleted{"ShowCompleted", true};
inline constexpr PrefKey<int> customEventDuration{"CustomEventDuration", 0};
inline constexpr PrefKey<int> customEventDuration2{"CustomEventDuration2", 0};
inline constexpr PrefKey<int> dayViewInterval{"DayViewInterval", 60};
inline constexpr PrefKey<bool> showStartTimeInDayView{"ShowStartTimeInDayView", true};
inline constexpr PrefKey<bool> showDurationInDayView{"ShowDurationInDayView", false};
inline constexpr PrefKey<int> alldayRows{"AlldayRows", 3};
inline constexpr PrefKey<bool> stackAlldayVertically{"StackAlldayVertically", true};
inline constexpr PrefKey<bool> showMoreByDefault{"ShowMoreByDefault", false};
inline constexpr PrefKey<int> minimumEventDisplaySize{"MinimumEventDisplaySize", 15};
inline constexpr PrefKey<int> monthViewCategoryColorMode{"MonthViewCategoryColorMode", 1};
inline constexpr PrefKey<bool> openViewOnSelection{"OpenViewOnSelection", false};
inline constexpr PrefKey<bool> callsDefaultAsFree{"CallsDefaultAsFree", false};
inline constexpr PrefKey<int> callDurationDefault{"CallDurationDefault", 15};
inline constexpr PrefKey<bool> rollverCallsToToday{"RollverCallsToToday", false};
inline constexpr PrefKey<bool> useCalendarIconsForCallMeetTask{"UseCalendarIconsForCallMeetTask", false};
inline constexpr PrefKey<int> reportStartTime{"ReportStartTime", 8};
inline constexpr PrefKey<int> reportDuration{"ReportDuration", 10};
inline constexpr PrefKey<int> calendarFormatDayView{"CalendarFormatDayView", 0};
inline constexpr PrefKey<int> editScreenFormat{"EditScreenFormat", 0};
inline constexpr PrefKey<int> maxEventsPerSlotDayView{"MaxEventsPerSlotDayView", 0};
inline constexpr PrefKey<bool> requireShiftForDragDrop{"RequireShiftForDragDrop", false};

// Keys without a registered default; each reader gives an absent value its own meaning
// (`Preferences::find` tells it apart).
inline constexpr PrefKey<bool> hotkeyEnabled{"HotkeyEnabled"};
inline constexpr PrefKey<int> hotkeyCode{"HotkeyCode"};
inline constexpr PrefKey<int> hotkeyModifiers{"HotkeyModifiers"};
inline constexpr PrefKey<bool> welcomeShown{"WelcomeShown"};
inline constexpr PrefKey<QStringList> holidayCountries{"HolidayCountries"};
inline constexpr PrefKey<QVariantMap> panelFrames{"PanelFrames"};
inline constexpr PrefKey<QStringList> categoryFilter{"CategoryFilter"};
inline constexpr PrefKey<QString> defaultSourceForNew{"DefaultSourceForNew"};
inline constexpr PrefKey<QString> defaultTimeZone{"DefaultTimeZone"};
inline constexpr PrefKey<QString> defaultCategory{"DefaultCategory"};
inline constexpr PrefKey<QString> defaultActivity{"DefaultActivity"};
inline constexpr PrefKey<QString> customEmoji{"CustomEmoji"};
inline constexpr PrefKey<double> debugLoggingUntil{"DebugLoggingUntil"};
inline constexpr PrefKey<QByteArray> updateCheckState{"UpdateCheckState"};

// Every key above, for what goes over all of them (the registered defaults).
// clang-format off
inline constexpr std::tuple allKeys{
    &theme, &keepOnTop, &showOnAllSpaces, &inactiveOpacity, &showSideMonths, &locked, &calendarShowing,
    &defaultDuration, &use24Hour, &firstWeekday, &startOfDay, &weekNumbers, &showStartTime, &showEmoji,
    &strikeCompleted, &doubleClickToAdd, &maxEventsPerCell, &showHolidays, &showPrivate, &hoverDetails,
    &alarmSound, &snoozeMinutes, &alarmWindowOnTop, &fontScale, &dataSource, &activityTypes,
    &showWeeklyRecurring, &timeZoneShift, &showCompleted, &customEventDuration, &customEventDuration2,
    &dayViewInterval, &showStartTimeInDayView, &showDurationInDayView, &alldayRows, &stackAlldayVertically,
    &showMoreByDefault, &minimumEventDisplaySize, &monthViewCategoryColorMode, &openViewOnSelection,
    &callsDefaultAsFree, &callDurationDefault, &rollverCallsToToday, &useCalendarIconsForCallMeetTask,
    &reportStartTime, &reportDuration, &calendarFormatDayView, &editScreenFormat, &maxEventsPerSlotDayView,
    &requireShiftForDragDrop, &hotkeyEnabled, &hotkeyCode, &hotkeyModifiers, &welcomeShown, &holidayCountries,
    &panelFrames, &categoryFilter, &defaultSourceForNew, &defaultTimeZone, &defaultCategory, &defaultActivity,
    &customEmoji, &debugLoggingUntil, &updateCheckState
};
// clang-format on

} // namespace pref
} // namespace harbinet
