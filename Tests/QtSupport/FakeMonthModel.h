// A month model with fixed data that records what the views ask of it.
#pragma once

#include "App/Month/MonthLogic.h"
#include "App/Month/MonthModel.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace harbinet::test {

class FakeMonthModel final : public MonthModel {
public:
    struct Move {
        std::int64_t eventId;
        Instant start;
        DayKey day;
        bool operator==(const Move&) const = default;
    };

    Instant month_ = DayKey::from(2026, 12, 15).noonUTC();
    Instant now_ = DayKey::from(2026, 12, 15).noonUTC();
    int firstWeekday_ = 1;
    std::map<DayKey, std::vector<EventInstance>> byDay;
    std::map<std::int64_t, CalendarEvent> events;
    std::int64_t revision_ = 1;
    bool isKey = true;
    bool due = false;
    bool loading_ = false;

    std::vector<Move> moves;
    std::vector<std::optional<DayKey>> newEvents;
    std::vector<int> shifts;
    int reloads = 0;
    mutable int summaries = 0;
    std::vector<bool> rebuilds;
    int notifications = 0;
    int zoneApplications = 0;

    Instant month() const override { return month_; }
    void setMonth(Instant m) override { month_ = m; }
    std::vector<DayKey> gridDays() const override {
        const auto layout = monthLogic::miniMonthLayout(month_, Calendar::utc(), firstWeekday_);
        std::vector<DayKey> days;
        for (int i = 0; i < 42; ++i) {
            days.push_back(layout.firstDay.adding(i - layout.blanks));
        }
        return days;
    }
    std::vector<EventInstance> instances(DayKey day) const override {
        const auto it = byDay.find(day);
        return it == byDay.end() ? std::vector<EventInstance>{} : it->second;
    }
    // Called by the day reader, on the thread that reads.
    std::function<void(DayKey)> onRead;
    DayReader dayReader() const override {
        return [byDay = byDay, onRead = onRead](DayKey day) {
            if (onRead) {
                onRead(day);
            }
            const auto it = byDay.find(day);
            return it == byDay.end() ? std::vector<EventInstance>{} : it->second;
        };
    }
    DaySummary daySummary(DayKey day, int limit) const override {
        DaySummary summary;
        summary.first = instances(day);
        summary.count = static_cast<int>(summary.first.size());
        summary.events = static_cast<int>(std::count_if(summary.first.begin(), summary.first.end(),
                                                        [](const EventInstance& i) { return !i.isHoliday; }));
        summary.first.resize(std::min(summary.first.size(), static_cast<std::size_t>(std::max(limit, 0))));
        ++summaries;
        return summary;
    }
    std::int64_t revision() const override { return revision_; }
    bool loading() const override { return loading_; }
    bool panelIsKey() const override { return isKey; }
    bool hasDueAlarms() const override { return due; }
    Calendar calendar() const override { return Calendar::utc(); }
    Instant now() const override { return now_; }
    void shiftMonth(int months) override { shifts.push_back(months); }
    void reloadVisible() override { ++reloads; }
    void scheduleRebuild(bool immediately) override { rebuilds.push_back(immediately); }
    CalendarEvent newEvent(std::optional<DayKey> day) override {
        newEvents.push_back(day);
        const Instant start =
            day.value_or(DayKey::from(2026, 12, 15)).startIn(Calendar::utc()) + std::chrono::hours{9};
        return CalendarEvent("", start, start + std::chrono::hours{1}, false);
    }
    void moveEvent(std::int64_t eventId, Instant start, DayKey day) override {
        moves.push_back({eventId, start, day});
    }
    std::optional<CalendarEvent> storedEvent(std::int64_t id) const override {
        const auto it = events.find(id);
        return it == events.end() ? std::nullopt : std::optional(it->second);
    }
    void applyTimeZoneShift() override { ++zoneApplications; }
    void notifyChanged() override {
        ++notifications;
        emit changed();
    }

    // A new reload: fresh data and a raised revision.
    void bumpRevision() {
        ++revision_;
        emit revisionChanged();
    }
};

} // namespace harbinet::test
