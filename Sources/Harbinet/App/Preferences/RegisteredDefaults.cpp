#include "App/Preferences/RegisteredDefaults.h"

#include "App/Preferences/PreferenceKeys.h"

#include <array>

namespace harbinet::registeredDefaults {

namespace {

using namespace std::string_view_literals;

const std::array<RegisteredDefault, 50> kDefaults{{
    {prefKey::theme, "darkTransparent"sv},
    {prefKey::keepOnTop, 0},
    {prefKey::showOnAllSpaces, true},
    {prefKey::inactiveOpacity, -1.0},
    {prefKey::showSideMonths, false},
    {prefKey::locked, false},
    {prefKey::calendarShowing, true},
    {prefKey::defaultDuration, 60},
    {prefKey::use24Hour, false},
    {prefKey::firstWeekday, 0},
    {prefKey::startOfDay, 8},
    {prefKey::weekNumbers, false},
    {prefKey::showStartTime, true},
    {prefKey::showEmoji, true},
    {prefKey::strikeCompleted, true},
    {prefKey::doubleClickToAdd, true},
    {prefKey::maxEventsPerCell, 0},
    {prefKey::showHolidays, true},
    {prefKey::showPrivate, false},
    {prefKey::hoverDetails, true},
    {prefKey::alarmSound, true},
    {prefKey::snoozeMinutes, 5},
    {prefKey::alarmWindowOnTop, true},
    {prefKey::fontScale, 1.0},
    {prefKey::dataSource, "all"sv},
    {prefKey::activityTypes, "Call\nMeeting\nTo-do\nPersonal\nVacation"sv},
    {prefKey::showWeeklyRecurring, true},
    {prefKey::timeZoneShift, ""sv},
    {prefKey::showCompleted, true},
    {prefKey::customEventDuration, 0},
    {prefKey::customEventDuration2, 0},
    {prefKey::dayViewInterval, 60},
    {prefKey::showStartTimeInDayView, true},
    {prefKey::showDurationInDayView, false},
    {prefKey::alldayRows, 3},
    {prefKey::stackAlldayVertically, true},
    {prefKey::showMoreByDefault, false},
    {prefKey::minimumEventDisplaySize, 15},
    {prefKey::monthViewCategoryColorMode, 1},
    {prefKey::openViewOnSelection, false},
    {prefKey::callsDefaultAsFree, false},
    {prefKey::callDurationDefault, 15},
    {prefKey::rollverCallsToToday, false},
    {prefKey::useCalendarIconsForCallMeetTask, false},
    {prefKey::reportStartTime, 8},
    {prefKey::reportDuration, 10},
    {prefKey::calendarFormatDayView, 0},
    {prefKey::editScreenFormat, 0},
    {prefKey::maxEventsPerSlotDayView, 0},
    {prefKey::requireShiftForDragDrop, false},
}};

} // namespace

std::span<const RegisteredDefault> all() {
    return kDefaults;
}

const DefaultValue* find(std::string_view key) {
    for (const auto& d : kDefaults) {
        if (d.key == key) {
            return &d.value;
        }
    }
    return nullptr;
}

} // namespace harbinet::registeredDefaults
