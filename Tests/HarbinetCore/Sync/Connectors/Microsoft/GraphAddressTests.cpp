// Graph addresses: only links on the Graph root's own scheme, host and port are followed with
// the account's token.
#include "Sync/Connectors/Microsoft/GraphAddress.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(GraphSameOrigin, OnlyTheRootsSchemeHostAndPort) {
    const char* root = "https://graph.microsoft.com/v1.0";
    struct Case {
        const char* link;
        bool same;
    };
    const Case cases[] = {
        {"https://graph.microsoft.com/v1.0/me/calendars?$skiptoken=x", true},
        {"https://GRAPH.microsoft.com:443/v1.0/me/calendarView/delta?$deltatoken=y", true},
        {"HTTPS://graph.microsoft.com/beta/me", true},
        {"http://graph.microsoft.com/v1.0/me", false},
        {"https://graph.microsoft.com:8443/v1.0/me", false},
        {"https://evil.example/v1.0/me", false},
        {"https://graph.microsoft.com.evil.example/v1.0", false},
        {"https://graph.microsoft.com@evil.example/v1.0", false},
        {"https://user@graph.microsoft.com/v1.0", false},
        {"https://graph.microsoft.com\\@evil.example/", false},
        {"https://graph.microsoft.com/v1.0/me\r\nHost: evil", false},
        {"/v1.0/me/calendars", false},
        {"ftp://graph.microsoft.com/v1.0", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphAddress::sameOrigin(c.link, root), c.same) << c.link;
    }
    EXPECT_TRUE(graphAddress::sameOrigin("http://127.0.0.1:8080/v1.0/x", "http://127.0.0.1:8080/v1.0"));
    EXPECT_FALSE(graphAddress::sameOrigin("http://127.0.0.1:8081/v1.0/x", "http://127.0.0.1:8080/v1.0"));
    EXPECT_TRUE(graphAddress::sameOrigin("http://[::1]:8080/v1.0/x", "http://[::1]:8080/v1.0"));
}

} // namespace
} // namespace harbinet
