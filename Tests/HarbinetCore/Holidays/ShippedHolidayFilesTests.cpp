// The holiday files that ship in Resources/Holidays: every country of the region table and the
// five further countries has one, every row reads, every rule parses, and known holidays
// (substitute days included) land on their days.
#include "Holidays/HolidayLibrary.h"
#include "Recurrence/RRule.h"
#include "SourceDir.h"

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

Instant shippedNoon(int y, int m, int d) {
    return DayKey::from(y, m, d).noonUTC();
}

std::vector<HolidayInstance> yearOf(const std::vector<std::string>& countries, int year) {
    // From one second past midnight, so that 31 December of the year before stays out.
    return holidayLibrary::instances(countries, shippedFolder, shippedNoon(year, 1, 1) - 12h + 1s,
                                     shippedNoon(year + 1, 1, 1) - 12h);
}

TEST(ShippedHolidayFilesTest, EveryShippedCountryHasAFileWhoseRowsAllRead) {
    const std::vector<std::string> expected{"Australia", "Austria",       "Belgium", "Canada", "France",
                                            "Germany",   "Ireland",       "Italy",   "Japan",  "Netherlands",
                                            "Slovenia",  "South Africa",  "Spain",   "Sweden", "Switzerland",
                                            "US",        "United Kingdom"};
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
        {"Australia", 2025, 1, 27, "Australia Day (substitute day)"},  // 26 January 2025 is a Sunday
        {"Australia", 2026, 4, 25, "Anzac Day"},                       // a Saturday, and not moved
        {"Australia", 2027, 12, 27, "Christmas Day (substitute day)"}, // Christmas on a Saturday,
        {"Australia", 2027, 12, 28, "Boxing Day (substitute day)"},    // Boxing Day on the Sunday
        {"Australia", 2033, 12, 27, "Christmas Day (substitute day)"}, // Christmas on a Sunday
        {"Spain", 2026, 4, 3, "Good Friday"},
        {"Spain", 2026, 10, 12, "Spanish National Day"},
        {"Ireland", 2026, 2, 2, "St. Brigid's Day"},
        {"Ireland", 2030, 2, 1, "St. Brigid's Day"}, // 1 February 2030 is a Friday
        {"Ireland", 2029, 3, 19, "St. Patrick's Day (substitute day)"},
        {"Ireland", 2026, 10, 26, "October Bank Holiday"},
        {"Belgium", 2026, 5, 14, "Ascension Day"},
        {"Belgium", 2026, 7, 21, "Belgian National Day"},
        {"Sweden", 2026, 6, 20, "Midsummer Day"},
        {"Sweden", 2026, 10, 31, "All Saints' Day"},
        {"Sweden", 2027, 11, 6, "All Saints' Day"},
    };
    for (const auto& k : known) {
        const auto holidays = yearOf({k.country}, k.year);
        const auto it = std::find_if(holidays.begin(), holidays.end(), [&](const HolidayInstance& h) {
            return h.date == shippedNoon(k.year, k.month, k.day) && h.subject == k.subject;
        });
        EXPECT_NE(it, holidays.end()) << k.country << " " << k.subject << " " << k.year;
    }
}

