// Guards the Search window: when a search runs (two user-perceived characters), its empty
// states, the captions of matches (all-day day, time, " · repeats", location), the limit of
// 200 latest matches, deleted events left out, and a press or a key opening the stored event.
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/UI/MediumDate.h"
#include "Features/Lists/ListLogic.h"
#include "Features/Lists/SearchView.h"
#include "ListsFixture.h"
#include "QtSupport/WidgetInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

// Checks the text rules on plain values first, then drives a real search view over the fixture's
// temporary store. A Search test saves events, sets the text, and reads the outcome as results, as
// listed rows with their labels, or as the empty state. The view is built on the first call of
// `view()` and kept for the test, so one text follows another as in a used window. Openings land
// in the fixture's `opened` and no editor is needed.
TEST(SearchText, ASearchRunsFromTwoUserPerceivedCharacters) {
    struct Case {
        QString text;
        bool runs;
    };
    // The length is counted in grapheme clusters, not in QChars. The family emoji takes 8 UTF-16
    // units (three surrogate pairs and two joiners) and must not search, while the two faces take
    // 4 units and must.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("a"), false},
        {QStringLiteral(" "), false},
        {QStringLiteral("  "), true}, // spaces count, nothing is trimmed
        {QStringLiteral("ab"), true},
        {QStringLiteral("e\u0301"), false}, // e + combining acute: one character
        {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), false}, // one family emoji
        {QStringLiteral("\U0001F600\U0001F600"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(listLogic::searchRuns(c.text), c.runs);
        // The message is chosen from the text alone, so for a text that runs it says "No matches"
        // without knowing the results; the view has to show it just when nothing was found.
        EXPECT_EQ(listLogic::emptySearchText(c.text), c.runs ? "No matches" : "Type to search");
    }
}

TEST(SearchText, MediumDatesDropTheWeekdayAndShortenTheMonth) {
    // One day in three locales: the order of day and month, the comma and the dot come from the
    // locale. German leaves "März" whole, so a fixed cut to three letters would be wrong.
    const QDate march5(2024, 3, 5);
    EXPECT_EQ(mediumDate(march5, QLocale(QLocale::English, QLocale::UnitedStates)), "Mar 5, 2024");
    EXPECT_EQ(mediumDate(march5, QLocale(QLocale::English, QLocale::UnitedKingdom)), "5 Mar 2024");
    EXPECT_EQ(mediumDate(march5, QLocale(QLocale::German, QLocale::Germany)), "5. März 2024");
}

// TEST_F needs a testing::Test base, which the lists fixture is joined with here.
struct Search : testing::Test, ListsFixture {
    // Returns the id the store gave the event. The parameter is a copy unless the caller moves, so
    // a test can go on using its own event.
    std::int64_t save(CalendarEvent event) { return *store().save(std::move(event)).autoid; }
    SearchView& view() {
        if (!view_) {
            view_ = std::make_unique<SearchView>(model->services(), openEditor());
        }
        return *view_;
    }
    // Subjects in result order, so a comparison checks the sorting as well as the matches.
    std::vector<std::string> subjects() {
        std::vector<std::string> out;
        for (const auto& e : view().results()) {
            out.push_back(e.subject);
        }
        return out;
    }
    // Declared in the derived struct, so it is destroyed before the fixture's model and `opened`,
    // which the view reaches through the services and the editor callback.
    std::unique_ptr<SearchView> view_;
};

