// UTF-8 from outside is repaired with U+FFFD and trimmed of Unicode white space at both ends only.
#include "Util/UnicodeText.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(UnicodeTextTest, RepairsIllFormedSequences) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain \xC3\xA9t\xC3\xA9", "plain \xC3\xA9t\xC3\xA9"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD"},
        {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
        {"", ""},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(unicodeText::repaired(bytes), expected) << bytes;
    }
}

TEST(UnicodeTextTest, TrimsWhiteSpaceAtTheEndsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"  text  ", "text"},
        {"\n\t\r text \r\n", "text"},
        {"\xC2\xA0\xE3\x80\x80text\xE2\x80\x83\xE2\x80\xA8",
         "text"}, // no-break, ideographic, em space, line separator
        {"a  \n b", "a  \n b"},
        {" \xEF\xBF\xBD ", "\xEF\xBF\xBD"},
        {" \xFF ", "\xFF"}, // an ill-formed byte is not white space
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(unicodeText::trimmed(text), expected) << text;
    }
}

} // namespace
} // namespace harbinet