// A holiday is named in the user's language when it is one of the country's languages and the
// file names the holiday in it; otherwise, and for every other language, in English.
TEST(ShippedHolidayFilesTest, HolidaysAreNamedInTheUsersLanguageWhereTheFileHasIt) {
    struct Case {
        const char* language;
        const char* country;
        int month, day;
        const char* name;
    };
    const std::vector<Case> cases{
        {.language = "de", .country = "Germany", .month = 12, .day = 26, .name = "2. Weihnachtstag"},
        {.language = "de", .country = "Germany", .month = 10, .day = 3, .name = "Tag der Deutschen Einheit"},
        {.language = "", .country = "Germany", .month = 12, .day = 26, .name = "Second Day of Christmas"},
        {.language = "en", .country = "Germany", .month = 12, .day = 26, .name = "Second Day of Christmas"},
        {.language = "fr", .country = "Germany", .month = 12, .day = 26, .name = "Second Day of Christmas"},
        {.language = "C", .country = "Germany", .month = 1, .day = 1, .name = "New Year's Day"},
        {.language = "DE", .country = "Austria", .month = 12, .day = 25, .name = "Christtag"},
        {.language = "de", .country = "Switzerland", .month = 1, .day = 1, .name = "Neujahr"},
        {.language = "fr", .country = "Switzerland", .month = 1, .day = 1, .name = "Nouvel An"},
        {.language = "it", .country = "Switzerland", .month = 1, .day = 1, .name = "Capodanno"},
        // No French name in the file: the English one.
        {.language = "fr", .country = "Switzerland", .month = 12, .day = 26, .name = "St. Stephen's Day"},
        {.language = "nl", .country = "Belgium", .month = 7, .day = 21, .name = "Nationale feestdag"},
        {.language = "de", .country = "Belgium", .month = 11, .day = 1, .name = "Allerheiligen"},
        {.language = "fr", .country = "Canada", .month = 7, .day = 1, .name = "Fête du Canada"},
        {.language = "en", .country = "Canada", .month = 7, .day = 1, .name = "Canada Day"},
        {.language = "fr", .country = "France", .month = 7, .day = 14, .name = "Fête nationale"},
        {.language = "it", .country = "Italy", .month = 8, .day = 15, .name = "Ferragosto"},
        {.language = "ja", .country = "Japan", .month = 5, .day = 5, .name = "こどもの日"},
        {.language = "nl", .country = "Netherlands", .month = 4, .day = 27, .name = "Koningsdag"},
        {.language = "sl", .country = "Slovenia", .month = 6, .day = 25, .name = "dan državnosti"},
        {.language = "es", .country = "Spain", .month = 10, .day = 12, .name = "Fiesta Nacional de España"},
        {.language = "ga", .country = "Ireland", .month = 3, .day = 17, .name = "Lá Fhéile Pádraig"},
        {.language = "sv", .country = "Sweden", .month = 6, .day = 6, .name = "Sveriges nationaldag"},
        {.language = "de", .country = "US", .month = 7, .day = 4, .name = "Independence Day"},
    };
    for (const auto& c : cases) {
        const auto holidays =
            holidayLibrary::instances({c.country}, shippedFolder, shippedNoon(2026, 1, 1) - 12h,
                                      shippedNoon(2027, 1, 1) - 12h, c.language);
        const auto it = std::find_if(holidays.begin(), holidays.end(), [&](const HolidayInstance& h) {
            return h.date == shippedNoon(2026, c.month, c.day);
        });
        ASSERT_NE(it, holidays.end()) << c.country << " " << c.month << "/" << c.day;
        EXPECT_EQ(it->subject, c.name) << c.language << " " << c.country;
        // The name shown is one a user's own event may carry to hide it.
        EXPECT_TRUE(it->matchNames.contains(HolidayInstance::normalize(c.name)))
            << c.country << " " << c.name;
    }

    // Germany and Austria name Christmas Day differently in German; chosen together it still
    // comes once, in the first country's name.
    const auto both =
        holidayLibrary::instances({"Germany", "Austria"}, shippedFolder, shippedNoon(2026, 12, 25) - 12h,
                                  shippedNoon(2026, 12, 26) - 12h, "de");
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].subject, "1. Weihnachtstag");
}

TEST(ShippedHolidayFilesTest, HolidaysSplitOverTwoRulesComeOnceEveryYear) {
    // Each of these has one rule per range of days it can fall on; the ranges must not overlap.
    const std::vector<std::pair<std::string, std::string>> split{
        {"Netherlands", "King's Day"},
        {"Ireland", "St. Brigid's Day"},
        {"Sweden", "Midsummer Day"},
        {"Sweden", "All Saints' Day"},
    };
    for (int year = 2024; year <= 2040; ++year) {
        for (const auto& [country, subject] : split) {
            const auto holidays = yearOf({country}, year);
            EXPECT_EQ(std::count_if(holidays.begin(), holidays.end(),
                                    [&](const HolidayInstance& h) { return h.subject == subject; }),
                      1)
                << country << " " << subject << " " << year;
        }
    }
}

TEST(ShippedHolidayFilesTest, SubstituteDaysAreWeekdaysNoOtherHolidayTakes) {
    const auto isSubstitute = [](const std::string& subject) {
        return subject.ends_with("(substitute day)") || subject.ends_with("(Observed)") ||
               subject == "Substitute Holiday";
    };
    for (const auto& country : holidayLibrary::countries(shippedFolder)) {
        for (int year = 2024; year <= 2040; ++year) {
            const auto holidays = yearOf({country}, year);
            for (const auto& h : holidays) {
                if (!isSubstitute(h.subject)) {
                    continue;
                }
                const auto day = DayKey::utc(h.date);
                EXPECT_TRUE(day.weekday() != 1 && day.weekday() != 7)
                    << country << " " << h.subject << " " << day.value;
                EXPECT_EQ(std::count_if(holidays.begin(), holidays.end(),
                                        [&](const HolidayInstance& other) { return other.date == h.date; }),
                          1)
                    << country << " " << h.subject << " " << day.value;
            }
        }
    }
}

TEST(ShippedHolidayFilesTest, AYearOfOneCountryAndOfTwoOverlappingCountries) {
    struct Year {
        const char* country;
        int year;
        std::size_t holidays;
    };
    const std::vector<Year> years{
        {"US", 2026, 12},       // eleven federal holidays, plus Independence Day observed on Friday 3 July
        {"Australia", 2027, 9}, // seven, plus the substitutes of Christmas and Boxing Day on the weekend
        {"Ireland", 2026, 11},  // ten, plus St. Stephen's Day moved from Saturday to Monday
        {"Spain", 2026, 10},    // Sunday holidays stay on the Sunday
        {"Belgium", 2026, 10},  // likewise
        {"Sweden", 2026, 13},   // the Sunday holidays count, the eves do not
    };
    for (const auto& y : years) {
        EXPECT_EQ(yearOf({y.country}, y.year).size(), y.holidays) << y.country << " " << y.year;
    }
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