TEST_F(Search, EmptyStatesFollowTheTextAndTheMatches) {
    save(CalendarEvent("Dentist", local(5, 10), local(5, 11), false));
    struct Case {
        const char* text;
        const char* emptyState; // none: the list shows
        std::size_t rows;
    };
    // The order of the cases matters, as one view runs through them all: "t" follows "DENT", which
    // had listed a row, and so proves that a list is cleared. "DENT" also shows that case is
    // ignored.
    const Case cases[] = {
        {"", "Type to search", 0}, {"d", "Type to search", 0}, {"de", nullptr, 1}, {"zq", "No matches", 0},
        {"DENT", nullptr, 1},      {"t", "Type to search", 0}, // back to one character: the list empties
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        view().setText(QString::fromUtf8(c.text));
        auto* empty = shownEmptyState(view());
        if (c.emptyState != nullptr) {
            ASSERT_NE(empty, nullptr);
            EXPECT_EQ(empty->text(), c.emptyState);
            EXPECT_EQ(empty->symbol(), "magnifyingglass");
        } else {
            EXPECT_EQ(empty, nullptr);
        }
        // Results and row widgets are counted apart, so rows left over from the text before would
        // be noticed.
        EXPECT_EQ(view().results().size(), c.rows);
        EXPECT_EQ(listedRows(view()).size(), c.rows);
    }
}

TEST_F(Search, RowsCaptionTheDateRepeatsAndLocation) {
    CalendarEvent series("Team sync", local(4, 10), local(4, 11), false);
    series.rrule = "FREQ=WEEKLY";
    series.location = "Room 4";
    const std::int64_t seriesId = save(series);
    CalendarEvent moved("Team sync (moved)", local(11, 15, 30), local(11, 16), false);
    // These two fields make the event a detached occurrence: it stands for the one due on 11 March
    // at 10:00 but starts at 15:30, and the caption must show the latter.
    moved.parentId = seriesId;
    moved.originalInstanceDate = local(11, 10);
    save(moved);
    // An all-day event is stored at noon UTC of its day. Captioned like a timed one it would read
    // 1:00 PM in Berlin.
    CalendarEvent allDay("Team offsite", DayKey::from(2024, 3, 5).noonUTC(),
                         DayKey::from(2024, 3, 5).noonUTC(), true);
    save(allDay);

    view().setText(QStringLiteral("team"));
    const auto rows = listedRows(view());
    ASSERT_EQ(rows.size(), 3u);
    // Latest start first; the series once, at its first start; its detached occurrence on
    // its own, without " · repeats".
    EXPECT_EQ(labelText(*rows[0], "title"), "Team sync (moved)");
    EXPECT_EQ(labelText(*rows[0], "caption"), "Mar 11, 2024, 3:30 PM");
    EXPECT_EQ(labelText(*rows[1], "title"), "Team offsite");
    EXPECT_EQ(labelText(*rows[1], "caption"), "Mar 5, 2024");
    EXPECT_EQ(labelText(*rows[2], "title"), "Team sync");
    EXPECT_EQ(labelText(*rows[2], "caption"), "Mar 4, 2024, 10:00 AM \u00B7 repeats \u00B7 Room 4");
}

TEST_F(Search, AnAllDayEventKeepsItsDayInEveryZone) {
    CalendarEvent allDay("Holiday", DayKey::from(2024, 3, 5).noonUTC(), DayKey::from(2024, 3, 5).noonUTC(),
                         true);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Noon UTC on 5 March is already 02:00 on 6 March in Kiritimati (UTC+14) and 01:00 on 5 March
    // in Pago Pago (UTC-11). The day must therefore be taken in UTC and not in the calendar's
    // zone.
    for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC"}) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(listLogic::searchDetail(allDay, *Calendar::named(zone), us, false), "Mar 5, 2024");
    }
}

TEST_F(Search, ListsOnlyThe200LatestMatches) {
    std::vector<CalendarEvent> many;
    for (int i = 0; i < 205; ++i) {
        // Event i starts i hours after 1 March 00:00 UTC.
        const Instant start = DayKey::from(2024, 3, 1).startIn(Calendar::utc()) + std::chrono::hours{i};
        many.emplace_back("Match " + std::to_string(i), start, start + 1h, false);
    }
    store().saveAll(many);
    view().setText(QStringLiteral("match"));
    // Starts run from event 0 to event 204, an hour apart, so no two tie. The latest 200 are 204
    // down to 5; events 0 to 4 fall off, which needs the sorting to come before the cut.
    ASSERT_EQ(view().results().size(), 200u);
    EXPECT_EQ(view().results().front().subject, "Match 204");
    EXPECT_EQ(view().results().back().subject, "Match 5");
    EXPECT_EQ(listedRows(view()).size(), 200u);
}

