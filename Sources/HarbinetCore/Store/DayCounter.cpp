// The rebuild's tally of one-day rows per day and group; see DayCounter.h.
#include "Store/DayCounter.h"

namespace harbinet {

int DayCounter::groupOf(const instanceBuilder::InstanceRow& row, std::string_view joinedCategories) {
    const RowKey key{row.sourceId.data(), row.sourceId.size(), row.categories.data(), row.categories.size(),
                     row.isHoliday,       row.isRecurring,     row.completed};
    if (lastGroup_ >= 0 && key == lastKey_) {
        return lastGroup_;
    }
    Group group{std::string(row.sourceId), std::string(joinedCategories), row.isHoliday, row.isRecurring,
                row.completed};
    auto [it, added] = groupIds_.try_emplace(std::move(group), static_cast<int>(groups_.size()));
    if (added) {
        groups_.push_back(&it->first);
    }
    lastKey_ = key;
    lastGroup_ = it->second;
    return lastGroup_;
}

void DayCounter::add(const instanceBuilder::InstanceRow& row, std::string_view joinedCategories) {
    const auto group = static_cast<std::uint32_t>(groupOf(row, joinedCategories));
    const auto day = static_cast<std::uint32_t>(row.displayDay.value);
    ++counts_[static_cast<std::uint64_t>(day) << 32 | group];
}

bool DayCounter::isStored(SQLiteDB& db) {
    return !db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'internal_day_counts'")
                .empty();
}

void DayCounter::write(SQLiteDB& db) const {
    db.exec("CREATE TABLE IF NOT EXISTS internal_day_counts (displayDay INTEGER, sourceId TEXT, "
            "multiCategory TEXT, isHoliday INTEGER, isRecurring INTEGER, completed INTEGER, "
            "instances INTEGER, PRIMARY KEY (displayDay, sourceId, multiCategory, isHoliday, isRecurring, "
            "completed)) WITHOUT ROWID;"
            "DELETE FROM internal_day_counts;");
    SQLiteStatement insert =
        db.prepare("INSERT INTO internal_day_counts (displayDay, sourceId, multiCategory, isHoliday, "
                   "isRecurring, completed, instances) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& [key, instances] : counts_) {
        const Group& group = *groups_[key & 0xffffffffU];
        const auto& [sourceId, categories, isHoliday, isRecurring, completed] = group;
        insert.bindInt64(1, static_cast<std::int32_t>(key >> 32));
        insert.bindText(2, sourceId);
        insert.bindText(3, categories);
        insert.bindInt64(4, isHoliday ? 1 : 0);
        insert.bindInt64(5, isRecurring ? 1 : 0);
        insert.bindInt64(6, completed ? 1 : 0);
        insert.bindInt64(7, instances);
        insert.step();
        insert.reset();
    }
}

} // namespace harbinet
