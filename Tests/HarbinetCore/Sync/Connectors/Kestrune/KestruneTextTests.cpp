// The Kestrune value functions, one table each: how any JSON value reads as text, the upload
// cleaning and its cut on whole characters, colour texts, date lists, the end date of a rule
// and the service's time texts.
#include "Support/TestTimes.h"
#include "Sync/Connectors/Kestrune/KestruneText.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using namespace kestruneText;

using test::utc;

TEST(KestruneText, StrReadsEveryValueAsTheServiceMeansIt) {
    const struct {
        Json value;
        const char* text;
    } cases[] = {
        {"abc", "abc"},
        {"", ""},
        {1234, "1234"},
        {-5, "-5"},
        {18446744073709551615u, "18446744073709551615"},
        {2.0, "2"},
        {1.5, "1.5"},
        {true, "1"},
        {false, "0"},
        {nullptr, ""},
        {Json::array({1, "a"}), "[1,\"a\"]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str(&c.value), c.text) << c.value.dump();
    }
    EXPECT_EQ(str(nullptr), "");
    const Json row = {{"ParentId", 1234}, {"Private", true}};
    EXPECT_EQ(str(row, "ParentId"), "1234");
    EXPECT_EQ(str(row, "Private"), "1");
    EXPECT_EQ(str(row, "Missing"), "");
    EXPECT_EQ(str(Json::array(), "Id"), "") << "not an object";
}

TEST(KestruneText, CleanDropsControlCharactersAndCutsOnWholeCharacters) {
    const std::string e = "\xC3\xA9"; // é: two bytes
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"; // man ZWJ woman: one character, 11 bytes
    const std::string accented = "e\xCC\x81";           // e + combining acute: one character, 3 bytes
    std::string tenE;
    for (int i = 0; i < 10; ++i) {
        tenE += e;
    }
    const struct {
        std::string text;
        std::size_t max;
        std::string cleaned;
    } cases[] = {
        {std::string("a\rb\n\tc\0d\x7F"
                     "e\x1F",
                     11),
         100, "ab\n\tcde"},
        {std::string("a\r\nb\0c", 6), 100, "a\nbc"},
        {tenE, 5, e + e},
        {tenE, 4, e + e},
        {std::string(300, 'x'), 255, std::string(255, 'x')},
        {"ab" + family, 12, "ab"},
        {"ab" + family, 13, "ab" + family},
        {"a" + accented, 3, "a"},
        {"a" + accented, 4, "a" + accented},
        {"\xC2\x85kept", 100, "\xC2\x85kept"}, // U+0085 lies above U+007F: kept
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean(c.text, c.max), c.cleaned) << c.text << " / " << c.max;
    }
}

TEST(KestruneText, ParseColorReadsIndexAndBlueGreenRedHex) {
    const struct {
        const char* text;
        PaletteColor color;
    } cases[] = {
        {"7:0080FF", {7, "FF8000"}},      {"3:0080ff", {3, "FF8000"}},
        {":0080FF", {0, std::nullopt}}, // the empty piece is skipped; "0080FF" is no index
        {"x", {0, std::nullopt}},         {"2:abc", {2, std::nullopt}},
        {"30", {30, std::nullopt}},       {"-4:112233", {-4, "332211"}},
        {"4:zzzzzz:more", {4, "ZZZZZZ"}}, // six characters, hex or not
        {"", {0, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseColor(c.text), c.color) << c.text;
    }
}

TEST(KestruneText, PaletteHexFallsBackToTheIndexWrappedIntoThePalette) {
    EXPECT_EQ(paletteHex({4, "FF0000"}), "FF0000");
    EXPECT_EQ(paletteHex({30, std::nullopt}), "9FDCC9"); // entry 5
    EXPECT_EQ(paletteHex({0, std::nullopt}), "E7A1A2");
    EXPECT_EQ(paletteHex({-1, std::nullopt}), "93446B"); // entry 24
}

TEST(KestruneText, DateListKeepsTheFirstEightCharactersOfEachItem) {
    const struct {
        const char* text;
        std::vector<std::string> days;
    } cases[] = {
        {"2024-05-01, 20240508T100000Z,,x", {"20240501", "20240508"}},
        {" 20240501", {"20240501"}},
        {"", {}},
        {"2024-5-1", {}},
        {"abcdefghij", {"abcdefgh"}}, // digits are not checked
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dateList(c.text), c.days) << c.text;
    }
}

TEST(KestruneText, RecurrenceEndIsTheUntilDateOrZeros) {
    const struct {
        const char* rule;
        const char* end;
    } cases[] = {
        {"FREQ=WEEKLY;UNTIL=20241231T235959Z", "2024-12-31"},
        {"FREQ=DAILY;until=20250102", "2025-01-02"},
        {"FREQ=DAILY;COUNT=5", "0000-00-00"},
        {"FREQ=MONTHLY;until=2025", "0000-00-00"},
        {"", "0000-00-00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recurrenceEnd(c.rule), c.end) << c.rule;
    }
}

TEST(KestruneText, TimesTravelAsWallClockTextsOfTheNamedZone) {
    EXPECT_EQ(parseTime("2024-03-10 17:00:00", Calendar::utc()), utc(2024, 3, 10, 17));
    // The service's stamps are Pacific time: daylight saving time in May (UTC-7).
    EXPECT_EQ(parseTime("2024-05-01 10:00:00", pacific()), utc(2024, 5, 1, 17));
    EXPECT_EQ(parseTime("2024-01-15 10:00:00", pacific()), utc(2024, 1, 15, 18));
    for (const char* bad :
         {"", "2024-05-01", "2024-05-01T10:00:00", "2024-05-01 10:00:00Z", " 2024-05-01 10:00:00",
          "0000-00-00 00:00:00", "2024-02-30 10:00:00", "2024-05-01 24:00:00", "2024-05-01 10:60:00",
          "2024-05-01 10:00:60", "2024-+5-01 10:00:00"}) {
        EXPECT_FALSE(parseTime(bad, Calendar::utc())) << bad;
    }
    EXPECT_EQ(formatTime(utc(2024, 7, 1, 14), Calendar::utc()), "2024-07-01 14:00:00");
    EXPECT_EQ(formatTime(utc(2024, 7, 1, 14, 5, 9), test::berlin()), "2024-07-01 16:05:09");
}

} // namespace
} // namespace harbinet
