// Cutting text to a byte limit never splits a UTF-8 character, so a cut text stays valid UTF-8.
#include "Records/TextLimits.h"

#include <gtest/gtest.h>
#include <string>

namespace harbinet {
namespace {

TEST(TextLimitsTest, CutsOnWholeCharacters) {
    // "aä€𝄞": one, two, three and four bytes, ending at bytes 1, 3, 6 and 10.
    const std::string mixed = "a\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E";
    const struct {
        std::string text;
        std::size_t limit;
        std::size_t kept;
    } cases[] = {
        {"", 0, 0},
        {"abc", 5, 3},
        {"abc", 3, 3},
        {"abc", 2, 2},
        {"abc", 0, 0},
        {mixed, 0, 0},
        {mixed, 1, 1},
        {mixed, 2, 1},
        {mixed, 3, 3},
        {mixed, 4, 3},
        {mixed, 5, 3},
        {mixed, 6, 6},
        {mixed, 7, 6},
        {mixed, 8, 6},
        {mixed, 9, 6},
        {mixed, 10, 10},
        {mixed, 11, 10},
        // Not UTF-8: at most three continuation bytes are given back.
        {std::string(6, '\x80'), 5, 2},
        {"\xFF\xFF\xFF", 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textLimits::cut(c.text, c.limit), c.text.substr(0, c.kept))
            << c.text.size() << " cut to " << c.limit;
        std::string inPlace = c.text;
        textLimits::cutInPlace(inPlace, c.limit);
        EXPECT_EQ(inPlace, c.text.substr(0, c.kept));
    }
}

} // namespace
} // namespace harbinet
