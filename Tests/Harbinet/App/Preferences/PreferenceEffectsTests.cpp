// What each preference change sets off: one table (PreferenceEffects) that the settings tabs,
// the toolbar and its menus, the holiday toggles and the tray all run.
#include "App/Preferences/PreferenceEffects.h"
#include "App/Preferences/PreferenceKeys.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbinet {
namespace {

struct EffectCase {
    QString key;
    PreferenceEffects effects;
};

TEST(PreferenceEffects, EachKeySetsOffItsEffect) {
    const EffectCase cases[] = {
        // Read at each reload of the shown days.
        {.key = pref::firstWeekday.key(), .effects = {.reloadVisible = true}},
        {.key = pref::maxEventsPerCell.key(), .effects = {.reloadVisible = true}},
        {.key = pref::rollverCallsToToday.key(), .effects = {.reloadVisible = true}},
        {.key = pref::categoryFilter.key(), .effects = {.reloadVisible = true}},
        {.key = pref::showHolidays.key(), .effects = {.reloadVisible = true}},
        {.key = pref::showPrivate.key(), .effects = {.reloadVisible = true}},
        {.key = pref::showCompleted.key(), .effects = {.reloadVisible = true}},
        {.key = pref::showWeeklyRecurring.key(), .effects = {.reloadVisible = true}},
        {.key = pref::dataSource.key(), .effects = {.reloadVisible = true}},
        // Part of the instance index.
        {.key = pref::showEmoji.key(), .effects = {.rebuild = true}},
        {.key = pref::customEmoji.key(), .effects = {.rebuild = true}},
        {.key = pref::useCalendarIconsForCallMeetTask.key(), .effects = {.rebuild = true}},
        {.key = pref::holidayCountries.key(), .effects = {.rebuild = true}},
        {.key = pref::timeZoneShift.key(), .effects = {.rebuildNow = true, .shiftZone = true}},
        // The panel, the alarms, the hot key.
        {.key = pref::keepOnTop.key(), .effects = {.applyPanel = true}},
        {.key = pref::showOnAllSpaces.key(), .effects = {.applyPanel = true}},
        {.key = pref::inactiveOpacity.key(), .effects = {.applyPanel = true}},
        {.key = pref::theme.key(), .effects = {.applyPanel = true}},
        {.key = pref::alarmSound.key(), .effects = {.rescheduleAlarms = true}},
        {.key = pref::hotkeyEnabled.key(), .effects = {.registerHotKey = true}},
        {.key = pref::hotkeyCode.key(), .effects = {.registerHotKey = true}},
        {.key = pref::hotkeyModifiers.key(), .effects = {.registerHotKey = true}},
        // Read where they are used: nothing to set off.
        {.key = pref::use24Hour.key(), .effects = {}},
        {.key = pref::snoozeMinutes.key(), .effects = {}},
        {.key = QStringLiteral("NoSuchKey"), .effects = {}},
    };
    for (const EffectCase& c : cases) {
        EXPECT_EQ(preferenceEffects::of(c.key), c.effects) << c.key.toStdString();
    }
}

struct HookRecorder {
    std::vector<std::string> calls;

    PreferenceHooks hooks() {
        PreferenceHooks h;
        h.reloadVisible = [this] { calls.emplace_back("reload"); };
        h.scheduleRebuild = [this](bool now) { calls.emplace_back(now ? "rebuild now" : "rebuild"); };
        h.shiftZone = [this] { calls.emplace_back("shift zone"); };
        h.applyPanelSettings = [this] { calls.emplace_back("panel"); };
        h.rescheduleAlarms = [this] { calls.emplace_back("alarms"); };
        h.registerHotKey = [this] { calls.emplace_back("hot key"); };
        return h;
    }
};

TEST(PreferenceEffects, RunCallsTheHooksOfTheKeyOnly) {
    struct RunCase {
        QString key;
        std::vector<std::string> calls;
    };
    const RunCase cases[] = {
        {.key = pref::firstWeekday.key(), .calls = {"reload"}},
        {.key = pref::holidayCountries.key(), .calls = {"rebuild"}},
        // The zone is shifted before the rebuild that cuts the index in it.
        {.key = pref::timeZoneShift.key(), .calls = {"shift zone", "rebuild now"}},
        {.key = pref::theme.key(), .calls = {"panel"}},
        {.key = pref::alarmSound.key(), .calls = {"alarms"}},
        {.key = pref::hotkeyCode.key(), .calls = {"hot key"}},
        {.key = pref::use24Hour.key(), .calls = {}},
    };
    for (const RunCase& c : cases) {
        HookRecorder recorder;
        preferenceEffects::run(c.key, recorder.hooks());
        EXPECT_EQ(recorder.calls, c.calls) << c.key.toStdString();
    }
    // A writer runs the share it holds: missing hooks are skipped.
    PreferenceHooks onlyReload;
    int reloads = 0;
    onlyReload.reloadVisible = [&] { ++reloads; };
    preferenceEffects::run(pref::timeZoneShift.key(), onlyReload);
    preferenceEffects::run(pref::showPrivate.key(), onlyReload);
    EXPECT_EQ(reloads, 1);
}

} // namespace
} // namespace harbinet
