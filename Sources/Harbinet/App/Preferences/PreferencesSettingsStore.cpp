// See PreferencesSettingsStore.h.
#include "App/Preferences/PreferencesSettingsStore.h"

#include "App/Preferences/Preferences.h"
#include "App/UI/QtText.h"

#include <QByteArray>
#include <utility>

namespace harbinet {
PreferencesSettingsStore::PreferencesSettingsStore(const Preferences& preferences)
    : PreferencesSettingsStore(preferences.fileName(), preferences.format()) {}

PreferencesSettingsStore::PreferencesSettingsStore(QString fileName, QSettings::Format format)
    : fileName_(std::move(fileName)), format_(format) {}

std::optional<std::string> PreferencesSettingsStore::data(const std::string& key) const {
    const QSettings settings(fileName_, format_);
    const QVariant value = settings.value(qtText(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    const QByteArray bytes = value.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void PreferencesSettingsStore::setData(const std::string& key, const std::string& bytes) {
    QSettings settings(fileName_, format_);
    settings.setValue(qtText(key), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void PreferencesSettingsStore::remove(const std::string& key) {
    QSettings settings(fileName_, format_);
    settings.remove(qtText(key));
}

} // namespace harbinet
