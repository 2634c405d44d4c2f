// The geometry of the day view's hour grid, free of any toolkit so it can be checked on its own:
// the height of an hour, the rows, the vertical position of a time, the placement of
// overlapping events side by side (clusters, columns, a cap with a count of hidden events),
// the frame of each event block and the current-time line. All lengths are in points.
#pragma once

#include "Records/EventInstance.h"
#include "Util/Instant.h"

#include <optional>
#include <vector>

namespace harbinet::dayLayout {

// What the grid is drawn from: the day view's printing fields and its three settings.
struct Settings {
    bool printing = false;
    int printStartHour = 0;   // first printed hour, 0...23 (0 on screen)
    int printHours = 24;      // printed hours, at least 1 (24 on screen)
    int interval = 60;        // "DayViewInterval": minutes per row
    int minEventMinutes = 15; // "MinimumEventDisplaySize"
    int maxPerSlot = 0;       // "MaxEventsPerSlotDayView": below 1 is no limit
};

// The label column (44) plus the gap (6) before the row lines; blocks start 2 points further.
inline constexpr double rowLineX = 50;

// 22 for 15-minute rows, 26 for 30-minute rows, 48 for any other interval.
double slotHeight(int interval);
// 60 / max(interval, 15) in whole numbers; 0 for intervals above an hour.
int slotsPerHour(int interval);
double hourHeight(int interval);

// The first hour shown and the number of hours shown.
int firstHour(const Settings& settings);
int hourCount(const Settings& settings);

// The minute of the day each row stands for, top to bottom (the interval as stored, so a
// 45-minute interval gives 0, 45, 90, ...). A row is a whole-hour row when its minute is a
// multiple of 60.
std::vector<int> rowMinutes(const Settings& settings);
inline bool isWholeHour(int minute) {
    return minute % 60 == 0;
}

// The vertical position of `t`, clamped to the grid: `midnight` is the start of the day shown
// in the user's calendar; the grid starts `firstHour` elapsed hours after it.
double y(Instant t, Instant midnight, const Settings& settings);

// One drawn block: its instance, its 0-based column, the columns of its cluster, the number of
// hidden events of its cluster it reports (only the cluster's first block, whose top the count
// stands beside) and that number on every block of the cluster (whose columns then leave room
// for the count).
struct Entry {
    EventInstance instance;
    int column = 0;
    int columnCount = 1;
    int overflow = 0;
    int clusterHidden = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// The blocks of the day's timed instances in drawing order. Instances are taken by start
// (ties keep the given order), grouped into clusters of overlapping visual extents (each at
// least the minimum length long) and put into the lowest free column of their cluster.
// Instances in columns beyond "MaxEventsPerSlotDayView" are left out and counted.
std::vector<Entry> layout(const std::vector<EventInstance>& timed, const Settings& settings);

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Narrower blocks would be slivers without text: a busy hour shows this many columns at most.
inline constexpr double minBlockWidth = 48;
// The strip right of a cluster that hides events, where its count stands whole ("+133").
inline constexpr double countWidth = 44;
// The shortest block drawn, one line of text; placement takes each event to be at least as long
// as this height stands for, so blocks that share a column never overlap.
inline constexpr double minBlockHeight = 16;
// The settings with "MaxEventsPerSlotDayView" lowered to the columns that fit a grid area
// `gridWidth` wide beside the count's strip (at least one), so the rest of a busy cluster is
// counted as "+N more".
Settings fittingColumns(Settings settings, double gridWidth);

// The block's frame in a grid area `gridWidth` wide, or none when it starts at or below the
// grid's bottom. A grid narrower than the label column gives zero-width blocks.
std::optional<Rect> blockRect(const Entry& entry, double gridWidth, Instant midnight,
                              const Settings& settings);
// Where the count of a cluster's hidden events stands: in the strip right of its columns, one
// line high at the top of the block that reports it; none for a block that reports none or
// that is not drawn.
std::optional<Rect> countRect(const Entry& entry, double gridWidth, Instant midnight, const Settings& settings);

// The current-time line: a red 8 x 8 dot at x 48 followed by a 1.5-point line to the right edge;
// `y` is the dot's top (the current time minus 4). Only for today, and never on paper.
struct NowLine {
    double x = 48;
    double y = 0;
    double width = 0; // dot and line together
    friend bool operator==(const NowLine&, const NowLine&) = default;
};
std::optional<NowLine> nowLine(Instant now, bool dayIsToday, double gridWidth, Instant midnight,
                               const Settings& settings);

} // namespace harbinet::dayLayout
