// The rows of one month built beyond the index's window, kept small. A month of a busy calendar
// holds tens of thousands of rows, most of them occurrences of a few hundred series whose rows
// differ only in their id, instants and first day: each row keeps those (32 bytes) and the place
// of its other fields in a table of the month's distinct ones, which all rows of an event share.
//
// Rows are handed out whole (`forEach`) in the order they were added, each equal to the row
// added. Two rows share an entry only when every other field is equal, so nothing a reader sees
// depends on which fields the rows of one event happen to share.
//
// Threads: a value type; a const one may be read from several threads at once.
#pragma once

#include "Records/EventInstance.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace harbinet {

class MonthRows final {
public:
    // Adds `row` after the others.
    void add(EventInstance row);
    // Gives back what the lists took beyond their rows, once a month is built.
    void shrinkToFit();

    // Hands each row to `visit` in order. The reference is only good during the call: the
    // rows are made as they are handed out.
    void forEach(const std::function<void(const EventInstance&)>& visit) const;

    // Drops the rows whose fields `drop` is true for and whose first day `onDay` (when given)
    // is true for, the others keeping their order. `drop` sees a row's fields but its id,
    // instants and first day, and is asked once for all the rows that share them; `onDay` is
    // asked for each of those rows.
    void eraseIf(const std::function<bool(const EventInstance& fields)>& drop,
                 const std::function<bool(DayKey displayDay)>& onDay = {});

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // One more than the largest row id added (1 for none), for the rows a change adds.
    std::int64_t nextId() const { return nextId_; }
    // The memory the rows take, roughly: the kept months' budget.
    std::size_t bytes() const;

private:
    struct Row {
        std::int64_t id = 0;
        Instant start{};
        Instant end{};
        DayKey displayDay;
        std::uint32_t fields = 0; // into fields_
    };
    static_assert(sizeof(Row) == 32, "a kept row is its id, two instants, a day and an index");

    std::uint32_t intern(EventInstance&& fields);
    // Drops the entries of fields_ no row uses any more, once they are a good part of it.
    void dropUnused();

    std::vector<Row> rows_;
    // The distinct fields of the rows, id, instants and first day cleared.
    std::vector<EventInstance> fields_;
    // The entries of fields_ by a hash of their event and subject.
    std::unordered_multimap<std::size_t, std::uint32_t> lookup_;
    std::int64_t nextId_ = 1;
};

} // namespace harbinet
