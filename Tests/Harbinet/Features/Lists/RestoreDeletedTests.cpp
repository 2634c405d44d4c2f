// Guards the Restore Deleted window: its empty state, the order of the deleted events, a
// Restore that brings back a series with its detached occurrences and re-reads the list, and
// a list read only on showing and after a Restore.
#include "App/Model/ModelServices.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Features/Lists/ListLogic.h"
#include "Features/Lists/RestoreDeletedView.h"
#include "ListsFixture.h"

#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

struct RestoreDeleted : testing::Test, ListsFixture {
    std::int64_t save(CalendarEvent event) { return *store().save(std::move(event)).autoid; }
    // A deleted one-off event, deleted at `when`.
    std::int64_t deleted(const std::string& subject, Instant when) {
        CalendarEvent event(subject, local(10, 9), local(10, 10), false);
        event.deleted = true;
        event.modifiedPC = when;
        return save(event);
    }
    RestoreDeletedView& view() {
        if (!view_) {
            view_ = std::make_unique<RestoreDeletedView>(model->services(), model->editing());
            view_->show();
        }
        return *view_;
    }
    std::unique_ptr<RestoreDeletedView> view_;
};

TEST_F(RestoreDeleted, NothingDeletedShowsNothingToRestore) {
    save(CalendarEvent("Kept", local(10, 9), local(10, 10), false));
    auto* empty = shownEmptyState(view());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "Nothing to restore");
    EXPECT_EQ(empty->symbol(), "trash");
}

TEST_F(RestoreDeleted, RowsListTheLastDeletedFirstWithTheTimeOfDeletion) {
    deleted("Older", local(18, 8, 15));
    deleted("Newer", local(19, 17, 45));
    const auto rows = listedRows(view());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(labelText(*rows[0], "title"), "Newer");
    EXPECT_EQ(labelText(*rows[0], "caption"), "Mar 10, 2024, 9:00 AM \u00B7 Deleted Mar 19, 2024, 5:45 PM");
    EXPECT_EQ(labelText(*rows[1], "title"), "Older");
    EXPECT_EQ(labelText(*rows[1], "caption"), "Mar 10, 2024, 9:00 AM \u00B7 Deleted Mar 18, 2024, 8:15 AM");
}

// The times follow "Use24Hour", as the panel, the day view and the tray do, not the locale.
TEST_F(RestoreDeleted, TimesFollowTheHourFormOfThePanel) {
    preferences.set(pref::use24Hour, true);
    deleted("Newer", local(19, 17, 45));
    const auto rows = listedRows(view());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(labelText(*rows[0], "caption"), "Mar 10, 2024, 9:00 \u00B7 Deleted Mar 19, 2024, 17:45");
    EXPECT_TRUE(listLogic::uses24Hour(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_FALSE(listLogic::uses24Hour(QLocale(QLocale::English, QLocale::UnitedStates)));
}

TEST_F(RestoreDeleted, RestoringTheOnlySeriesBringsBackItsOccurrencesAndShowsTheEmptyState) {
    CalendarEvent series("Stand-up", local(4, 9), local(4, 9, 15), false);
    series.rrule = "FREQ=DAILY";
    const std::int64_t master = save(series);
    CalendarEvent detached("Stand-up (late)", local(6, 10), local(6, 10, 15), false);
    detached.parentId = master;
    detached.originalInstanceDate = local(6, 9);
    const std::int64_t occurrence = save(detached);
    store().softDelete(master);
    ASSERT_TRUE(store().event(occurrence)->deleted);

    auto rows = listedRows(view());
    ASSERT_EQ(rows.size(), 1u); // the detached occurrence is not listed on its own
    EXPECT_EQ(labelText(*rows[0], "title"), "Stand-up");
    click(*rows[0], "restore");

    EXPECT_FALSE(store().event(master)->deleted);
    EXPECT_FALSE(store().event(occurrence)->deleted);
    EXPECT_TRUE(view().items().empty());
    EXPECT_TRUE(listedRows(view()).empty());
    auto* empty = shownEmptyState(view());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "Nothing to restore");
}

TEST_F(RestoreDeleted, TheListIsReadOnShowingAndAfterARestoreOnly) {
    const std::int64_t first = deleted("First", local(18, 8));
    EXPECT_EQ(view().items().size(), 1u);
    const std::int64_t later = save(CalendarEvent("Deleted meanwhile", local(10, 9), local(10, 10), false));
    store().softDelete(later);
    EXPECT_EQ(view().items().size(), 1u);
    view().hide();
    view().show(); // brought forward again: still the same list
    EXPECT_EQ(view().items().size(), 1u);

    view().restore(first);
    ASSERT_EQ(view().items().size(), 1u);
    EXPECT_EQ(view().items()[0].subject, "Deleted meanwhile");
}

} // namespace
} // namespace harbinet::test
