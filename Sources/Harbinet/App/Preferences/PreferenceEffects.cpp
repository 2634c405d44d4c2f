// The table of what each preference change sets off; see PreferenceEffects.h.
#include "App/Preferences/PreferenceEffects.h"

#include "App/Preferences/PreferenceKeys.h"

#include <array>

namespace harbinet::preferenceEffects {
namespace {

struct Row {
    QString key;
    PreferenceEffects effects;
};

const std::array<Row, 22>& table() {
    constexpr PreferenceEffects reload{.reloadVisible = true};
    // The subject emoji, the calendar icons and the holidays are part of the instance index.
    constexpr PreferenceEffects rebuild{.rebuild = true};
    constexpr PreferenceEffects panel{.applyPanel = true};
    constexpr PreferenceEffects hotKey{.registerHotKey = true};
    static const std::array<Row, 22> rows{{
        {pref::firstWeekday.key(), reload},
        {pref::maxEventsPerCell.key(), reload},
        {pref::rollverCallsToToday.key(), reload},
        {pref::categoryFilter.key(), reload},
        // The index holds the holidays either way; the shown days leave them out or not.
        {pref::showHolidays.key(), reload},
        {pref::showPrivate.key(), reload},
        {pref::showCompleted.key(), reload},
        {pref::showWeeklyRecurring.key(), reload},
        {pref::dataSource.key(), reload},
        {pref::showEmoji.key(), rebuild},
        {pref::customEmoji.key(), rebuild},
        {pref::useCalendarIconsForCallMeetTask.key(), rebuild},
        {pref::holidayCountries.key(), rebuild},
        // The index is cut in the display zone, so a shift rebuilds it at once.
        {pref::timeZoneShift.key(), {.rebuildNow = true, .shiftZone = true}},
        {pref::keepOnTop.key(), panel},
        {pref::showOnAllSpaces.key(), panel},
        {pref::inactiveOpacity.key(), panel},
        {pref::theme.key(), panel},
        {pref::alarmSound.key(), {.rescheduleAlarms = true}},
        {pref::hotkeyEnabled.key(), hotKey},
        {pref::hotkeyCode.key(), hotKey},
        {pref::hotkeyModifiers.key(), hotKey},
    }};
    return rows;
}

void call(const std::function<void()>& hook) {
    if (hook) {
        hook();
    }
}

} // namespace

PreferenceEffects of(const QString& key) {
    for (const Row& row : table()) {
        if (row.key == key) {
            return row.effects;
        }
    }
    return {};
}

void run(const QString& key, const PreferenceHooks& hooks) {
    const PreferenceEffects effects = of(key);
    if (effects.shiftZone) {
        call(hooks.shiftZone);
    }
    if ((effects.rebuild || effects.rebuildNow) && hooks.scheduleRebuild) {
        hooks.scheduleRebuild(effects.rebuildNow);
    }
    if (effects.reloadVisible) {
        call(hooks.reloadVisible);
    }
    if (effects.applyPanel) {
        call(hooks.applyPanelSettings);
    }
    if (effects.rescheduleAlarms) {
        call(hooks.rescheduleAlarms);
    }
    if (effects.registerHotKey) {
        call(hooks.registerHotKey);
    }
}

} // namespace harbinet::preferenceEffects
