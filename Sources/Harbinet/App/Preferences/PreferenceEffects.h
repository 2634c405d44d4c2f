// What a change of each preference sets off beyond its own control, in one table: the shown
// days reloaded from the index as it is, the index rebuilt (now or after the usual short
// delay), the display zone shifted, the panel's window settings applied, the alarms
// rescheduled, the global hot key registered again. Whoever writes a preference (a settings
// tab, a toolbar button or menu, a holiday country toggle) runs the table for its key with the
// hooks it holds; no writer decides on its own.
//
// Threads: the GUI thread (the hooks touch the model and the windows).
// Errors: none; a key the table does not name sets nothing off.
#pragma once

#include <QString>
#include <functional>

namespace harbinet {

struct PreferenceEffects {
    bool reloadVisible = false; // a filter or layout read at each reload of the shown days
    bool rebuild = false;       // read by every build of the instance index
    bool rebuildNow = false;    // the same, without waiting for the debounce
    bool shiftZone = false;     // the display zone follows the stored shift
    bool applyPanel = false;    // the panel's level, workspaces, opacity or theme
    bool rescheduleAlarms = false;
    bool registerHotKey = false;

    friend bool operator==(const PreferenceEffects&, const PreferenceEffects&) = default;
};

// What a writer can set off; a hook left empty is skipped.
struct PreferenceHooks {
    std::function<void()> reloadVisible;
    std::function<void(bool immediately)> scheduleRebuild;
    std::function<void()> shiftZone;
    std::function<void()> applyPanelSettings;
    std::function<void()> rescheduleAlarms;
    std::function<void()> registerHotKey;
};

namespace preferenceEffects {

// The effects of a change of `key` (its stored name).
PreferenceEffects of(const QString& key);

// Runs the hooks of `key`'s effects, in this order: the zone shift, the rebuild, the reload of
// the shown days, the panel, the alarms, the hot key. Call it after the new value is stored:
// the hooks read it.
void run(const QString& key, const PreferenceHooks& hooks);

} // namespace preferenceEffects
} // namespace harbinet
