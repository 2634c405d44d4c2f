// The Advanced tab's operations, free of the tab so the settings window's shortcuts can run
// two of them from any tab: opening the data folder, switching debug logging for 24 hours,
// exporting the last 24 hours of the log, and resetting every setting.
#pragma once

#include "Features/Settings/SettingsContext.h"

namespace harbinet::advancedActions {

// The folder that holds the database, in the file manager.
void openDataFolder(const SettingsContext& context);

// Whether debug logging is on: "DebugLoggingUntil" lies after `nowSeconds` (since 1970).
bool loggingOn(const Preferences& prefs, double nowSeconds);
// Off when it is on, else on until 24 hours from now; decided from the stored moment.
void toggleLogging(const SettingsContext& context);

// Asks for a file ("Harbinet Logs.txt" proposed) and writes the log lines of the last 24
// hours into it, replacing what is there, then shows it in the file manager. A cancelled
// dialog does nothing; a failed write says "Couldn't export logs" with the reason; with no
// line in the last 24 hours it says so ("Nothing to export") and asks for no file.
void exportLogs(const SettingsContext& context);

// Every stored setting goes (tabs, window frames, the hot key), the defaults come back with the
// system region's holiday country, as at a first start; the open panel applies them, the
// display is rebuilt and the default hot key is registered, so the key in force is the one the
// General tab shows. The database and the keyring stay.
void resetSettings(const SettingsContext& context);

} // namespace harbinet::advancedActions
