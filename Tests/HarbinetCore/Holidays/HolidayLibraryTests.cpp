// Holiday folders: which countries exist, which file is read, and how definitions expand into
// dated holidays (window edges, duplicates across countries, the names that hide a holiday).
#include "Holidays/HolidayLibrary.h"
#include "Records/TextLimits.h"
#include "Support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

Instant noon(int y, int m, int d) {
    return DayKey::from(y, m, d).noonUTC();
}
Instant midnight(int y, int m, int d) {
    return noon(y, m, d) - 12h;
}

class HolidayFolderTest : public testing::Test {
protected:
    void country(const std::string& name, const std::string& rows) {
        writeFile(dir.path() / ("Holidays (" + name + ").txt"),
                  "Subject,StartDate,RRule,Subject Variations,Emoji\n" + rows);
    }
    std::vector<HolidayInstance> instances(const Strings& countries, Instant from, Instant to) const {
        return holidayLibrary::instances(countries, dir.path(), from, to);
    }

    test::TempDir dir;
};

TEST_F(HolidayFolderTest, CountriesAreTheExactlyNamedFilesSorted) {
    for (const char* name :
         {"Holidays (Germany).txt", "Holidays (US).txt", "holidays (France).txt", "Holidays (Italy).csv",
          "Holidays ().txt", "Holidays (Japan).txt.bak", "README"}) {
        writeFile(dir.path() / name, "Subject,StartDate\n");
    }
    std::filesystem::create_directories(dir.path() / "nested");
    writeFile(dir.path() / "nested" / "Holidays (Spain).txt", "Subject,StartDate\n");

    EXPECT_EQ(holidayLibrary::countries(dir.path()), (Strings{"", "Germany", "US"}));
    EXPECT_TRUE(holidayLibrary::countries(dir.path() / "missing").empty());
}

TEST(DefaultCountryTest, PrefersTheRegionThenUSThenTheFirstAvailable) {
    struct Case {
        std::optional<std::string> region;
        Strings available;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"gb", {"Germany", "United Kingdom"}, "United Kingdom"},
        {"UK", {"United Kingdom"}, "United Kingdom"},
        {"za", {"South Africa", "US"}, "South Africa"},
        {"BR", {"Germany", "US"}, "US"},
        {"FR", {"Germany"}, "Germany"},
        {std::nullopt, {"Japan", "US"}, "US"},
        {std::nullopt, {"Japan", "Italy"}, "Japan"},
        {"DE", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto region = c.region ? std::optional<std::string_view>(*c.region) : std::nullopt;
        EXPECT_EQ(holidayLibrary::defaultCountry(region, c.available), c.expected)
            << c.region.value_or("(none)");
    }
}

TEST_F(HolidayFolderTest, LoadReadsOnlyListedValidFiles) {
    country("Germany", "Tag der Deutschen Einheit,10/3/2024,FREQ=YEARLY\n");
    writeFile(dir.path() / "Holidays (Broken).txt", "Subject,StartDate\nBad \xC3\x28 byte,1/1/2025\n");
    std::filesystem::create_directories(dir.path() / "Holidays (Folder).txt");

    EXPECT_EQ(holidayLibrary::load("Germany", dir.path()).size(), 1u);
    EXPECT_TRUE(holidayLibrary::load("germany", dir.path()).empty()); // letter case counts
    EXPECT_TRUE(holidayLibrary::load("Spain", dir.path()).empty());
    EXPECT_TRUE(holidayLibrary::load("Broken", dir.path()).empty()); // not UTF-8
    EXPECT_TRUE(holidayLibrary::load("Folder", dir.path()).empty());
}

TEST(HolidayLoadTest, ACountryNameNeverReachesAFileOutsideTheFolder) {
    // With a directory called "Holidays (x" inside the folder, the country "x/../../secret"
    // would name <folder>/Holidays (x/../../secret).txt, i.e. "secret).txt" beside the folder.
    test::TempDir root;
    const auto folder = root.path() / "holidays";
    std::filesystem::create_directories(folder / "Holidays (x");
    writeFile(root.path() / "secret).txt", "Subject,StartDate\nLeaked,1/1/2025\n");
    ASSERT_TRUE(std::filesystem::exists(folder / "Holidays (x/../../secret).txt"));

    EXPECT_TRUE(holidayLibrary::load("x/../../secret", folder).empty());
    EXPECT_TRUE(
        holidayLibrary::instances({"x/../../secret"}, folder, midnight(2024, 1, 1), midnight(2026, 1, 1))
            .empty());
}

