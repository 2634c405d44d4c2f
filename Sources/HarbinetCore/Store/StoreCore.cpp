// The reader of event rows every part of the store shares; see StoreCore.h.
//
// Every event read selects the columns of `eventColumns` and takes them by position.
#include "Store/StoreCore.h"

#include "Store/EventColumns.h"

namespace harbinet {

std::string StoreCore::eventSelect(std::string_view where) {
    std::string sql = "SELECT ";
    sql += eventColumns::selectList();
    sql += " FROM calendar";
    sql += where;
    return sql;
}

std::vector<CalendarEvent> StoreCore::eventsLocked(std::string_view sql, const std::vector<SQLValue>& binds) {
    return eventsOn(*db_, sql, binds);
}

std::vector<CalendarEvent> StoreCore::eventsOn(SQLiteDB& db, std::string_view sql,
                                               const std::vector<SQLValue>& binds) {
    // Every event read selects `selectColumns`, so columns are taken by position, one row at a
    // time: a rebuild reads every event, and name-keyed rows for all of them cost far more.
    return db.withStatement(sql, [&](SQLiteStatement& statement) {
        std::vector<CalendarEvent> events;
        statement.bindAll(binds);
        while (statement.step()) {
            events.push_back(eventColumns::read([&](int position) { return statement.column(position); }));
        }
        return events;
    });
}

} // namespace harbinet
