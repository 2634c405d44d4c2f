// The holiday countries of the display. See HolidayChoice.h.
#include "App/Model/HolidayChoice.h"

#include "App/Preferences/Preferences.h"
#include "Holidays/HolidayLibrary.h"

#include <QLocale>
#include <optional>

namespace harbinet::holidayChoice {

std::vector<std::string> shown(const Preferences& preferences) {
    if (!preferences.get(pref::showHolidays)) {
        return {};
    }
    return chosen(preferences);
}

std::vector<std::string> chosen(const Preferences& preferences) {
    std::vector<std::string> countries;
    for (const QString& country : preferences.get(pref::holidayCountries)) {
        countries.push_back(country.toStdString());
    }
    return countries;
}

void fillDefault(Preferences& preferences, const std::filesystem::path& folder) {
    if (!preferences.get(pref::holidayCountries).isEmpty()) {
        return;
    }
    std::optional<std::string> region;
    const QLocale locale;
    if (locale.territory() != QLocale::AnyTerritory) {
        region = QLocale::territoryToCode(locale.territory()).toStdString();
    }
    const auto available = holidayLibrary::countries(folder);
    if (auto country = holidayLibrary::defaultCountry(region, available)) {
        preferences.set(pref::holidayCountries, QStringList{QString::fromStdString(*country)});
    }
}

} // namespace harbinet::holidayChoice