TEST_F(HolidayFolderTest, RulesExpandOverTheWindowAtNoonUTC) {
    country("US", "New Year's Day,1/1/2024,FREQ=YEARLY,,🎉\n"
                  "Thanksgiving Day,11/28/2024,\"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH\"\n"
                  "Bad Rule,5/5/2025,FREQ=HOURLY\n"
                  "Leap,2/30/2024,\n");
    const auto got = instances({"US"}, midnight(2024, 2, 1), midnight(2027, 1, 1));

    std::vector<std::pair<Instant, std::string>> dated;
    for (const auto& h : got) {
        dated.emplace_back(h.date, h.subject);
        EXPECT_EQ(h.country, "US");
    }
    const std::vector<std::pair<Instant, std::string>> expected{
        {noon(2024, 3, 1), "Leap"}, // 30 February runs into March
        {noon(2024, 11, 28), "Thanksgiving Day"},
        {noon(2025, 1, 1), "New Year's Day"},
        {noon(2025, 5, 5), "Bad Rule"}, // an unreadable rule leaves a one-day holiday
        {noon(2025, 11, 27), "Thanksgiving Day"},
        {noon(2026, 1, 1), "New Year's Day"},
        {noon(2026, 11, 26), "Thanksgiving Day"},
    };
    EXPECT_EQ(dated, expected);
    EXPECT_EQ(got.at(2).emoji, "🎉");
}

TEST_F(HolidayFolderTest, WindowEdgesFollowTheAllDayConvention) {
    country("X", "Test,3/15/2024,\n");
    const auto found = [&](Instant from, Instant to) { return instances({"X"}, from, to).size(); };
    EXPECT_EQ(found(midnight(2024, 3, 16), midnight(2024, 4, 1)), 1u); // noon + 43,201 s is one second later
    EXPECT_EQ(found(midnight(2024, 3, 16) + 1s, midnight(2024, 4, 1)), 0u);
    EXPECT_EQ(found(midnight(2024, 3, 1), noon(2024, 3, 15)), 0u); // a holiday at `to` is outside
    EXPECT_EQ(found(midnight(2024, 3, 1), noon(2024, 3, 15) + 1ms), 1u);
    EXPECT_TRUE(instances({}, midnight(2024, 1, 1), midnight(2025, 1, 1)).empty());
    EXPECT_TRUE(instances({"Nowhere"}, midnight(2024, 1, 1), midnight(2025, 1, 1)).empty());
}

TEST_F(HolidayFolderTest, TheSameHolidayOfTwoCountriesIsKeptOnceFromTheFirstCountry) {
    country("Germany", "Christmas Day,12/25/2024,FREQ=YEARLY,Weihnachten,🎄\n"
                       "Second Day of Christmas,12/26/2024,FREQ=YEARLY\n");
    country("Austria", "christmas day!,12/25/2024,FREQ=YEARLY,Christtag,⭐\n"
                       "St. Stephen's Day,12/26/2024,FREQ=YEARLY\n");
    const auto from = midnight(2025, 12, 1);
    const auto to = midnight(2026, 1, 1);

    const auto austriaFirst = instances({"Austria", "Germany"}, from, to);
    ASSERT_EQ(austriaFirst.size(), 3u);
    EXPECT_EQ(austriaFirst[0].subject, "christmas day!");
    EXPECT_EQ(austriaFirst[0].country, "Austria");
    EXPECT_EQ(austriaFirst[0].emoji, "⭐");
    EXPECT_EQ(austriaFirst[0].matchNames, (std::set<std::string>{"christmasday", "christtag"}));
    // Same day: countries in the given order.
    EXPECT_EQ(austriaFirst[1].subject, "St. Stephen's Day");
    EXPECT_EQ(austriaFirst[2].subject, "Second Day of Christmas");

    const auto germanyFirst = instances({"Germany", "Austria"}, from, to);
    ASSERT_EQ(germanyFirst.size(), 3u);
    EXPECT_EQ(germanyFirst[0].country, "Germany");
    EXPECT_EQ(germanyFirst[0].emoji, "🎄");
    EXPECT_EQ(germanyFirst[1].subject, "Second Day of Christmas");
}

