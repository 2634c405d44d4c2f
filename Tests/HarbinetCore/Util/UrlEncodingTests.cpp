// The one percent-encoder: an outside id stays exactly one path segment, a text stays one
// query value or form value, and nothing it encodes can read as a separator of the address.
#include "Util/UrlEncoding.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(UrlEncodingTest, IdsAndValuesCannotLeaveTheirPlace) {
    const struct {
        const char* text;
        const char* segment; // pathSegment
        const char* query;   // queryComponent
        const char* form;    // formValue
    } cases[] = {
        {.text = "12345", .segment = "12345", .query = "12345", .form = "12345"},
        {.text = "abc_123-x.y~z",
         .segment = "abc_123-x.y~z",
         .query = "abc_123-x.y~z",
         .form = "abc_123-x.y~z"},
        // A Graph id ends in base64's "=": a sub-delimiter a path allows, but a service may read
        // it as key syntax, so it is sent encoded.
        {.text = "AAMkAGI2TG93AAA=",
         .segment = "AAMkAGI2TG93AAA%3D",
         .query = "AAMkAGI2TG93AAA%3D",
         .form = "AAMkAGI2TG93AAA%3D"},
        {.text = "team@group.example",
         .segment = "team%40group.example",
         .query = "team@group.example",
         .form = "team%40group.example"},
        {.text = "a/b", .segment = "a%2Fb", .query = "a/b", .form = "a%2Fb"},
        {.text = "../me/mailFolders",
         .segment = "..%2Fme%2FmailFolders",
         .query = "../me/mailFolders",
         .form = "..%2Fme%2FmailFolders"},
        {.text = "..", .segment = "%2E%2E", .query = "..", .form = ".."},
        {.text = ".", .segment = "%2E", .query = ".", .form = "."},
        {.text = "...", .segment = "%2E%2E%2E", .query = "...", .form = "..."},
        {.text = "a..b", .segment = "a..b", .query = "a..b", .form = "a..b"},
        {.text = "x?y#z", .segment = "x%3Fy%23z", .query = "x?y%23z", .form = "x%3Fy%23z"},
        {.text = "a b&c=d+e%",
         .segment = "a%20b%26c%3Dd%2Be%25",
         .query = "a%20b%26c%3Dd%2Be%25",
         .form = "a%20b%26c%3Dd%2Be%25"},
        {.text = "!$&'()*+,;=:",
         .segment = "%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A",
         .query = "!$%26'()*%2B,;%3D:",
         .form = "%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A"},
        {.text = "(StartTime ge 2025-01-10T05:00:00Z)",
         .segment = "%28StartTime%20ge%202025-01-10T05%3A00%3A00Z%29",
         .query = "(StartTime%20ge%202025-01-10T05:00:00Z)",
         .form = "%28StartTime%20ge%202025-01-10T05%3A00%3A00Z%29"},
        {.text = "caf\xC3\xA9", .segment = "caf%C3%A9", .query = "caf%C3%A9", .form = "caf%C3%A9"},
        {.text = "\x7F\x01", .segment = "%7F%01", .query = "%7F%01", .form = "%7F%01"},
        {.text = "", .segment = "", .query = "", .form = ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(urlEncoding::pathSegment(c.text), c.segment) << c.text;
        EXPECT_EQ(urlEncoding::queryComponent(c.text), c.query) << c.text;
        EXPECT_EQ(urlEncoding::formValue(c.text), c.form) << c.text;
        EXPECT_EQ(urlEncoding::percentDecode(c.segment), c.text) << c.text;
    }
}

} // namespace
} // namespace harbinet
