// The rebuild's tally of the table `internal_day_counts`: the index's one-day rows counted per
// day and per group of the values the views filter on (see DayCount). Rows that cover several
// days are not counted; readers take them from the index itself.
//
// Rows stream in event by event, and the rows of one event nearly always fall in the same
// group, so a row's group is looked up only when its source, categories or flags differ from
// the row before.
#pragma once

#include "Instances/InstanceBuilder.h"
#include "Store/SQLiteDB.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace harbinet {

class DayCounter {
public:
    // Counts `row` (a one-day row) with its categories joined as the index stores them.
    void add(const instanceBuilder::InstanceRow& row, std::string_view joinedCategories);

    // Creates the table when the file has none, empties it and writes the counts; the caller
    // holds the rebuild's transaction.
    void write(SQLiteDB& db) const;

    // Whether the file holds the table (an index written by an older build has none).
    static bool isStored(SQLiteDB& db);

private:
    using Group = std::tuple<std::string, std::string, bool, bool, bool>; // source, categories, flags

    int groupOf(const instanceBuilder::InstanceRow& row, std::string_view joinedCategories);

    std::map<Group, int> groupIds_;
    std::vector<const Group*> groups_;
    std::unordered_map<std::uint64_t, int> counts_; // day << 32 | group id

    // What decides a row's group, compared by address: the rows of one event share its texts.
    struct RowKey {
        const char* source = nullptr;
        std::size_t sourceSize = 0;
        const std::string* categories = nullptr;
        std::size_t categoryCount = 0;
        bool isHoliday = false;
        bool isRecurring = false;
        bool completed = false;
        bool operator==(const RowKey&) const = default;
    };
    RowKey lastKey_;
    int lastGroup_ = -1;
};

} // namespace harbinet
