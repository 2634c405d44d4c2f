// The holiday files that ship in Resources/Holidays: every country of the region table has one,
// every row reads, every rule parses, and known holidays land on their days.
#include "Holidays/HolidayLibrary.h"
#include "Recurrence/RRule.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path shippedFolder =
    std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Holidays";

Instant noon(int y, int m, int d) {
    return DayKey::from(y, m, d).noonUTC();
}

std::vector<HolidayInstance> yearOf(const std::vector<std::string>& countries, int year) {
    // From one second past midnight, so that 31 December of the year before stays out.
    return holidayLibrary::instances(countries, shippedFolder, noon(year, 1, 1) - 12h + 1s,
                                     noon(year + 1, 1, 1) - 12h);
}

TEST(ShippedHolidayFilesTest, EveryRegionCountryHasAFileWhoseRowsAllRead) {
    const std::vector<std::string> expected{"Austria",      "Canada",      "France",      "Germany",
                                            "Italy",        "Japan",       "Netherlands", "Slovenia",
                                            "South Africa", "Switzerland", "US",          "United Kingdom"};
    ASSERT_EQ(holidayLibrary::countries(shippedFolder), expected);

    for (const auto& country : expected) {
        std::ifstream in(shippedFolder / ("Holidays (" + country + ").txt"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const auto lines = std::count(std::istreambuf_iterator<char>(text), {}, '\n');
        const auto definitions = holidayLibrary::load(country, shippedFolder);
        EXPECT_EQ(static_cast<long>(definitions.size()), lines - 1) << country << ": a row was skipped";
        for (const auto& d : definitions) {
            if (!d.rrule.empty()) {
                EXPECT_TRUE(rrule::parse(d.rrule).has_value()) << country << ": " << d.rrule;
            }
        }
        // Dated rows run through 2040.
        EXPECT_FALSE(yearOf({country}, 2040).empty()) << country;
    }
}

TEST(ShippedHolidayFilesTest, KnownHolidaysFallOnTheirDays) {
    struct Known {
        const char* country;
        int year, month, day;
        const char* subject;
    };
    const std::vector<Known> known{
        {"US", 2026, 11, 26, "Thanksgiving Day"},
        {"US", 2026, 7, 3, "Independence Day (Observed)"}, // 4 July 2026 is a Saturday
        {"US", 2027, 12, 31, "New Year's Day (Observed)"}, // 1 January 2028 is a Saturday
        {"Germany", 2026, 4, 6, "Easter Monday"},
        {"Germany", 2040, 4, 2, "Easter Monday"}, // Easter 2040 is 1 April
        {"Japan", 2026, 3, 20, "Vernal Equinox Day"},
        {"Japan", 2026, 5, 6, "Substitute Holiday"}, // Constitution Day fell on a Sunday
        {"Japan", 2026, 9, 22, "Citizens' Holiday"}, // between Respect for the Aged Day and the equinox
        {"United Kingdom", 2026, 5, 25, "Spring Bank Holiday"},
        {"United Kingdom", 2026, 12, 28, "Boxing Day (substitute day)"},
        {"Canada", 2026, 5, 18, "Victoria Day"},
        {"France", 2026, 5, 25, "Whit Monday"},
        {"Italy", 2026, 10, 4, "Saint Francis of Assisi Day"},
        {"Netherlands", 2025, 4, 26, "King's Day"}, // 27 April 2025 is a Sunday
        {"Austria", 2026, 6, 4, "Corpus Christi"},
        {"Switzerland", 2026, 9, 20, "Federal Day of Thanksgiving, Repentance and Prayer"},
        {"Slovenia", 2026, 5, 24, "Whit Sunday"},
        {"South Africa", 2026, 8, 10, "National Women's Day (Observed)"},
    };
    for (const auto& k : known) {
        const auto holidays = yearOf({k.country}, k.year);
        const auto it = std::find_if(holidays.begin(), holidays.end(), [&](const HolidayInstance& h) {
            return h.date == noon(k.year, k.month, k.day) && h.subject == k.subject;
        });
        EXPECT_NE(it, holidays.end()) << k.country << " " << k.subject << " " << k.year;
    }
}

TEST(ShippedHolidayFilesTest, AYearOfOneCountryAndOfTwoOverlappingCountries) {
    // Eleven federal holidays, plus Independence Day observed on Friday 3 July.
    EXPECT_EQ(yearOf({"US"}, 2026).size(), 12u);
    // Italy's St Francis holiday starts in 2026.
    const auto italy2025 = yearOf({"Italy"}, 2025);
    EXPECT_TRUE(std::none_of(italy2025.begin(), italy2025.end(), [](const HolidayInstance& h) {
        return h.subject == "Saint Francis of Assisi Day";
    }));

    // Germany and Austria share New Year's Day, Easter Monday, Labour Day, Ascension Day,
    // Whit Monday and Christmas Day: each is listed once, from Germany.
    const auto both = yearOf({"Germany", "Austria"}, 2026);
    EXPECT_EQ(both.size(), 9u + 13u - 6u);
    const auto christmas = std::count_if(both.begin(), both.end(), [](const HolidayInstance& h) {
        return h.subject == "Christmas Day" && h.country == "Germany";
    });
    EXPECT_EQ(christmas, 1);
    EXPECT_TRUE(
        std::is_sorted(both.begin(), both.end(),
                       [](const HolidayInstance& a, const HolidayInstance& b) { return a.date < b.date; }));
}

} // namespace
} // namespace harbinet
