// Guards the day grid's geometry: hour heights per interval, rows, clusters and columns with
// hidden counts, minimum lengths, block frames (never negative) and the printed hours.
#include "Features/Day/DayLayout.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {
namespace {

using dayLayout::Settings;

const Instant midnight = DayKey::from(2026, 12, 15).startIn(Calendar::utc());

// Minutes after the day's midnight (negative: the day before).
Instant at(int minutes) {
    return midnight + std::chrono::minutes{minutes};
}

struct Event {
    std::int64_t id;
    int startMinute;
    int endMinute;
};

struct Placed {
    std::int64_t id;
    int column;
    int columnCount;
    int overflow;
    bool operator==(const Placed&) const = default;
};

struct Frame {
    std::int64_t id;
    std::optional<dayLayout::Rect> rect; // none: not drawn
};

struct Case {
    std::string name;
    Settings settings;
    double hourHeight;
    std::vector<Event> events;
    std::vector<Placed> placed;
    double gridWidth = 500;
    std::vector<Frame> frames = {};
    std::vector<int> firstRows = {}; // the minutes of the first rows
    int rowCount = -1;               // -1: not checked
};

Settings interval(int minutes) {
    Settings s;
    s.interval = minutes;
    return s;
}

Settings with(Settings s, int minEvent, int maxPerSlot) {
    s.minEventMinutes = minEvent;
    s.maxPerSlot = maxPerSlot;
    return s;
}

Settings printed(int startHour, int hours) {
    Settings s;
    s.printing = true;
    s.printStartHour = startHour;
    s.printHours = hours;
    return s;
}

constexpr double third = 52.0 * 40.0 / 60.0; // 40 minutes at 52 points an hour

const std::vector<Case> cases = {
    {"Interval15", interval(15), 88, {}, {}, 500, {}, {0, 15, 30, 45, 60}, 96},
    {"Interval30", interval(30), 52, {}, {}, 500, {}, {0, 30, 60}, 48},
    {"Interval60", interval(60), 48, {}, {}, 500, {}, {0, 60, 120}, 24},
    {"Interval20", interval(20), 144, {}, {}, 500, {}, {0, 20, 40, 60}, 72},
    // One row per hour, standing for minutes 0, 45, 90 ...: only every fourth is a whole hour.
    {"Interval45", interval(45), 48, {}, {}, 500, {}, {0, 45, 90, 135, 180}, 24},
    {"Interval10", interval(10), 192, {}, {}, 500, {}, {0, 10, 20, 30}, 96},
    // Above an hour: no rows, and a block has nowhere to go.
    {"Interval90", interval(90), 0, {{1, 540, 600}}, {{1, 0, 1, 0}}, 500, {{1, std::nullopt}}, {}, 0},
    {"WorkedRectangle",
     interval(30),
     52,
     {{1, 540, 580}},
     {{1, 0, 1, 0}},
     500,
     {{1, dayLayout::Rect{52, 468, 442, third}}}},
    // C reuses column 0: A's visual end equals C's start.
    {"OverlapTwoColumns",
     interval(60),
     48,
     {{1, 540, 600}, {2, 570, 630}, {3, 600, 660}},
     {{1, 0, 2, 0}, {2, 1, 2, 0}, {3, 0, 2, 0}},
     500,
     {{1, dayLayout::Rect{52, 432, 220, 48}},
      {2, dayLayout::Rect{274, 456, 220, 48}},
      {3, dayLayout::Rect{52, 480, 220, 48}}}},
    // The cluster's first block reports the hidden event; its columns leave the count's strip.
    {"CapOneHidesB",
     with(interval(60), 15, 1),
     48,
     {{1, 540, 600}, {2, 570, 630}, {3, 600, 660}},
     {{1, 0, 1, 1}, {3, 0, 1, 0}},
     500,
     {{1, dayLayout::Rect{52, 432, 442 - dayLayout::countWidth, 48}},
      {3, dayLayout::Rect{52, 480, 442 - dayLayout::countWidth, 48}}}},
    // Four deep with a cap of two: the first block reports the two hidden events.
    {"CapTwoOfFour",
     with(interval(60), 15, 2),
     48,
     {{1, 540, 720}, {2, 540, 720}, {3, 540, 720}, {4, 600, 660}},
     {{1, 0, 2, 2}, {2, 1, 2, 0}}},
    {"BackToBackTwoClusters", interval(60), 48, {{1, 540, 600}, {2, 600, 660}}, {{1, 0, 1, 0}, {2, 0, 1, 0}}},
    // A zero-length event occupies what its 16-point block stands for on hour rows (20 minutes,
    // more than the 15-minute minimum) for the overlap test.
    {"ZeroLengthThenInside", interval(60), 48, {{1, 540, 540}, {2, 555, 560}}, {{1, 0, 2, 0}, {2, 1, 2, 0}}},
    {"ZeroLengthThenAtItsEnd",
     interval(60),
     48,
     {{1, 540, 540}, {2, 560, 570}},
     {{1, 0, 1, 0}, {2, 0, 1, 0}}},
    // On quarter-hour rows 15 minutes are 22 points: the minimum holds, no block is taller.
    {"QuarterHourRowsKeepTheMinimum",
     interval(15),
     88,
     {{1, 540, 540}, {2, 555, 570}},
     {{1, 0, 1, 0}, {2, 0, 1, 0}},
     500,
     {{1, dayLayout::Rect{52, 792, 442, 22}}, {2, dayLayout::Rect{52, 814, 442, 22}}}},
    // A minimum of 2 behaves as 5: the second event at 9:04 still overlaps.
    {"MinimumBelowFive",
     with(interval(60), 2, 0),
     48,
     {{1, 540, 540}, {2, 544, 546}},
     {{1, 0, 2, 0}, {2, 1, 2, 0}},
     500,
     {{1, dayLayout::Rect{52, 432, 220, 16}}, {2, dayLayout::Rect{274, 432 + 3.2, 220, 16}}}},
    // 15 minutes are 12 points, the drawn minimum 16: the blocks would overlap in one column,
    // so they stand side by side.
    {"QuarterHoursSideBySide",
     interval(60),
     48,
     {{1, 540, 555}, {2, 555, 570}},
     {{1, 0, 2, 0}, {2, 1, 2, 0}},
     500,
     {{1, dayLayout::Rect{52, 432, 220, 16}}, {2, dayLayout::Rect{274, 444, 220, 16}}}},
    // Equal starts keep the day's order; the input need not be sorted.
    {"StableOrder",
     interval(60),
     48,
     {{5, 660, 720}, {2, 540, 600}, {1, 540, 600}},
     {{2, 0, 2, 0}, {1, 1, 2, 0}, {5, 0, 1, 0}}},
    {"AcrossMidnight",
     interval(60),
     48,
     {{1, -120, 60}, {2, 1380, 1500}},
     {{1, 0, 1, 0}, {2, 0, 1, 0}},
     500,
     {{1, dayLayout::Rect{52, 0, 442, 48}}, {2, dayLayout::Rect{52, 1104, 442, 48}}}},
    // From 8:00 for 10 hours: 18:00 is at the bottom and not drawn; an event before 8:00 sits
    // at the top with the minimum height.
    {"PrintedWindow",
     printed(8, 10),
     48,
     {{1, 360, 420}, {2, 1020, 1080}, {3, 1080, 1140}},
     {{1, 0, 1, 0}, {2, 0, 1, 0}, {3, 0, 1, 0}},
     500,
     {{1, dayLayout::Rect{52, 0, 442, 16}}, {2, dayLayout::Rect{52, 432, 442, 48}}, {3, std::nullopt}},
     {480, 540},
     10},
    {"PrintedPastMidnightStopsAtTheDay", printed(20, 10), 48, {}, {}, 500, {}, {1200, 1260}, 4},
    // Narrower than the label column: zero-width blocks, never negative ones.
    {"NarrowGrid",
     interval(60),
     48,
     {{1, 540, 600}, {2, 540, 600}},
     {{1, 0, 2, 0}, {2, 1, 2, 0}},
     40,
     {{1, dayLayout::Rect{52, 432, 0, 48}}, {2, dayLayout::Rect{52, 432, 0, 48}}}},
    {"NoEvents", interval(60), 48, {}, {}},
};

class DayLayoutTable : public testing::TestWithParam<Case> {};

TEST_P(DayLayoutTable, PlacesAndSizesTheBlocks) {
    const Case& c = GetParam();
    EXPECT_DOUBLE_EQ(dayLayout::hourHeight(c.settings.interval), c.hourHeight);

    std::vector<EventInstance> instances;
    for (const Event& e : c.events) {
        EventInstance i;
        i.id = e.id;
        i.eventId = e.id;
        i.start = at(e.startMinute);
        i.end = at(e.endMinute);
        instances.push_back(i);
    }
    const auto entries = dayLayout::layout(instances, c.settings);
    std::vector<Placed> placed;
    for (const auto& entry : entries) {
        placed.push_back({entry.instance.id, entry.column, entry.columnCount, entry.overflow});
    }
    EXPECT_EQ(placed, c.placed);

    for (const Frame& frame : c.frames) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const auto& e) { return e.instance.id == frame.id; });
        ASSERT_NE(entry, entries.end()) << frame.id;
        const auto rect = dayLayout::blockRect(*entry, c.gridWidth, midnight, c.settings);
        ASSERT_EQ(rect.has_value(), frame.rect.has_value()) << frame.id;
        if (rect) {
            EXPECT_NEAR(rect->x, frame.rect->x, 1e-9) << frame.id;
            EXPECT_NEAR(rect->y, frame.rect->y, 1e-9) << frame.id;
            EXPECT_NEAR(rect->width, frame.rect->width, 1e-9) << frame.id;
            EXPECT_NEAR(rect->height, frame.rect->height, 1e-9) << frame.id;
        }
    }

    const auto rows = dayLayout::rowMinutes(c.settings);
    if (c.rowCount >= 0) {
        EXPECT_EQ(static_cast<int>(rows.size()), c.rowCount);
    }
    ASSERT_GE(rows.size(), c.firstRows.size());
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + static_cast<long>(c.firstRows.size())),
              c.firstRows);
}

