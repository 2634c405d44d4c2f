// Everything the settings window's tabs work with: the parts of the model (the shared state,
// the sources of the accounts tab, the update check-in), the preferences they edit, the hooks a change sets
// off, the desktop operations and the places on disk they touch. Built once by the application; each view
// keeps a copy.
#pragma once

#include "Features/Settings/SettingsDesktop.h"
#include "Features/Settings/SettingsEffects.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbinet {

class ModelServices;
class Preferences;
class SourceOperations;
class UpdateController;

struct SettingsPlaces {
    // The login entry: "$XDG_CONFIG_HOME/autostart/harbinet.desktop".
    std::filesystem::path autostartEntry;
    // The program the login entry starts.
    std::filesystem::path program;
    // The folder of the application's log files (App/UI/AppLogFile.h).
    std::filesystem::path logFolder;
    // $XDG_CURRENT_DESKTOP: which desktop's notification settings to offer.
    std::string currentDesktop;
};

struct SettingsContext {
    ModelServices& model;
    SourceOperations& sources; // the accounts tab's
    UpdateController& updates;
    Preferences& prefs;
    SettingsEffects effects;
    std::shared_ptr<SettingsDesktop> desktop;
    SettingsPlaces places;
    // The time-zone identifiers the "Default time zone" picker offers, in order.
    std::function<std::vector<std::string>()> timeZones;
};

} // namespace harbinet
