// Colour text to and from 0xAARRGGBB, the BGR swap, category colours and an occurrence's last day.
#include "Records/Category.h"
#include "Records/EventInstance.h"
#include "Util/Calendar.h"
#include "Util/ColorHex.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

// Checks small value functions with no shared state: colour text is parsed, formatted and swapped,
// a category turns its text into a colour, and an event gives its last day in a calendar. Parsing
// trims blanks and tabs, allows one '#' and then wants exactly six hex digits. Anything else gives
// no value, for which a category has its own fallback colour.
TEST(ColorHexTest, Argb) {
    const struct {
        const char* text;
        std::optional<Argb> expected;
    } cases[] = {
        {"#4A90D9", 0xFF4A90D9u},   {" 4a90d9\t", 0xFF4A90D9u},
        {"4A90D", std::nullopt},    {"GHIJKL", std::nullopt},
        {"##4A90D9", std::nullopt}, {"-4A90D", std::nullopt},
        {"000000", 0xFF000000u},    {"\f4A90D9", std::nullopt},
        {"4A90D9\v", std::nullopt}, // line breaks are not blanks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colorHex::argb(c.text), c.expected) << c.text;
    }
}

TEST(ColorHexTest, HexAndSwap) {
    EXPECT_EQ(colorHex::hex(0xFF4A90D9u), "4A90D9");
    // The number is padded to six digits, and the top byte is dropped, as the line above shows
    // with its FF.
    EXPECT_EQ(colorHex::hex(255), "0000FF");
    EXPECT_EQ(colorHex::swapBGR("#112233"), "332211");
    // Blanks are trimmed even when the text is not six characters long and so is not swapped.
    EXPECT_EQ(colorHex::swapBGR(" abc "), "abc");
    // Six characters are counted as characters, not bytes: "aé€" is three and stays whole;
    // "ab€d€f" is six and swaps pairs of characters.
    EXPECT_EQ(colorHex::swapBGR("a\u00e9\u20ac"), "a\u00e9\u20ac");
    EXPECT_EQ(colorHex::swapBGR("ab\u20acd\u20acf"), "\u20acf\u20acdab");
    EXPECT_EQ(colorHex::palette[0], "E7A1A2");
    EXPECT_EQ(colorHex::palette[24], "93446B");
}

TEST(CategoryTest, ArgbFallsBackToBlue) {
    EXPECT_EQ((Category{1, "Work", "C11A25", 15}.argb()), 0xFFC11A25u);
    EXPECT_EQ((Category{1, "Work", "not a colour", 15}.argb()), 0xFF4A90D9u);
}

// A timed event's end is exclusive: 00:00:00 on the 4th still gives the 3rd, and one second later
// gives the 4th.
TEST(EventInstanceTest, LastDay) {
    const auto& utc = Calendar::utc();
    const auto tokyo = *Calendar::named("Asia/Tokyo");
    const auto at = [&](int d, int h, int s = 0) { return utc.compose({2024, 3, d, h, 0, s, 0}); };
    EventInstance timed;
    timed.start = at(3, 22);
    timed.end = at(4, 0);
    EXPECT_EQ(timed.lastDay(utc), DayKey{20240303}) << "ending at midnight covers no part of the next day";
    timed.end = at(4, 0, 1);
    EXPECT_EQ(timed.lastDay(utc), DayKey{20240304});
    // An event of no length still has a day, the one it starts on.
    timed.end = timed.start;
    EXPECT_EQ(timed.lastDay(utc), DayKey{20240303});
    EXPECT_EQ(timed.lastDay(tokyo), DayKey{20240304}) << "22:00 UTC is the next morning in Tokyo";

    EventInstance allDay;
    // An all-day event's end lies on its last day, which counts. Noon UTC on the 5th is 21:00 in
    // Tokyo and 02:00 in Honolulu, so the 5th is expected in both.
    allDay.isAllDay = true;
    allDay.start = at(3, 12);
    allDay.end = at(5, 12);
    EXPECT_EQ(allDay.lastDay(tokyo), DayKey{20240305});
    EXPECT_EQ(allDay.lastDay(*Calendar::named("Pacific/Honolulu")), DayKey{20240305});
}

} // namespace
} // namespace harbinet