// A holiday file is outside input: however it is written, reading and dating it stays bounded.
// One definition gives at most maxOccurrencesPerHoliday holidays (its earliest), all countries
// together at most maxInstances (the first countries first), and a file above the size limit
// is not read at all.
TEST_F(HolidayFolderTest, WhatOneFileCanAddIsBounded) {
    country("Daily", "Every day,1/1/2020,FREQ=DAILY\n");
    const auto daily = instances({"Daily"}, midnight(2020, 1, 1), midnight(2026, 1, 1));
    ASSERT_EQ(daily.size(), holidayLibrary::maxOccurrencesPerHoliday);
    EXPECT_EQ(daily.front().date, noon(2020, 1, 1));
    EXPECT_EQ(daily.back().date, noon(2020, 1, 1) + std::chrono::days{999});

    std::string rows;
    for (int i = 0; i < 20; ++i) {
        rows += "Day " + std::to_string(i) + ",1/1/2024,FREQ=DAILY\n";
    }
    country("Many", rows);
    country("Later", "Late Day,6/1/2024,\n");
    const auto many = instances({"Many", "Later"}, midnight(2024, 1, 1), midnight(2026, 1, 1));
    EXPECT_EQ(many.size(), holidayLibrary::maxInstances);
    EXPECT_TRUE(std::none_of(many.begin(), many.end(), [](const auto& h) { return h.country == "Later"; }));

    country("Big", "Big Day,1/1/2025,\n" + std::string(textLimits::holidayFileBytes, '\n'));
    EXPECT_TRUE(holidayLibrary::load("Big", dir.path()).empty());
    country("Fits", "Day,1/1/2025,\n" + std::string(textLimits::holidayFileBytes - 100, '\n'));
    EXPECT_EQ(holidayLibrary::load("Fits", dir.path()).size(), 1u);
}

// A rule with 50,000 set positions reads like the same rule with one: the list is deduplicated
// as it is read, so the line costs what a short one costs.
TEST_F(HolidayFolderTest, RepeatedRuleListsCostWhatOneItemCosts) {
    std::string positions = "1";
    for (int i = 1; i < 50000; ++i) {
        positions += ",1";
    }
    country("Long", "First Monday,1/1/1,\"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=" + positions + "\"\n");
    country("Short", "First Monday,1/1/1,\"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1\"\n");
    const auto from = midnight(2024, 1, 1);
    const auto to = midnight(2026, 1, 1);
    const auto longRule = instances({"Long"}, from, to);
    ASSERT_EQ(longRule.size(), 24u);
    const auto shortRule = instances({"Short"}, from, to);
    ASSERT_EQ(shortRule.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(longRule[i].date, shortRule[i].date);
    }
}

TEST_F(HolidayFolderTest, AUserEventOfTheSameNameHidesTheHoliday) {
    // The instance builder drops a holiday when normalize() of an event subject on the same day
    // is one of its match names.
    country("Germany", "Easter Monday,4/6/2026,,Ostermontag,🐣\n"
                       "Christmas,12/25/2026,,Xmas; ;Christmas Day;\n");
    const auto got = instances({"Germany"}, midnight(2026, 1, 1), midnight(2027, 1, 1));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].matchNames, (std::set<std::string>{"eastermonday", "ostermontag"}));
    EXPECT_EQ(got[1].matchNames, (std::set<std::string>{"christmas", "xmas", "christmasday"}));

    // A name in a language column hides the holiday like a variation, even when the file does
    // not list it among the variations.
    writeFile(dir.path() / "Holidays (Austria).txt",
              "Subject,StartDate,RRule,Subject Variations,Emoji,Subject (de)\n"
              "Christmas Day,12/25/2026,,Weihnachten,,Christtag\n");
    const auto austria = instances({"Austria"}, midnight(2026, 1, 1), midnight(2027, 1, 1));
    ASSERT_EQ(austria.size(), 1u);
    EXPECT_EQ(austria[0].matchNames, (std::set<std::string>{"christmasday", "weihnachten", "christtag"}));

    const auto hides = [&](const HolidayInstance& h, const std::string& eventSubject) {
        return h.matchNames.contains(HolidayInstance::normalize(eventSubject));
    };
    EXPECT_TRUE(hides(got[0], "OSTERMONTAG"));
    EXPECT_TRUE(hides(got[0], "Easter-Monday!"));
    EXPECT_FALSE(hides(got[0], "Easter"));
    EXPECT_TRUE(hides(got[1], "X-mas"));
    EXPECT_FALSE(hides(got[1], "Christmas Eve"));
}

} // namespace
} // namespace harbinet
