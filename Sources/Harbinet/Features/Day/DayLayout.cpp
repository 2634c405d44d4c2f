// The geometry of the day view's hour grid, free of any toolkit so it can be checked on its own.
#include "Features/Day/DayLayout.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace harbinet::dayLayout {

namespace {

// "MinimumEventDisplaySize" (5 minutes at least), or the time the shortest block's height
// stands for at this interval's hour height when that is longer (20 minutes on hour rows).
std::chrono::seconds minimumLength(const Settings& settings) {
    const std::chrono::seconds chosen = std::chrono::minutes{std::max(settings.minEventMinutes, 5)};
    const double hour = hourHeight(settings.interval);
    if (hour <= 0) {
        return chosen;
    }
    const auto drawn = std::chrono::seconds{static_cast<std::int64_t>(std::ceil(minBlockHeight * 3600 / hour))};
    return std::max(chosen, drawn);
}

// The width a count of hidden events takes from a cluster's `usable` width: its strip, or half
// the room in a window too narrow for it.
double countStrip(double usable) {
    return std::min(countWidth, usable / 2);
}

} // namespace

double slotHeight(int interval) {
    if (interval == 15) {
        return 22;
    }
    if (interval == 30) {
        return 26;
    }
    return 48;
}

int slotsPerHour(int interval) {
    return 60 / std::max(interval, 15);
}

double hourHeight(int interval) {
    return slotHeight(interval) * slotsPerHour(interval);
}

int firstHour(const Settings& settings) {
    return settings.printing ? settings.printStartHour : 0;
}

int hourCount(const Settings& settings) {
    if (!settings.printing) {
        return 24;
    }
    return std::max(0, std::min(24 - settings.printStartHour, settings.printHours));
}

std::vector<int> rowMinutes(const Settings& settings) {
    const int rows = slotsPerHour(settings.interval) * hourCount(settings);
    std::vector<int> minutes;
    minutes.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        minutes.push_back(firstHour(settings) * 60 + i * settings.interval);
    }
    return minutes;
}

double y(Instant t, Instant midnight, const Settings& settings) {
    const Instant base = midnight + std::chrono::hours{firstHour(settings)};
    double hours = std::chrono::duration<double>(t - base).count() / 3600.0;
    hours = std::min(hours, static_cast<double>(hourCount(settings)));
    hours = std::max(hours, 0.0);
    return hourHeight(settings.interval) * hours;
}

std::vector<Entry> layout(const std::vector<EventInstance>& timed, const Settings& settings) {
    std::vector<const EventInstance*> sorted;
    sorted.reserve(timed.size());
    for (const EventInstance& instance : timed) {
        sorted.push_back(&instance);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const EventInstance* a, const EventInstance* b) { return a->start < b->start; });

    const auto length = minimumLength(settings);
    const int cap = settings.maxPerSlot >= 1 ? settings.maxPerSlot : std::numeric_limits<int>::max();

    std::vector<Instant> columnEnds;
    std::vector<std::pair<const EventInstance*, int>> cluster;
    Instant clusterEnd = Instant::min();
    std::vector<Entry> result;

    const auto flush = [&] {
        if (cluster.empty()) {
            return;
        }
        const int n = std::min(std::max(static_cast<int>(columnEnds.size()), 1), cap);
        const int hidden = static_cast<int>(std::count_if(
            cluster.begin(), cluster.end(), [&](const auto& pair) { return pair.second >= cap; }));
        bool reported = false;
        for (const auto& [instance, column] : cluster) {
            if (column < cap) {
                // The first block (the cluster's earliest, in column 0) reports the count.
                result.push_back(Entry{*instance, column, n, reported ? 0 : hidden, hidden});
                reported = true;
            }
        }
        cluster.clear();
        columnEnds.clear();
    };

    for (const EventInstance* e : sorted) {
        const Instant visualEnd = std::max(e->start + length, e->end);
        if (e->start >= clusterEnd && !cluster.empty()) {
            flush();
        }
        int column = -1;
        for (std::size_t c = 0; c < columnEnds.size(); ++c) {
            if (columnEnds[c] <= e->start) {
                column = static_cast<int>(c);
                columnEnds[c] = visualEnd;
                break;
            }
        }
        if (column < 0) {
            column = static_cast<int>(columnEnds.size());
            columnEnds.push_back(visualEnd);
        }
        cluster.emplace_back(e, column);
        clusterEnd = std::max(clusterEnd, visualEnd);
    }
    flush();
    return result;
}

Settings fittingColumns(Settings settings, double gridWidth) {
    const double usable = std::max(gridWidth - 56.0, 0.0);
    const double beside = usable - countStrip(usable);
    const int fit = std::max(1, static_cast<int>(std::min(beside / minBlockWidth, 10'000.0)));
    settings.maxPerSlot = settings.maxPerSlot >= 1 ? std::min(settings.maxPerSlot, fit) : fit;
    return settings;
}

std::optional<Rect> blockRect(const Entry& entry, double gridWidth, Instant midnight,
                              const Settings& settings) {
    const double hour = hourHeight(settings.interval);
    // A window narrower than the label column leaves no room: blocks shrink to nothing rather
    // than turning inside out.
    const double usable = std::max(gridWidth - 56.0, 0.0);
    const double columns = entry.clusterHidden > 0 ? usable - countStrip(usable) : usable;
    const double columnWidth = columns / std::max(entry.columnCount, 1);
    const double top = y(entry.instance.start, midnight, settings);
    const double minimumHeight =
        std::max(minBlockHeight, hour * std::chrono::duration<double>(minimumLength(settings)).count() / 3600);
    const double bottom = std::max(top + minimumHeight, y(entry.instance.end, midnight, settings));
    if (!(hour * hourCount(settings) > top)) {
        return std::nullopt;
    }
    return Rect{rowLineX + 2 + entry.column * columnWidth, top, std::max(columnWidth - 2.0, 0.0),
                bottom - top};
}

std::optional<Rect> countRect(const Entry& entry, double gridWidth, Instant midnight, const Settings& settings) {
    const auto block = blockRect(entry, gridWidth, midnight, settings);
    if (entry.overflow < 1 || !block) {
        return std::nullopt;
    }
    const double usable = std::max(gridWidth - 56.0, 0.0);
    const double strip = countStrip(usable);
    return Rect{rowLineX + 2 + usable - strip, block->y, std::max(strip - 2.0, 0.0), minBlockHeight};
}

std::optional<NowLine> nowLine(Instant now, bool dayIsToday, double gridWidth, Instant midnight,
                               const Settings& settings) {
    if (!dayIsToday || settings.printing) {
        return std::nullopt;
    }
    return NowLine{48, y(now, midnight, settings) - 4, std::max(gridWidth, 0.0)};
}

} // namespace harbinet::dayLayout
