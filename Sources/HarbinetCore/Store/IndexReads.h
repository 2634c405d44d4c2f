// The reads of the instance index (tables `internal_events` and `internal_day_counts`) that
// the calendar views, the lists and the alarm scheduler make.
//
// They go through the views' reader connection (see StoreCore::viewRead), so they show the
// index of the last committed rebuild or update and never wait for one under way. A database
// error gives an empty result, or false.
#pragma once

#include "Records/AlarmRecord.h"
#include "Records/DayCount.h"
#include "Records/EventInstance.h"
#include "Store/StoreCore.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace harbinet {

class IndexReads : protected virtual StoreCore {
public:
    // Rows that cover any day from `fromDay` to `toDay`, both included: all-day rows first,
    // then by start, then by subject (byte order). Empty on a database error. The index is
    // bounded (see InstanceLimits) and so is every row's text, so a read is too; rows whose
    // start or end lies outside the years 1...9999 (only a damaged file holds them) are
    // skipped and logged.
    std::vector<EventInstance> instances(DayKey fromDay, DayKey toDay);
    // The same rows in the same order, handed to `visit` one at a time, so a reader can keep
    // per day only what it draws. `visit` runs with the store's mutex held: it must not call
    // the store. False on a database error, which may come after some rows were visited.
    using InstanceVisitor = std::function<void(EventInstance&&)>;
    bool visitInstances(DayKey fromDay, DayKey toDay, const InstanceVisitor& visit);
    // The rows that reach into [fromDay, toDay] and begin at most `reachDays` days before
    // fromDay, in no particular order, for a reader that orders them itself: read in the order
    // they are stored, which is much cheaper on a large index than the day order.
    bool visitInstancesReaching(DayKey fromDay, DayKey toDay, int reachDays, const InstanceVisitor& visit);
    // What the month views read of [fromDay, toDay], all in one snapshot of the index: the
    // counts of one-day rows the rebuild wrote (see DayCount), the rows that cover several days
    // and begin at most `reachDays` days before fromDay (in no particular order), and for each
    // day of `firstRowsOf` its one-day rows in display order (holidays, all-day rows, then by
    // start, subject and id) until `oneDay` returns false. So a busy day costs the view its
    // first rows, not all of them. False on a database error, or when the index has no counts
    // (written by an older build): the caller then reads the rows whole.
    struct DayRangeVisitor {
        std::function<void(DayCount&&)> count;
        InstanceVisitor spanning;
        std::function<bool(DayKey, EventInstance&&)> oneDay;
    };
    bool visitDayRange(DayKey fromDay, DayKey toDay, int reachDays, std::span<const DayKey> firstRowsOf,
                       const DayRangeVisitor& visitor);
    // Of the rows `visitInstancesReaching` gives, those of the events `eventIds`, found through
    // the events' own index: what a change of a few events did to the range, without reading
    // the rest. False on a database error.
    bool visitEventInstancesReaching(std::span<const std::int64_t> eventIds, DayKey fromDay, DayKey toDay,
                                     int reachDays, const InstanceVisitor& visit);
    // Per day of [fromDay, toDay] that has any, the one-day rows the rebuild counted (see
    // DayCount) whatever their source, categories or flags: `instances` in all and `holidays` of
    // them. A cheap sign of the days a change reached. False on a database error, or when the
    // index has no counts.
    using DayTotalVisitor = std::function<void(DayKey day, int instances, int holidays)>;
    bool visitDayTotals(DayKey fromDay, DayKey toDay, const DayTotalVisitor& visit);
    // What `visitDayRange` gives of the days `days` alone (each read on its own, in one
    // snapshot), less the rows that cover several days: their counts, and for those of them in
    // `firstRowsOf` the one-day rows in display order until `oneDay` returns false. For a reader
    // that keeps the rows covering several days from an earlier read. False as there.
    bool visitDays(std::span<const DayKey> days, std::span<const DayKey> firstRowsOf,
                   const DayRangeVisitor& visitor);
    // Whether the stored index was made (or last brought up to date) from the data as it is
    // now: false once events, categories, sources or calendars were written after it, by this
    // process or another one sharing the file, and false without an index that keeps its count
    // of writes or on a database error. The next rebuild then makes it again.
    bool indexMatchesData();
    // The rows that cover `day` and begin at most `reachDays` days before it, in the order of
    // `instances` with holidays first. Empty on a database error.
    std::vector<EventInstance> instancesCovering(DayKey day, int reachDays);
    // Rows other than holidays that start in [from, to), by start, skipped like `instances`.
    // Empty on a database error.
    std::vector<EventInstance> instancesStartingFrom(Instant from, Instant to);
    // Of the rows `instancesStartingFrom` gives, the first `count` that end after `endingAfter`
    // or are all-day rows shown on `allDayOn`. Empty on a database error.
    std::vector<EventInstance> upcomingInstances(Instant from, Instant to, Instant endingAfter,
                                                 DayKey allDayOn, int count);
    // A row with an alarm, the alarm minutes of its event and the occurrence's stored alarm state.
    struct AlarmRow {
        EventInstance instance;
        int alarmMins = -1;
        std::optional<AlarmRecord> record;
    };
    // The rows of `instancesStartingFrom` that carry an alarm, by start (then row id), each with
    // its event's alarm minutes (a row whose event is gone is left out) and its alarm state: one
    // read from the index of the alarm rows alone, so a busy calendar's thousands of rows without
    // an alarm cost nothing. Empty on a database error.
    std::vector<AlarmRow> alarmRows(Instant from, Instant to);
    // The same, of the events `events` only (none: nothing).
    std::vector<AlarmRow> alarmRowsOf(Instant from, Instant to, std::span<const std::int64_t> events);

protected:
    IndexReads() = default;
    ~IndexReads() = default;

private:
    // `alarmRows`, of `events` only unless it is empty.
    std::vector<AlarmRow> alarmRowsWhere(Instant from, Instant to, std::span<const std::int64_t> events);
    // Index rows matching `whereAndOrder` with its two integer parameters, read on `db`, handed
    // to `visit`; absent or unreadable columns take their defaults (0, empty text, no colour,
    // source "local"). The caller holds the mutex of `db`; a database error throws.
    // Stops when `visit` returns false.
    using InstanceReader = std::function<bool(EventInstance&&)>;
    static void visitInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                 std::initializer_list<std::int64_t> values, const InstanceReader& visit);
    static void visitInstancesOn(SQLiteDB& db, std::string_view whereAndOrder, std::span<const std::int64_t> values,
                                 const InstanceReader& visit);
    static void visitAllInstancesOn(SQLiteDB& db, std::string_view whereAndOrder,
                                    std::initializer_list<std::int64_t> values, const InstanceVisitor& visit);
};

} // namespace harbinet
