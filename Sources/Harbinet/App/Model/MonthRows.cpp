// The rows of a built month, each a few numbers and the place of the fields it shares with the
// other rows of its event. See MonthRows.h.
#include "App/Model/MonthRows.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace harbinet {
namespace {

// Entries of the table no row uses are dropped once there are this many and they are a quarter
// of it: each change of an event leaves one behind in every kept month, and compacting the
// table for each would renumber every row of the month.
constexpr std::size_t unusedToDrop = 32;

std::size_t lookupKey(const EventInstance& fields) {
    return std::hash<std::int64_t>{}(fields.eventId) * 31 + std::hash<std::string_view>{}(fields.subject);
}

// What a string holds beyond its own object (none while it fits in the object).
std::size_t heapBytes(const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

std::size_t heapBytes(const EventInstance& row) {
    std::size_t bytes = heapBytes(row.subject) + heapBytes(row.location) + heapBytes(row.emoji) +
                        heapBytes(row.sourceId) + heapBytes(row.activityType) + heapBytes(row.contacts) +
                        row.categories.capacity() * sizeof(std::string);
    for (const std::string& category : row.categories) {
        bytes += heapBytes(category);
    }
    return bytes;
}

} // namespace

void MonthRows::add(EventInstance row) {
    Row compact{row.id, row.start, row.end, row.displayDay, 0};
    row.id = 0;
    row.start = {};
    row.end = {};
    row.displayDay = {};
    compact.fields = intern(std::move(row));
    rows_.push_back(compact);
    nextId_ = std::max(nextId_, compact.id + 1);
}

void MonthRows::shrinkToFit() {
    rows_.shrink_to_fit();
    fields_.shrink_to_fit();
}

std::uint32_t MonthRows::intern(EventInstance&& fields) {
    const std::size_t key = lookupKey(fields);
    const auto [first, last] = lookup_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (fields_[it->second] == fields) {
            return it->second;
        }
    }
    const auto at = static_cast<std::uint32_t>(fields_.size());
    fields_.push_back(std::move(fields));
    lookup_.emplace(key, at);
    return at;
}

void MonthRows::forEach(const std::function<void(const EventInstance&)>& visit) const {
    // One row made per entry, its own fields set again for each row that shares it.
    std::vector<EventInstance> made(fields_);
    for (const Row& row : rows_) {
        EventInstance& instance = made[row.fields];
        instance.id = row.id;
        instance.start = row.start;
        instance.end = row.end;
        instance.displayDay = row.displayDay;
        visit(instance);
    }
}

void MonthRows::eraseIf(const std::function<bool(const EventInstance& fields)>& drop,
                        const std::function<bool(DayKey displayDay)>& onDay) {
    // The fields are asked about once each: a month holds a few hundred of them, and tens of
    // thousands of rows.
    std::vector<char> dropped(fields_.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        dropped[i] = drop(fields_[i]) ? 1 : 0;
        any = any || dropped[i] != 0;
    }
    if (!any) {
        return;
    }
    const std::size_t before = rows_.size();
    std::erase_if(
        rows_, [&](const Row& row) { return dropped[row.fields] != 0 && (!onDay || onDay(row.displayDay)); });
    if (rows_.size() != before) {
        dropUnused();
    }
}

void MonthRows::dropUnused() {
    std::vector<std::uint32_t> renumbered(fields_.size(), 0);
    for (const Row& row : rows_) {
        renumbered[row.fields] = 1;
    }
    const auto used = static_cast<std::size_t>(std::count(renumbered.begin(), renumbered.end(), 1U));
    const std::size_t unused = fields_.size() - used;
    if (unused < unusedToDrop || unused * 4 < fields_.size()) {
        return;
    }
    std::vector<EventInstance> kept;
    kept.reserve(used);
    lookup_.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (renumbered[i] != 0) {
            renumbered[i] = static_cast<std::uint32_t>(kept.size());
            lookup_.emplace(lookupKey(fields_[i]), renumbered[i]);
            kept.push_back(std::move(fields_[i]));
        }
    }
    fields_ = std::move(kept);
    for (Row& row : rows_) {
        row.fields = renumbered[row.fields];
    }
}

std::size_t MonthRows::bytes() const {
    // A node of the lookup holds its pair and the next node's address; a bucket, one address.
    std::size_t bytes = sizeof(MonthRows) + rows_.capacity() * sizeof(Row) +
                        fields_.capacity() * sizeof(EventInstance) +
                        lookup_.size() * (sizeof(std::pair<std::size_t, std::uint32_t>) + sizeof(void*)) +
                        lookup_.bucket_count() * sizeof(void*);
    for (const EventInstance& fields : fields_) {
        bytes += heapBytes(fields);
    }
    return bytes;
}

} // namespace harbinet
