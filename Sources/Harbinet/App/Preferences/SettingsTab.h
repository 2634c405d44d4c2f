// The tabs of the settings window, in the order it shows them.
#pragma once

namespace harbinet {

enum class SettingsTab {
    general,
    window,
    calendar,
    accounts, // the sources with their per-source settings
    alarms,
    advanced,
};

} // namespace harbinet
