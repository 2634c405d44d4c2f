// Guards the Alarms window on a fake clock: the empty state and disabled bar, Reschedule,
// Snooze All and Dismiss All over every due alarm (on a copy of the list, which each
// reschedule replaces), Dismiss and Open of one row, and the stepper's range.
#include "App/Model/DueAlarms.h"
#include "App/Model/ModelServices.h"
#include "Features/Lists/AlarmListView.h"
#include "Features/Lists/ListRows.h"
#include "ListsFixture.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QSpinBox>
#include <chrono>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

struct AlarmList : testing::Test, ListsFixture {
    // Two alarms due at 13:00: one fired 12:30, one fires now.
    void addTwoDue() {
        call = add("Call Anna", local(20, 13, 30), 60); // fired 12:30
        dentist = add("Dentist", local(20, 14), 60);    // fires 13:00
        CalendarEvent withPlace = *store().event(dentist);
        withPlace.location = "Dr. Lee <b>2nd floor</b>";
        store().save(withPlace);
        rebuild();
        ASSERT_EQ(model->alarms().list().size(), 2u);
    }
    AlarmListView& view() {
        if (!view_) {
            view_ =
                std::make_unique<AlarmListView>(model->services(), model->alarms(), *alarms, openEditor());
        }
        return *view_;
    }
    std::optional<AlarmRecord> state(std::int64_t id, Instant start) { return store().alarmState(id, start); }

    std::int64_t call = 0;
    std::int64_t dentist = 0;
    std::unique_ptr<AlarmListView> view_;
};

// A window already shown with a few alarms, when hundreds more come due at once (a rebuild at
// start finds the alarms another program wrote): the new list fills the window, so its scroll
// bar shows and the rest can be scrolled to.
TEST_F(AlarmList, AListThatGrowsWhileShownFillsTheWindow) {
    addTwoDue();
    view().resize(460, 360);
    view().show();
    QCoreApplication::processEvents();
    ASSERT_EQ(listedRows(view()).size(), 2u);

    std::vector<DueAlarm> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back({.eventId = 1000 + i,
                        .instanceStart = local(20, 12) + std::chrono::minutes{i},
                        .fire = local(20, 12) + std::chrono::minutes{i},
                        .subject = "Call " + std::to_string(i),
                        .location = ""});
    }
    model->alarms().set(many);
    QCoreApplication::processEvents();
    auto* list = view().findChild<ListRows*>();
    int height = 0;
    for (QWidget* row : listedRows(view())) {
        height += row->height();
    }
    EXPECT_GE(height, list->viewport()->height());
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_TRUE(view().hasMore());
}

TEST_F(AlarmList, NothingDueShowsTheEmptyStateAndDisablesTheWholeBar) {
    auto* empty = shownEmptyState(view());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "No alarms due");
    EXPECT_EQ(empty->symbol(), "bell.slash");
    EXPECT_FALSE(view().findChild<QWidget*>("actionBar")->isEnabled());
    EXPECT_FALSE(view().findChild<QSpinBox*>("minutes")->isEnabled());
}

TEST_F(AlarmList, RowsShowSubjectStartAndLocationAsPlainText) {
    addTwoDue();
    EXPECT_EQ(shownEmptyState(view()), nullptr);
    EXPECT_TRUE(view().findChild<QWidget*>("actionBar")->isEnabled());
    const auto rows = listedRows(view());
    ASSERT_EQ(rows.size(), 2u);
    // In the model's order: the earlier fire time first. Times are Berlin's.
    EXPECT_EQ(labelText(*rows[0], "title"), "Call Anna");
    EXPECT_EQ(labelText(*rows[0], "caption"), "Mar 20, 2024, 1:30 PM");
    EXPECT_EQ(labelText(*rows[1], "title"), "Dentist");
    EXPECT_EQ(labelText(*rows[1], "caption"), "Mar 20, 2024, 2:00 PM \u00B7 Dr. Lee <b>2nd floor</b>");
    EXPECT_EQ(rows[1]->findChild<QLabel*>("caption")->textFormat(), Qt::PlainText);
    EXPECT_EQ(rows[1]->findChild<QAbstractButton*>("open")->toolTip(), "Open");
}

TEST_F(AlarmList, RescheduleSnoozesEveryDueAlarmUntilNowPlusTheMinutes) {
    addTwoDue();
    view().setMinutes(60);
    click(view(), "reschedule");
    EXPECT_TRUE(model->alarms().list().empty());
    EXPECT_NE(shownEmptyState(view()), nullptr);
    EXPECT_EQ(state(call, local(20, 13, 30))->state, AlarmRecord::State::snoozed);
    EXPECT_EQ(state(call, local(20, 13, 30))->snoozeUntil, local(20, 14));
    EXPECT_EQ(state(dentist, local(20, 14))->snoozeUntil, local(20, 14));
    // The record keeps the alarm's fire time.
    EXPECT_EQ(state(call, local(20, 13, 30))->fire, local(20, 12, 30));

    clockNow = local(20, 13, 59);
    alarms->refreshDue();
    EXPECT_TRUE(model->alarms().list().empty());
    clockNow = local(20, 14);
    alarms->refreshDue();
    EXPECT_EQ(model->alarms().list().size(), 2u);
    EXPECT_EQ(listedRows(view()).size(), 2u);
}

