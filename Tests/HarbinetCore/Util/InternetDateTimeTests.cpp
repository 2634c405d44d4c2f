// parseInternetDateTime reads RFC 3339 date-times with a zone designator (section 5.6) and
// nothing else: every connector reads its services' date-times through it, so a text one
// service's reader took and another's refused can no longer read differently.
#include "Support/TestTimes.h"
#include "Util/InternetDateTime.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using test::utc;

TEST(InternetDateTimeTest, ReadsDateTimesWithAZoneAndNothingElse) {
    const struct {
        const char* text;
        std::optional<Instant> expected;
    } cases[] = {
        {"2024-05-01T10:00:00.123Z", utc(2024, 5, 1, 10) + 123ms},
        {"2024-05-01T10:00:00Z", utc(2024, 5, 1, 10)},
        {"2024-05-01T10:00:00.5+02:00", utc(2024, 5, 1, 8) + 500ms},
        {"2024-05-01T10:00:00.123456789Z", utc(2024, 5, 1, 10) + 123ms}, // sub-millisecond digits dropped
        {"2024-05-01T01:30:00-05:30", utc(2024, 5, 1, 7)},
        {"2024-12-31T23:00:00-01:00", utc(2025, 1, 1)},
        {"1969-12-31T23:59:59.5Z", utc(1969, 12, 31, 23, 59, 59) + 500ms},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T10:00:00", std::nullopt}, // no designator: would depend on the user's zone
        {"2024-05-01T10:00:00.123", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-05-01 10:00:00Z", std::nullopt},
        {"2024-05-01T10:00Z", std::nullopt},
        {"2024-05-01T10:00:00.Z", std::nullopt},
        {"2024-05-01T10:00:00+0200", std::nullopt}, // RFC 3339's offset has its colon
        {"2024-05-01T10:00:00+02", std::nullopt},
        {"2024-05-01T10:00:00+24:00", std::nullopt},
        {"2024-05-01T10:00:00Z ", std::nullopt},
        {"2024-05-01T10:00:00Z junk", std::nullopt},
        {"2023-02-29T10:00:00Z", std::nullopt},
        {"2024-13-01T10:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T10:60:00Z", std::nullopt},
        {"2024-05-01T10:00:60Z", std::nullopt},
        {"2024-5-1T10:00:00Z", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseInternetDateTime(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace harbinet
