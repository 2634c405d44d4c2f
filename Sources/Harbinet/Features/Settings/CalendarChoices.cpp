// The Calendar tab's choice lists and hooks. See CalendarChoices.h.
#include "Features/Settings/CalendarChoices.h"

#include "App/Preferences/PreferenceKeys.h"
#include "App/UI/ZoneChoices.h"
#include "Features/Settings/IntChoices.h"

#include <algorithm>

namespace harbinet::calendarChoices {

// Turns fixed number lists, locale names, categories, activity types and zones into picker rows,
// each pairing the label shown with the value stored. The functions keep no state, so a caller
// gets fresh rows by calling again when its data changes. Where no choice is possible, the first
// row stands for it with 0 or the empty text. toggledCountries() is apart from the rows: it
// computes the next stored list from the current one.
QString durationLabel(int minutes) {
    if (minutes < 60) {
        return minutesLabel(minutes);
    }
    const int hours = minutes / 60;
    QString label = hours == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(hours);
    // 75 gives "1 hour" and a rest of 15, so "1 hour 15 minutes"; 120 leaves no rest and stays "2
    // hours".
    if (minutes % 60 != 0) {
        label += QLatin1Char(' ') + minutesLabel(minutes % 60);
    }
    return label;
}

std::vector<PickerChoice> durationChoices() {
    std::vector<PickerChoice> choices{{QStringLiteral("None"), 0}};
    for (const int n : {5, 10, 20, 25, 40, 50, 75, 105, 150, 210, 300, 360, 600, 720}) {
        choices.push_back({durationLabel(n), n});
    }
    return choices;
}

std::vector<PickerChoice> hourChoices() {
    std::vector<PickerChoice> choices;
    choices.reserve(24);
    for (int hour = 0; hour < 24; ++hour) {
        choices.push_back({QStringLiteral("%1:00").arg(hour), hour});
    }
    return choices;
}

std::vector<PickerChoice> weekdayChoices(const QLocale& locale) {
    std::vector<PickerChoice> choices{{QStringLiteral("From region"), 0}};
    // Qt numbers the days Monday 1 … Sunday 7; the stored values run Sunday 1 … Saturday 7.
    for (int n = 1; n <= 7; ++n) {
        // Sunday, stored as 1, asks Qt for day 7; Monday, stored as 2, for day 1; Saturday, stored
        // as 7, for day 6.
        const int qtDay = n == 1 ? 7 : n - 1;
        choices.push_back({locale.dayName(qtDay, QLocale::LongFormat), n});
    }
    return choices;
}

std::vector<PickerChoice> categoryChoices(const std::vector<Category>& categories) {
    std::vector<PickerChoice> choices{{QStringLiteral("None"), QString()}};
    for (const auto& category : categories) {
        const QString name = QString::fromStdString(category.name);
        // The name is also the stored value, so a stored choice no longer matches any row once its
        // category is renamed.
        choices.push_back({name, name});
    }
    return choices;
}

std::vector<PickerChoice> activityChoices(const QStringList& activityTypes) {
    std::vector<PickerChoice> choices{{QStringLiteral("None"), QString()}};
    for (const auto& type : activityTypes) {
        choices.push_back({type, type});
    }
    return choices;
}

std::vector<PickerChoice> zoneChoices(const std::vector<std::string>& zones, Instant at) {
    std::vector<PickerChoice> choices;
    choices.reserve(zones.size());
    for (const auto& zone : zones) {
        // The offset in the label holds for the moment `at`, so one zone can read differently in
        // summer and winter; the stored identifier stays the same.
        choices.push_back({::harbinet::zoneChoices::label(zone, at), QString::fromStdString(zone)});
    }
    return choices;
}

QStringList toggledCountries(QStringList chosen, const QString& country, bool on) {
    // Removing first serves both directions: off is then done, and on can't add a second copy.
    chosen.removeAll(country);
    if (on) {
        chosen.append(country);
    }
    chosen.removeDuplicates();
    // A fixed order makes equal sets equal lists, whatever order the boxes were ticked in: "B" and
    // "A" with "C" turned on give "A", "B", "C".
    std::sort(chosen.begin(), chosen.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return chosen;
}

} // namespace harbinet::calendarChoices