TEST_F(Search, DeletedEventsAreNeverListedAndReturnOnceRestored) {
    const std::int64_t kept = save(CalendarEvent("Budget review", local(6, 9), local(6, 10), false));
    const std::int64_t gone = save(CalendarEvent("Budget draft", local(7, 9), local(7, 10), false));
    store().softDelete(gone);
    view().setText(QStringLiteral("budget"));
    EXPECT_EQ(subjects(), (std::vector<std::string>{"Budget review"}));
    model->editing().restore(gone);
    // A changed text makes the view search again, now with the restored event. It starts a day
    // later than the review and so comes first.
    view().setText(QStringLiteral("budge"));
    EXPECT_EQ(subjects(), (std::vector<std::string>{"Budget draft", "Budget review"}));
    (void)kept;
}

TEST_F(Search, ThePercentSignIsDroppedAndMarkupInTheTextIsJustText) {
    save(CalendarEvent("Pay 50 now", local(6, 9), local(6, 10), false));
    save(CalendarEvent("x' OR 1=1 --", local(7, 9), local(7, 10), false));
    // Without the sign the search is for "50". Matched literally, "50%" would find nothing, since
    // the subject goes on with " now".
    view().setText(QStringLiteral("50%"));
    EXPECT_EQ(subjects(), (std::vector<std::string>{"Pay 50 now"}));
    // Were this text to become part of the SQL, its OR would make the condition true for both
    // events; just the one that contains it may be listed.
    view().setText(QStringLiteral("' OR 1=1 --"));
    EXPECT_EQ(subjects(), (std::vector<std::string>{"x' OR 1=1 --"}));
}

TEST_F(Search, PressingARowOpensTheStoredEventAndKeepsTheResults) {
    CalendarEvent series("Yoga", local(4, 18), local(4, 19), false);
    series.rrule = "FREQ=WEEKLY";
    const std::int64_t id = save(series);
    view().setText(QStringLiteral("yoga"));
    auto* row = qobject_cast<QAbstractButton*>(listedRows(view()).at(0));
    ASSERT_NE(row, nullptr);
    row->click();
    // The empty start says that the series itself is opened, not one of its occurrences.
    EXPECT_EQ(opened, (std::vector<Opened>{{id, std::nullopt}}));
    EXPECT_EQ(view().results().size(), 1u);
}

// A match opens from the keyboard: Return in the field opens the first, Down reaches the rows,
// which show the focus and open on Return.
TEST_F(Search, MatchesOpenFromTheKeyboard) {
    const std::int64_t later = save(CalendarEvent("Yoga later", local(5, 18), local(5, 19), false));
    const std::int64_t earlier = save(CalendarEvent("Yoga", local(4, 18), local(4, 19), false));
    // A widget has the keyboard focus just while its window is active, so the view is shown and
    // activated before the focus checks.
    view().show();
    view().activateWindow();
    QApplication::setActiveWindow(&view());
    view().setText(QStringLiteral("yoga"));
    auto* field = view().findChild<QLineEdit*>(QStringLiteral("searchField"));
    field->setFocus();
    pressKey(field, Qt::Key_Return);
    // Return in the field takes the first row, which is the later event although it was saved
    // first.
    EXPECT_EQ(opened, (std::vector<Opened>{{later, std::nullopt}}));

    pressKey(field, Qt::Key_Down);
    auto* first = qobject_cast<QAbstractButton*>(listedRows(view()).at(0));
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(first->focusPolicy(), Qt::StrongFocus);
    pressKey(first, Qt::Key_Down);
    auto* second = qobject_cast<QAbstractButton*>(listedRows(view()).at(1));
    ASSERT_TRUE(second->hasFocus());
    pressKey(second, Qt::Key_Return);
    settle(200); // the press shows for a moment before it clicks
    // The opening from the field is still recorded before this one, hence the last entry.
    EXPECT_EQ(opened.back(), (Opened{earlier, std::nullopt}));
}

} // namespace
} // namespace harbinet::test
