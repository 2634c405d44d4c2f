// Records: defaults of a new event, derived values, source kinds and alarm states.
#include "Records/AlarmRecord.h"
#include "Records/CalendarEvent.h"
#include "Records/Source.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

// Builds small record values in memory and checks what their constructors, derived getters and
// conversions give back. The tests share no state and can run in any order. Optional results mark
// input that has no valid value, such as an unknown raw state or a time out of range.
TEST(CalendarEventTest, NewEventHasTheDocumentedDefaults) {
    // The clock is read on both sides of the construction, so the two time stamps can be checked
    // by range. The bounds are inclusive because all readings may fall on the same tick.
    const auto before = currentInstant();
    const CalendarEvent e("Lunch", instantFromMillis(1000), instantFromMillis(2000), false);
    const auto after = currentInstant();
    EXPECT_FALSE(e.autoid.has_value());
    EXPECT_EQ(e.id(), 0);
    EXPECT_EQ(e.sourceId, "local");
    EXPECT_EQ(e.alarmMins, -1);
    EXPECT_EQ(e.busyStatus, 2);
    EXPECT_FALSE(e.colorInt.has_value());
    EXPECT_TRUE(e.categories.empty());
    EXPECT_FALSE(e.deleted);
    EXPECT_FALSE(e.dirty);
    EXPECT_GE(e.createDate, before);
    EXPECT_LE(e.createDate, after);
    EXPECT_GE(e.modifiedPC, before);
    EXPECT_LE(e.modifiedPC, after);
}

TEST(CalendarEventTest, DerivedValues) {
    // The end lies 4000 ms before the start, so a plain subtraction would give a negative
    // duration.
    CalendarEvent e("x", instantFromMillis(5000), instantFromMillis(1000), false);
    EXPECT_EQ(e.duration(), 0.0) << "an end before the start gives no duration";
    EXPECT_EQ(e.primaryCategory(), "");
    // Stored order decides, not the alphabet: "B" comes first in the list and wins over "A".
    e.categories = {"B", "A"};
    EXPECT_EQ(e.primaryCategory(), "B");

    EXPECT_FALSE(e.isRecurring());
    e.exceptionDates = {"20260101"};
    EXPECT_FALSE(e.isRecurring()) << "exception dates alone do not make a series";
    e.customDates = {"20260102"};
    EXPECT_TRUE(e.isRecurring());
}

TEST(SourceTest, DisplayNameDefaultsToTheKindsName) {
    EXPECT_EQ(Source("g", SourceKind::google, std::nullopt, "", true, 15).displayName, "Google Calendar");
    // An empty string counts as a given name; only nullopt falls back to the kind's name.
    EXPECT_EQ(Source("g", SourceKind::google, std::string(), "", true, 15).displayName, "");
}

TEST(SourceKindTest, RawValuesRoundTripAndAreCaseSensitive) {
    for (auto kind : sourceKind::allCases) {
        EXPECT_EQ(sourceKind::fromRawValue(sourceKind::rawValue(kind)), kind);
    }
    EXPECT_EQ(sourceKind::fromRawValue("google"), SourceKind::google);
    EXPECT_FALSE(sourceKind::fromRawValue("Google").has_value());
}

TEST(AlarmRecordTest, OnlyZeroToTwoAreStates) {
    EXPECT_EQ(AlarmRecord::stateFromRaw(2), AlarmRecord::State::dismissed);
    EXPECT_FALSE(AlarmRecord::stateFromRaw(3).has_value());
    EXPECT_FALSE(AlarmRecord::stateFromRaw(-1).has_value());
}

TEST(InstantTest, SecondsRoundHalfAwayFromZero) {
    // 1.0005 s is 1000.5 ms. The negative case tells this rounding from adding a half and
    // flooring, which would give -1000.
    EXPECT_EQ(millisSinceEpoch(*instantFromSeconds(1.0005)), 1001);
    EXPECT_EQ(millisSinceEpoch(*instantFromSeconds(-1.0005)), -1001);
    EXPECT_FALSE(instantFromSeconds(1e300).has_value());
}

} // namespace
} // namespace harbinet
