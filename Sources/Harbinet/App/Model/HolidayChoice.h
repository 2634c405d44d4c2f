// Which countries' holidays the display builds in, and the choice made for the user when none
// is: the application model's rebuilds, the settings' reset and the self-test read the same
// rule here.
//
// GUI thread only: the preferences are read and written directly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace harbinet {

class Preferences;

namespace holidayChoice {

// The chosen "HolidayCountries" while "ShowHolidays" is on, else none.
std::vector<std::string> shown(const Preferences& preferences);
// The chosen "HolidayCountries", whether shown or not: the index holds their holidays and
// "ShowHolidays" filters what is drawn, so turning it off or on needs no rebuild.
std::vector<std::string> chosen(const Preferences& preferences);

// When no country is chosen, chooses the one of the system region among the holiday files of
// `folder` (see holidayLibrary::defaultCountry); a chosen list is left as it is.
void fillDefault(Preferences& preferences, const std::filesystem::path& folder);

} // namespace holidayChoice
} // namespace harbinet