TEST_F(AlarmList, SnoozeAllUsesTheSnoozeSettingWithZeroCountingAsOneMinute) {
    preferences.set(pref::snoozeMinutes, 0);
    addTwoDue();
    click(view(), "snoozeAll");
    EXPECT_TRUE(model->alarms().list().empty());
    EXPECT_NE(shownEmptyState(view()), nullptr);
    EXPECT_EQ(state(call, local(20, 13, 30))->snoozeUntil, local(20, 13, 1));
    EXPECT_EQ(state(dentist, local(20, 14))->snoozeUntil, local(20, 13, 1));
    clockNow = local(20, 13, 1);
    alarms->refreshDue();
    EXPECT_EQ(model->alarms().list().size(), 2u);
}

TEST_F(AlarmList, DismissAllDismissesEveryDueAlarmForGood) {
    addTwoDue();
    click(view(), "dismissAll");
    EXPECT_TRUE(model->alarms().list().empty());
    EXPECT_NE(shownEmptyState(view()), nullptr);
    EXPECT_EQ(state(call, local(20, 13, 30))->state, AlarmRecord::State::dismissed);
    EXPECT_EQ(state(dentist, local(20, 14))->state, AlarmRecord::State::dismissed);
    clockNow = local(20, 15);
    alarms->refreshDue();
    EXPECT_TRUE(model->alarms().list().empty());
}

TEST_F(AlarmList, DismissingOneOfTwoLeavesTheOtherAndTheLastShowsTheEmptyState) {
    addTwoDue();
    click(*listedRows(view())[0], "dismiss");
    EXPECT_EQ(state(call, local(20, 13, 30))->state, AlarmRecord::State::dismissed);
    EXPECT_FALSE(state(dentist, local(20, 14)));
    auto rows = listedRows(view());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(labelText(*rows[0], "title"), "Dentist");
    EXPECT_EQ(shownEmptyState(view()), nullptr);

    click(*rows[0], "dismiss");
    EXPECT_TRUE(listedRows(view()).empty());
    EXPECT_NE(shownEmptyState(view()), nullptr);
    EXPECT_FALSE(view().findChild<QWidget*>("actionBar")->isEnabled());
}

TEST_F(AlarmList, SnoozeOfOneRowTakesTheSnoozeSetting) {
    preferences.set(pref::snoozeMinutes, 10);
    addTwoDue();
    click(*listedRows(view())[1], "snooze");
    EXPECT_EQ(state(dentist, local(20, 14))->snoozeUntil, local(20, 13, 10));
    ASSERT_EQ(model->alarms().list().size(), 1u);
    EXPECT_EQ(model->alarms().list()[0].eventId, call);
}

TEST_F(AlarmList, OpenShowsTheOccurrenceInTheEditorAndKeepsTheAlarmDue) {
    const std::int64_t series = add("Stand-up", local(19, 13, 30), 60);
    CalendarEvent weekly = *store().event(series);
    weekly.rrule = "FREQ=DAILY";
    store().save(weekly);
    rebuild();
    ASSERT_EQ(model->alarms().list().size(), 1u);
    click(*listedRows(view())[0], "open");
    // Today's occurrence, not the series' first start.
    EXPECT_EQ(opened, (std::vector<Opened>{{series, local(20, 13, 30)}}));
    EXPECT_EQ(model->alarms().list().size(), 1u);
}

TEST_F(AlarmList, OpenOnAnEventThatIsGoneDoesNothing) {
    struct Case {
        const char* name;
        void (*remove)(CalendarStore&, std::int64_t);
    };
    const Case cases[] = {
        {"deleted", [](CalendarStore& s, std::int64_t id) { s.softDelete(id); }},
        {"purged", [](CalendarStore& s, std::int64_t id) { s.purge({id}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListsFixture f;
        const std::int64_t id = f.add("Dentist", local(20, 14), 60);
        f.rebuild();
        AlarmListView list(f.model->services(), f.model->alarms(), *f.alarms, f.openEditor());
        ASSERT_EQ(listedRows(list).size(), 1u);
        c.remove(f.store(), id);
        click(*listedRows(list)[0], "open");
        EXPECT_TRUE(f.opened.empty());
    }
}

TEST_F(AlarmList, StepperMovesInFivesWithinOneTo1440) {
    auto* stepper = view().findChild<QSpinBox*>("minutes");
    EXPECT_EQ(view().minutes(), 15);
    EXPECT_EQ(stepper->text(), "Reschedule in 15 min");
    stepper->stepUp();
    EXPECT_EQ(view().minutes(), 20);
    stepper->stepUp();
    EXPECT_EQ(view().minutes(), 25);
    view().setMinutes(1438);
    stepper->stepUp();
    EXPECT_EQ(view().minutes(), 1440);
    view().setMinutes(3);
    stepper->stepDown();
    EXPECT_EQ(view().minutes(), 1);
    view().setMinutes(5000);
    EXPECT_EQ(view().minutes(), 1440);
}

} // namespace
} // namespace harbinet::test
