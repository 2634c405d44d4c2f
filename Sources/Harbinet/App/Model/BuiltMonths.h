// The calendar months beyond the instance index's window, built on demand: for each month the
// rows a rebuild whose window covered it would store for its days (CalendarStore::
// instancesExpanded), made on a worker thread and kept, the last used first, up to a dozen
// months (and a budget of memory, since a month of a busy calendar holds tens of thousands of
// rows).
//
// Nothing here waits for a build: a reload takes the months that are ready, asks for the others
// and is told (`ready`) when one arrives, so stepping out of the window never stops the GUI
// thread for a build. Builds run one at a time, the months the views wait for first, then the
// months ahead of them the way the user walks.
//
// The kept months follow the store: a write of the user's that updated the index
// (`followWrite`) makes the rows of the written events' series again in each kept month and
// decides the holidays of the days they leave or reach again, as the builder decides them, so
// the months stay equal to a build made after the write; a build under way when the write came
// takes it too as it arrives, rather than being made again (a busy calendar writes faster than
// its months build). Any other change of the index (`rebuilt`) makes the kept months stale:
// they are still read until their new builds arrive, as the index of the last rebuild is read
// until the next one commits. Another store (`clear`) drops them.
//
// A month keeps its rows small (MonthRows): they are made whole as they are handed out, so a
// reader copies what it keeps rather than pointing at it.
//
// Threads: the GUI thread only; the builds run on the model's worker threads and hand back
// plain rows through the task scheduler. A failed build (a database error) gives an empty
// month, as a failed read of the index shows no rows.
#pragma once

#include "App/Model/MonthRows.h"
#include "Records/EventInstance.h"
#include "Util/DayKey.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harbinet {

class CalendarStore;
class ModelServices;

class BuiltMonths final {
public:
    // `ready` runs on the GUI thread each time a built month arrives.
    BuiltMonths(ModelServices& state, std::function<void()> ready);
    ~BuiltMonths();
    BuiltMonths(const BuiltMonths&) = delete;
    BuiltMonths& operator=(const BuiltMonths&) = delete;
    BuiltMonths(BuiltMonths&&) = delete;
    BuiltMonths& operator=(BuiltMonths&&) = delete;

    // The first days of the calendar months that hold a day of [from, to].
    static std::vector<DayKey> monthsOf(DayKey from, DayKey to);
    // The events `ids` with their series, in id order: each one's master and every detached
    // occurrence, deleted ones too, as the index's update of a write finds them. The rows a
    // write of `ids` changed are among theirs.
    static std::vector<std::int64_t> seriesOf(CalendarStore& store, const std::vector<std::int64_t>& ids);

    // What a reader of [from, to] gets now: every row of the months that are ready, each once
    // (a row crossing into a later month is handed over with its first month of the range), and
    // the months that are not, whose builds are asked for.
    struct Found {
        std::vector<DayKey> months;                          // the first days of the range's months
        std::vector<std::shared_ptr<const MonthRows>> parts; // per month; null when not built yet
        std::vector<DayKey> missing;                         // first days of the months not built yet
        bool stale = false; // some of the parts are from before the last rebuild
    };
    Found rows(DayKey from, DayKey to);
    // Hands each row of `found` to `visit` once; the reference is only good during the call.
    static void visit(const Found& found, const std::function<void(const EventInstance&)>& visit);

    // The views wait for the months of [from, to]: those not built (or stale) are built first,
    // and none of them is dropped to make room.
    void want(DayKey from, DayKey to);
    // Asks for the months of [from, to] not kept or under way, after those the views wait for.
    void prefetch(DayKey from, DayKey to);

    // A write of the user's changed the events `ids` and updated the index itself: the kept
    // months take the change now, the months of a build under way when they arrive.
    void followWrite(const std::vector<std::int64_t>& ids);
    // The index was rebuilt (or changed by anything else): every kept month is stale.
    void rebuilt();
    // Another store took the place of this one: everything kept is dropped.
    void clear();

    // Months kept (ready), for tests and benchmarks.
    std::size_t kept() const;
    // True while a build is queued or under way.
    bool building() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace harbinet
