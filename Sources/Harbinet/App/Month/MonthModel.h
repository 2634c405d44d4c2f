// What the month views read and ask of the application's model: the shown month, the grid's
// days, each day's instances, the revision that replaces the grid, and the few operations the
// grid, cells, chips and toolbar trigger.
//
// The application adapts its one model to this contract (AppMonthModel); the tests hand the
// views a fake that records the calls. Everything runs on the GUI thread, but for the day
// reader, which any thread may call.
#pragma once

#include "App/Model/DaySummary.h"
#include "Records/CalendarEvent.h"
#include "Records/EventInstance.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace harbinet {

class MonthModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~MonthModel() override = default;

    // An instant inside the shown month.
    virtual Instant month() const = 0;
    virtual void setMonth(Instant month) = 0;
    // The 42 days of the grid, from the first weekday on or before the 1st of the month.
    virtual std::vector<DayKey> gridDays() const = 0;
    // Every instance shown on `day` in display order; empty when the day was not loaded.
    virtual std::vector<EventInstance> instances(DayKey day) const = 0;
    // Every instance of a day as `instances` gives it, for any thread to call once this returns,
    // over the rows and filters of now (a print lays out its pages on a worker thread). It
    // holds the store, so it is not kept beyond the model.
    using DayReader = std::function<std::vector<EventInstance>(DayKey)>;
    virtual DayReader dayReader() const = 0;
    // What a cell of `day` draws: its first `limit` instances in display order, with the
    // number of instances and of events the day has in all.
    virtual DaySummary daySummary(DayKey day, int limit) const = 0;
    // Raised by every reload of the visible days; a new value replaces the grid.
    virtual std::int64_t revision() const = 0;
    // True while some of the shown days' rows are still being made (months far from today, the
    // first index): the panel says it is loading.
    virtual bool loading() const { return false; }
    virtual bool panelIsKey() const = 0;
    virtual bool hasDueAlarms() const = 0;
    // The zone the calendar is shown in (the time-zone shift, else the user's zone).
    virtual Calendar calendar() const = 0;
    virtual Instant now() const = 0;

    virtual void shiftMonth(int months) = 0;
    virtual void reloadVisible() = 0;
    virtual void scheduleRebuild(bool immediately) = 0;
    // A new unsaved event on `day` (none = today); stores nothing.
    virtual CalendarEvent newEvent(std::optional<DayKey> day) = 0;
    virtual void moveEvent(std::int64_t eventId, Instant instanceStart, DayKey toDay) = 0;
    // The stored event, or none.
    virtual std::optional<CalendarEvent> storedEvent(std::int64_t id) const = 0;
    // Makes the zone named by "TimeZoneShift" (or the user's own) the display zone.
    virtual void applyTimeZoneShift() = 0;
    // Makes every view observing the model redraw, with or without new data.
    virtual void notifyChanged() = 0;

signals:
    // Anything shown may have changed (month, key state, due alarms, a redraw request).
    void changed();
    // A reload of the visible days raised the revision.
    void revisionChanged();
};

} // namespace harbinet
