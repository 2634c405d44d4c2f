// The Alarms window with hundreds of alarms due at once: Dismiss All, Snooze All and Reschedule
// write every alarm and publish the due list once; the rows are made as the list shows them;
// one answer removes its own row and leaves every other row widget as it was; the rows taken
// away are freed.
#include "App/Model/DueAlarms.h"
#include "App/Model/ModelServices.h"
#include "Features/Lists/AlarmListView.h"
#include "ListsFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

constexpr int dueCount = 950;

struct AlarmListAtScale : testing::Test, ListsFixture {
    // `dueCount` alarms, fired between 12:00 and 12:47:30 (an hour before their starts, three
    // seconds apart), all due at 13:00.
    void SetUp() override {
        std::vector<CalendarEvent> events;
        for (int i = 0; i < dueCount; ++i) {
            const Instant start = local(20, 13) + std::chrono::seconds{3 * i};
            CalendarEvent event("Call " + std::to_string(i), start, start + 1h, false);
            event.alarmMins = 60;
            events.push_back(std::move(event));
        }
        for (const CalendarEvent& saved : store().saveAll(std::move(events))) {
            ids.push_back(*saved.autoid);
        }
        rebuild();
        ASSERT_EQ(model->alarms().list().size(), static_cast<std::size_t>(dueCount));
        view = std::make_unique<AlarmListView>(model->services(), model->alarms(), *alarms, openEditor());
        // A few rows at once, then the rows the list shows, the others as it is scrolled to them.
        EXPECT_EQ(listedRows(*view).size(), AlarmListView::firstRows);
        EXPECT_TRUE(view->hasMore());
        view->resize(460, 360);
        view->show();
        QCoreApplication::processEvents();
        auto* list = view->findChild<ListRows*>();
        const auto shown = [&] {
            int height = 0;
            for (QWidget* row : listedRows(*view)) {
                height += row->height();
            }
            return height;
        };
        const std::size_t atOnce = listedRows(*view).size();
        EXPECT_GE(shown(), list->viewport()->height()) << "the list is filled";
        EXPECT_LT(shown(), 2 * list->viewport()->height()) << "rows no one sees yet are made";
        // A taller window gets the rows it shows.
        view->resize(460, 1400);
        QCoreApplication::processEvents();
        EXPECT_GT(listedRows(*view).size(), atOnce);
        EXPECT_GE(shown(), list->viewport()->height());
        const std::size_t taller = listedRows(*view).size();
        auto* bar = list->verticalScrollBar();
        bar->setValue(bar->maximum());
        EXPECT_GT(listedRows(*view).size(), taller);
        EXPECT_TRUE(view->hasMore());
        view->hide();
        fill();
        EXPECT_FALSE(view->hasMore());
        QObject::connect(&model->alarms(), &DueAlarms::changed, [this] { ++published; });
    }
    void fill() {
        while (view->hasMore()) {
            view->showMore();
        }
    }
    std::size_t alarmRowWidgets() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->findChildren<QWidget*>("alarmRow").size();
    }
    std::size_t withState(AlarmRecord::State state, std::optional<Instant> snoozeUntil = std::nullopt) {
        std::size_t count = 0;
        for (int i = 0; i < dueCount; ++i) {
            const auto record = store().alarmState(ids[static_cast<std::size_t>(i)],
                                                   local(20, 13) + std::chrono::seconds{3 * i});
            count += record && record->state == state && record->snoozeUntil == snoozeUntil ? 1 : 0;
        }
        return count;
    }

    std::vector<std::int64_t> ids;
    std::unique_ptr<AlarmListView> view;
    int published = 0;
};

TEST_F(AlarmListAtScale, ActionsOnAllWriteEveryAlarmAndPublishOnce) {
    struct Case {
        const char* button;
        AlarmRecord::State state;
        std::optional<Instant> snoozeUntil;
    };
    const Case cases[] = {
        {"reschedule", AlarmRecord::State::snoozed, local(20, 13, 15)}, // the stepper's 15 minutes
        {"snoozeAll", AlarmRecord::State::snoozed, local(20, 13, 5)},   // "SnoozeMinutes"
        {"dismissAll", AlarmRecord::State::dismissed, std::nullopt},
    };
    preferences.set(pref::snoozeMinutes, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (model->alarms().list().empty()) {
            // Due again: the snoozes of the case before have ended.
            clockNow = local(20, 13, 30);
            alarms->refreshDue();
            ASSERT_EQ(model->alarms().list().size(), static_cast<std::size_t>(dueCount));
            fill();
            clockNow = local(20, 13);
        }
        published = 0;
        click(*view, c.button);
        EXPECT_EQ(published, 1);
        EXPECT_TRUE(model->alarms().list().empty());
        EXPECT_NE(shownEmptyState(*view), nullptr);
        EXPECT_EQ(withState(c.state, c.snoozeUntil), static_cast<std::size_t>(dueCount));
        EXPECT_EQ(alarmRowWidgets(), 0u) << "the rows of answered alarms are freed";
    }
}

TEST_F(AlarmListAtScale, OneAnswerRemovesItsRowAndKeepsEveryOther) {
    const std::vector<QWidget*> before = listedRows(*view);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(dueCount));
    QPointer<QWidget> answered = before[500];
    click(*before[500], "dismiss");
    EXPECT_EQ(published, 1);

    std::vector<QWidget*> expected = before;
    expected.erase(expected.begin() + 500);
    EXPECT_EQ(listedRows(*view), expected) << "every other row is the same widget";
    EXPECT_EQ(alarmRowWidgets(), static_cast<std::size_t>(dueCount - 1));
    EXPECT_TRUE(answered.isNull());
    EXPECT_EQ(withState(AlarmRecord::State::dismissed), 1u);

    click(*expected[0], "snooze");
    EXPECT_EQ(published, 2);
    expected.erase(expected.begin());
    EXPECT_EQ(listedRows(*view), expected);
    EXPECT_EQ(alarmRowWidgets(), static_cast<std::size_t>(dueCount - 2));
}

} // namespace
} // namespace harbinet::test
