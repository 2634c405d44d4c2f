// Guards the event card's time line (occurrences, negative lengths, all-day spans, overnight
// events), its bar colour from the first category, and which texts privacy hides.
#include "App/UI/MediumDate.h"
#include "Features/Day/DetailLogic.h"
#include "Util/DayKey.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

// Hours may run past 23 to reach the next day: hour 25 on 15 December is 1:00 on the 16th, which
// the overnight case uses.
Instant detailAt(DayKey day, int hour, int minute = 0) {
    return day.startIn(Calendar::utc()) + std::chrono::hours{hour} + std::chrono::minutes{minute};
}

// The 1st and the 15th are both Tuesdays, so the second can be a weekly occurrence of a series
// that starts on the first.
const DayKey dec1 = DayKey::from(2026, 12, 1);
const DayKey dec15 = DayKey::from(2026, 12, 15);
const DayKey dec17 = DayKey::from(2026, 12, 17);

TEST(DetailLogic, TimeTexts) {
    // The locale is fixed, because the month names and date order in the expected texts would
    // otherwise follow the machine's settings.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char* name;
        CalendarEvent event;
        // Empty means the event was not opened on an occurrence, so its own start is used.
        std::optional<Instant> instanceStart;
        bool use24Hour;
        QString expected;
    };
    // The occurrence runs from 9:00 on the 15th for the series' 90 minutes, to 10:30. An end
    // before the start is pulled up to the start. All-day ends name the last day itself, so noon
    // on the 15th to noon on the 17th is three days.
    const Case cases[] = {
        // An occurrence keeps the series' length from its own start.
        {"occurrence", CalendarEvent("Standup", detailAt(dec1, 9), detailAt(dec1, 10, 30), false),
         detailAt(dec15, 9), false, "Tuesday, December 15, 2026 9:00 AM \u2013 10:30 AM"},
        {"end before start", CalendarEvent("Oops", detailAt(dec15, 9), detailAt(dec15, 8), false),
         std::nullopt, false, "Tuesday, December 15, 2026 9:00 AM \u2013 9:00 AM"},
        {"overnight shows the end time only",
         CalendarEvent("Flight", detailAt(dec15, 23), detailAt(dec15, 25), false), std::nullopt, false,
         "Tuesday, December 15, 2026 11:00 PM \u2013 1:00 AM"},
        {"end time per Use24Hour",
         CalendarEvent("Review", detailAt(dec15, 13), detailAt(dec15, 14, 30), false), std::nullopt, true,
         "Tuesday, December 15, 2026 1:00 PM \u2013 14:30"},
        {"one all-day day", CalendarEvent("Holiday", dec15.noonUTC(), dec15.noonUTC(), true), std::nullopt,
         false, "Tuesday, December 15, 2026"},
        {"three all-day days", CalendarEvent("Trip", dec15.noonUTC(), dec17.noonUTC(), true), std::nullopt,
         false, "Tuesday, December 15, 2026 \u2013 Dec 17, 2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detailLogic::timeText(c.event, c.instanceStart, Calendar::utc(), c.use24Hour, us),
                  c.expected)
            << c.name;
    }
    EXPECT_EQ(mediumDate(QDate(2026, 12, 17), QLocale(QLocale::English, QLocale::UnitedKingdom)),
              "17 Dec 2026");
}

// There are two fallbacks: a missing or unknown first category gives 0xFF1A8FE3, while a stored
// category whose colour is not readable as hex gives 0xFF4A90D9.
TEST(DetailLogic, BarColourFromTheFirstCategory) {
    const std::vector<Category> stored{{1, "Work", "FF0000"}, {2, "Broken", "nothex"}, {3, "Home", "00FF00"}};
    const auto colour = [&](std::vector<std::string> categories) {
        // The times are left empty, since the colour depends on the categories alone.
        CalendarEvent e("x", {}, {}, false);
        e.categories = std::move(categories);
        return detailLogic::barColor(e, stored);
    };
    EXPECT_EQ(colour({}), 0xFF1A8FE3u);
    EXPECT_EQ(colour({"work"}), 0xFF1A8FE3u);            // names match exactly, case included
    EXPECT_EQ(colour({"Unknown", "Work"}), 0xFF1A8FE3u); // only the first category counts
    EXPECT_EQ(colour({"Broken"}), 0xFF4A90D9u);
    EXPECT_EQ(colour({"Home", "Work"}), 0xFF00FF00u);
    EXPECT_EQ(detailLogic::barColor(CalendarEvent("x", {}, {}, false), {}), 0xFF1A8FE3u);
}

// Hiding needs both the private mark and the setting being off; either one changed brings title
// and note back. An empty note is not shown whatever the setting.
TEST(DetailLogic, PrivacyHidesTitleAndNoteOnly) {
    CalendarEvent e("Salary talk", {}, {}, false);
    e.note = "bring numbers";
    e.isPrivate = true;
    EXPECT_EQ(detailLogic::title(e, false), "Private");
    EXPECT_FALSE(detailLogic::showsNote(e, false));
    EXPECT_EQ(detailLogic::title(e, true), "Salary talk");
    EXPECT_TRUE(detailLogic::showsNote(e, true));
    e.isPrivate = false;
    EXPECT_TRUE(detailLogic::showsNote(e, false));
    e.note.clear();
    EXPECT_FALSE(detailLogic::showsNote(e, true));
    EXPECT_EQ(detailLogic::contactsText("Ann\tBob"), "Ann, Bob");
}

} // namespace
} // namespace harbinet
