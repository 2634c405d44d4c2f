// The compact rows of a built month: whatever the rows of one event share or not, the rows handed
// out are the rows added, in their order, after any mix of erasures and additions; and the fields
// no row uses any more do not pile up as one event is changed again and again.
#include "App/Model/MonthRows.h"
#include "Util/Calendar.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace harbinet;

namespace {

const DayKey monthStart = DayKey::from(2025, 7, 1);

EventInstance occurrence(std::int64_t id, std::int64_t eventId, int day, const std::string& subject) {
    EventInstance row;
    row.id = id;
    row.eventId = eventId;
    row.displayDay = monthStart.adding(day);
    row.start = row.displayDay.startIn(Calendar::utc()) + std::chrono::hours{9};
    row.end = row.start + std::chrono::hours{1};
    row.subject = subject;
    row.location = "Room 4";
    row.categories = {"Work"};
    row.sourceId = "local";
    row.isRecurring = true;
    return row;
}

std::vector<EventInstance> handedOut(const MonthRows& rows) {
    std::vector<EventInstance> out;
    rows.forEach([&](const EventInstance& row) { out.push_back(row); });
    return out;
}

MonthRows kept(const std::vector<EventInstance>& rows) {
    MonthRows month;
    for (const EventInstance& row : rows) {
        month.add(row);
    }
    return month;
}

// A daily series of `days` rows, numbered from `id`.
std::vector<EventInstance> series(std::int64_t id, std::int64_t eventId, int days,
                                  const std::string& subject) {
    std::vector<EventInstance> rows;
    rows.reserve(static_cast<std::size_t>(days));
    for (int day = 0; day < days; ++day) {
        rows.push_back(occurrence(id + day, eventId, day, subject));
    }
    return rows;
}

// The rows of event 5 on days 0..5, each changed in one field by `change(row, i)`.
std::vector<EventInstance> differingIn(const std::function<void(EventInstance&, int)>& change) {
    std::vector<EventInstance> rows = series(1, 5, 6, "Standup");
    for (int i = 0; i < 6; ++i) {
        change(rows[static_cast<std::size_t>(i)], i);
    }
    return rows;
}

struct RowsCase {
    const char* name;
    std::vector<EventInstance> rows;
};

EventInstance holiday(std::int64_t id, int day, const std::string& subject) {
    EventInstance row = occurrence(id, 0, day, subject);
    row.isHoliday = true;
    row.isAllDay = true;
    row.isRecurring = false;
    row.start = row.displayDay.noonUTC();
    row.end = row.start;
    row.categories = {};
    row.sourceId = "";
    row.location = "";
    return row;
}

std::vector<EventInstance> interleaved() {
    std::vector<EventInstance> rows;
    for (int day = 0; day < 10; ++day) {
        rows.push_back(occurrence(100 + day, 7, day, "Standup"));
        rows.push_back(occurrence(200 + day, 8 + day, day, "Visit " + std::to_string(day)));
        rows.push_back(occurrence(300 + day, 7, day, "Standup")); // a second row on the day, same fields
    }
    return rows;
}

const RowsCase rowsCases[] = {
    {.name = "one daily series", .rows = series(1, 5, 31, "Standup")},
    {.name = "a series and one-offs in turn, in the order added", .rows = interleaved()},
    {.name = "holidays of different names on one day",
     .rows = {holiday(1, 3, "Whit Monday"), holiday(2, 3, "Pfingstmontag"), holiday(3, 4, "Whit Monday")}},
    {.name = "completed on some days",
     .rows = differingIn([](EventInstance& row, int i) { row.completed = i % 2 == 0; })},
    {.name = "a colour on some days", .rows = differingIn([](EventInstance& row, int i) {
                                          if (i % 3 == 1) {
                                              row.colorInt = 0xff336699U;
                                          }
                                      })},
    {.name = "categories and emoji that differ", .rows = differingIn([](EventInstance& row, int i) {
                                                     row.categories = {i % 2 ? "Work" : "Home", "Team"};
                                                     row.emoji = i == 4 ? "🎉" : "";
                                                 })},
    {.name = "texts that differ (long ones past the small-string size)",
     .rows = differingIn([](EventInstance& row, int i) {
         row.location = i < 3 ? "Room 4" : "The large meeting room on the fourth floor";
         row.contacts = i == 5 ? "ann@example.org, bob@example.org" : "";
         row.activityType = i == 2 ? "call" : "";
     })},
    {.name = "flags that differ", .rows = differingIn([](EventInstance& row, int i) {
                                      row.isPrivate = i == 1;
                                      row.hasAlarm = i == 2;
                                      row.isAllDay = i == 3;
                                      row.isRecurring = i != 4;
                                  })},
    {.name = "the same subject on two events",
     .rows =
         [] {
             std::vector<EventInstance> rows = series(1, 5, 4, "Standup");
             for (EventInstance& row : series(10, 6, 4, "Standup")) {
                 rows.push_back(row);
             }
             return rows;
         }()},
};

TEST(MonthRows, HandsOutTheRowsAddedInTheirOrder) {
    for (const RowsCase& c : rowsCases) {
        SCOPED_TRACE(c.name);
        const MonthRows month = kept(c.rows);
        EXPECT_EQ(month.size(), c.rows.size());
        EXPECT_EQ(handedOut(month), c.rows);
        // A copy (what a change makes while a reader holds the rows) hands out the same.
        const MonthRows copy = month; // NOLINT(performance-unnecessary-copy-initialization)
        EXPECT_EQ(handedOut(copy), c.rows);
    }
}

// Drops and adds as a change of one event does in a kept month, compared with a plain list of
// rows changed the same way: the rows of events 1..20 on 30 days, then one event's rows dropped
// but on one day and added again on the other days under a new subject, 100 times over.
TEST(MonthRows, ChangesOfOneEventKeepTheOtherRowsAndLeaveNothingBehind) {
    std::vector<EventInstance> expected;
    std::int64_t nextId = 1;
    for (std::int64_t event = 1; event <= 20; ++event) {
        for (EventInstance& row : series(nextId, event, 30, "Series " + std::to_string(event))) {
            expected.push_back(row);
        }
        nextId += 30;
    }
    MonthRows month = kept(expected);
    EXPECT_EQ(month.nextId(), nextId);
    const std::size_t bytesBefore = month.bytes();

    for (int change = 0; change < 100; ++change) {
        const std::int64_t event = 1 + change % 20;
        const DayKey keptDay = monthStart.adding(change % 30);
        std::vector<DayKey> droppedDays;
        month.eraseIf([&](const EventInstance& fields) { return fields.eventId == event; },
                      [&](DayKey day) {
                          if (day == keptDay) {
                              return false;
                          }
                          droppedDays.push_back(day);
                          return true;
                      });
        std::erase_if(expected, [&](const EventInstance& row) {
            return row.eventId == event && row.displayDay != keptDay;
        });
        EXPECT_EQ(droppedDays.size(), 29U);
        std::int64_t id = month.nextId();
        for (EventInstance row :
             series(0, event, 30, "Series " + std::to_string(event) + " v" + std::to_string(change))) {
            if (row.displayDay == keptDay) {
                continue;
            }
            row.id = id++;
            expected.push_back(row);
            month.add(row);
        }
        ASSERT_EQ(handedOut(month), expected) << "change " << change;
    }
    // Each change left the event's old fields behind; they are dropped as they pile up.
    EXPECT_LT(month.bytes(), bytesBefore * 3 / 2);
}

} // namespace