INSTANTIATE_TEST_SUITE_P(WorkedCases, DayLayoutTable, testing::ValuesIn(cases),
                         [](const auto& info) { return info.param.name; });

TEST(DayLayout, WholeHourRowsOfA45MinuteInterval) {
    std::vector<int> wholeHours;
    for (const int minute : dayLayout::rowMinutes(interval(45))) {
        if (dayLayout::isWholeHour(minute)) {
            wholeHours.push_back(minute);
        }
    }
    EXPECT_EQ(std::vector<int>(wholeHours.begin(), wholeHours.begin() + 3), (std::vector<int>{0, 180, 360}));
}

TEST(DayLayout, NowLineOnlyForTodayOnScreen) {
    const auto line = dayLayout::nowLine(at(630), true, 500, midnight, interval(60));
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, (dayLayout::NowLine{48, 10.5 * 48 - 4, 500}));
    EXPECT_FALSE(dayLayout::nowLine(at(630), false, 500, midnight, interval(60)));
    EXPECT_FALSE(dayLayout::nowLine(at(630), true, 500, midnight, printed(8, 10)));
    EXPECT_EQ(dayLayout::nowLine(at(630), true, -20, midnight, interval(60))->width, 0);
}

TEST(DayLayout, ABusyHourShowsTheColumnsThatFitAndCountsTheRest) {
    // 900 events of one hour: a 500-point grid area leaves 444 points, 400 beside the count's
    // strip: eight 48-point columns.
    std::vector<EventInstance> busy;
    for (int i = 0; i < 900; ++i) {
        EventInstance instance;
        instance.id = i + 1;
        instance.start = at(540);
        instance.end = at(600);
        busy.push_back(instance);
    }
    struct FitCase {
        int maxPerSlot;
        double gridWidth;
        int columns;
    };
    for (const FitCase c : {FitCase{.maxPerSlot = 0, .gridWidth = 500, .columns = 8},
                            FitCase{.maxPerSlot = 4, .gridWidth = 500, .columns = 4},
                            FitCase{.maxPerSlot = 20, .gridWidth = 500, .columns = 8},
                            FitCase{.maxPerSlot = 0, .gridWidth = 90, .columns = 1},
                            FitCase{.maxPerSlot = 0, .gridWidth = 30, .columns = 1}}) {
        SCOPED_TRACE(c.maxPerSlot);
        const Settings s = dayLayout::fittingColumns(with(interval(60), 15, c.maxPerSlot), c.gridWidth);
        const auto entries = dayLayout::layout(busy, s);
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.columns));
        EXPECT_EQ(entries.back().columnCount, c.columns);
        EXPECT_EQ(entries.front().overflow, 900 - c.columns);
        if (c.columns > 1) {
            EXPECT_EQ(entries.back().overflow, 0); // reported once, by the first block
            EXPECT_FALSE(dayLayout::countRect(entries.back(), c.gridWidth, midnight, s));
        }
        const auto frame = dayLayout::blockRect(entries.back(), c.gridWidth, midnight, s);
        ASSERT_TRUE(frame);
        // No sliver: a block has a full column, or all the room a narrow window leaves beside the
        // 56-point label column and the count (none in a window narrower than that).
        const double room = std::max(c.gridWidth - 56, 0.0);
        const double strip = std::min(dayLayout::countWidth, room / 2);
        EXPECT_GE(frame->width, std::max(std::min(dayLayout::minBlockWidth, room - strip) - 2, 0.0)) << "no sliver";
        // The count stands on its own right of the last column, at the cluster's top.
        const auto count = dayLayout::countRect(entries.front(), c.gridWidth, midnight, s);
        ASSERT_TRUE(count);
        EXPECT_GE(count->x, frame->x + frame->width);
        EXPECT_DOUBLE_EQ(count->y, 9 * 48);
        EXPECT_LE(count->x + count->width, dayLayout::rowLineX + 2 + room);
    }
    // A quiet day keeps the layout it had.
    const std::vector<EventInstance> two(busy.begin(), busy.begin() + 2);
    EXPECT_EQ(dayLayout::layout(two, dayLayout::fittingColumns(interval(60), 500)),
              dayLayout::layout(two, interval(60)));
}

} // namespace
} // namespace harbinet
