// The update check-in's store over the user's preferences file.
//
// The check-in runs on a worker thread, and a QSettings object may not be shared between
// threads. So every call opens its own QSettings on the preferences' file, on the calling
// thread: Qt guarantees that distinct QSettings objects on the same file may be used from
// different threads at once, and that a change made through one is visible at once to the
// others in the same process (the preferences' own object included).
//
// The bytes are stored as a byte array, which the INI file keeps as such (a plain string
// would lose the type). Writes here emit no change signal of the preferences: nothing shown
// depends on the stored answer except through the model, which re-reads it.
#pragma once

#include "Platform/SettingsStore.h"

#include <QSettings>
#include <QString>

namespace harbinet {

class Preferences;

class PreferencesSettingsStore final : public SettingsStore {
public:
    // Over the file `preferences` keeps its values in.
    explicit PreferencesSettingsStore(const Preferences& preferences);
    // Over the settings file at `fileName` in `format`.
    PreferencesSettingsStore(QString fileName, QSettings::Format format);

    std::optional<std::string> data(const std::string& key) const override;
    void setData(const std::string& key, const std::string& bytes) override;
    void remove(const std::string& key) override;

private:
    const QString fileName_;
    const QSettings::Format format_;
};

} // namespace harbinet
