// The Calendar tab's choice lists, as plain functions: the custom-duration labels, the hour and
// weekday rows, the category, activity and zone rows, and the stored form of the holiday
// countries.
#pragma once

#include "Features/Settings/PickerChoice.h"
#include "Records/Category.h"
#include "Util/Instant.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace harbinet::calendarChoices {

// A custom duration of `minutes` in hours and minutes, each unit in the singular or plural:
// "1 minute", "50 minutes", "1 hour", "1 hour 15 minutes", "10 hours".
QString durationLabel(int minutes);
// "None" (0), then 5, 10, 20, 25, 40, 50, 75, 105, 150, 210, 300, 360, 600, 720 minutes.
std::vector<PickerChoice> durationChoices();
// 0 to 23, labelled "0:00" to "23:00".
std::vector<PickerChoice> hourChoices();
// "From region" (0), then 1 to 7 labelled with the weekday names of `locale`, Sunday first.
std::vector<PickerChoice> weekdayChoices(const QLocale& locale);
// "None" (the empty text), then one row per category name, in the given order.
std::vector<PickerChoice> categoryChoices(const std::vector<Category>& categories);
// "None" (the empty text), then one row per activity type.
std::vector<PickerChoice> activityChoices(const QStringList& activityTypes);
// One row per zone identifier: its city, region and offset at `at` (ZoneChoices), the
// identifier as the value.
std::vector<PickerChoice> zoneChoices(const std::vector<std::string>& zones, Instant at);

// The chosen countries after turning `country` on or off, sorted by plain text comparison
// (the stored form). Names without a holiday file stay.
QStringList toggledCountries(QStringList chosen, const QString& country, bool on);

} // namespace harbinet::calendarChoices
