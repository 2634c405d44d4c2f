// The store's event operations on the `calendar` table: the row writer and reader, saving,
// reading, deleting, restoring, purging and searching events.
//
// Every read selects the same 33 columns and maps them by name; every write binds its
// values. Lists are stored as text: categories joined by TAB (the first one also in
// `qmxcategory`), exception and custom dates ("yyyymmdd") joined by commas.
#include "Store/CalendarStore.h"
#include "Store/StoredText.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <array>
#include <string_view>

namespace harbinet {

using storedText::flagColumn;
using storedText::intColumn;
using storedText::splitCategories;
using storedText::splitDays;
using storedText::textColumn;
namespace {

// The 33 columns every event read selects, in this order.
constexpr std::string_view selectColumns =
    "autoid, subject, note, location, qmxcategory, multiCategory, allDay, startTimestampUTC, "
    "endTimestampUTC, "
    "alarmMins, rrule, rruleTZ, exceptionDates, customDates, parentId, originalInstanceDate, eventTZ, "
    "private, "
    "completed, busyStatus, colorInt, activityType, externalId, sourceId, calendarRemoteId, etag, seriesId, "
    "modifiedPC, modifiedHH, createDate, qmxdeleted, dirty, contacts";

// The 32 columns the writer fills, in the order of `rowValues`.
constexpr std::string_view writeColumns =
    "subject, note, location, qmxcategory, multiCategory, allDay, startTimestampUTC, endTimestampUTC, "
    "alarmMins, "
    "rrule, rruleTZ, exceptionDates, customDates, parentId, originalInstanceDate, eventTZ, private, "
    "completed, "
    "busyStatus, colorInt, activityType, externalId, sourceId, calendarRemoteId, etag, seriesId, modifiedPC, "
    "modifiedHH, createDate, qmxdeleted, dirty, contacts";

std::string selectFrom(std::string_view where) {
    std::string sql = "SELECT ";
    sql += selectColumns;
    sql += " FROM calendar";
    sql += where;
    return sql;
}

std::vector<std::string_view> splitColumns(std::string_view list) {
    std::vector<std::string_view> columns;
    std::size_t begin = 0;
    while (begin <= list.size()) {
        const auto comma = list.find(',', begin);
        auto piece =
            list.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        while (!piece.empty() && piece.front() == ' ') {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && piece.back() == ' ') {
            piece.remove_suffix(1);
        }
        columns.push_back(piece);
        if (comma == std::string_view::npos) {
            break;
        }
        begin = comma + 1;
    }
    return columns;
}

const std::string& insertSQL() {
    static const std::string sql = [] {
        std::string text = "INSERT INTO calendar (";
        text += writeColumns;
        text += ") VALUES (";
        const auto count = splitColumns(writeColumns).size();
        for (std::size_t i = 0; i < count; ++i) {
            text += i == 0 ? "?" : ", ?";
        }
        text += ")";
        return text;
    }();
    return sql;
}

const std::string& updateSQL() {
    static const std::string sql = [] {
        std::string text = "UPDATE calendar SET ";
        bool first = true;
        for (const auto column : splitColumns(writeColumns)) {
            text += first ? "" : ", ";
            text += column;
            text += " = ?";
            first = false;
        }
        text += " WHERE autoid = ?";
        return text;
    }();
    return sql;
}

std::string join(const std::vector<std::string>& pieces, char separator) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += pieces[i];
    }
    return text;
}

std::int64_t flag(bool value) {
    return value ? 1 : 0;
}

SQLValue optionalInstant(const std::optional<Instant>& t) {
    return t ? SQLValue(millisSinceEpoch(*t)) : SQLValue();
}

// The 32 values of the writer, in the order of `writeColumns`.
std::vector<SQLValue> rowValues(const CalendarEvent& e) {
    return {
        e.subject,
        e.note,
        e.location,
        e.categories.empty() ? std::string() : e.categories.front(),
        join(e.categories, '\t'),
        flag(e.allDay),
        millisSinceEpoch(e.start),
        millisSinceEpoch(e.end),
        e.alarmMins,
        e.rrule,
        e.rruleTZ,
        join(e.exceptionDates, ','),
        join(e.customDates, ','),
        SQLValue(e.parentId),
        optionalInstant(e.originalInstanceDate),
        e.eventTZ,
        flag(e.isPrivate),
        flag(e.completed),
        e.busyStatus,
        e.colorInt ? SQLValue(static_cast<std::int64_t>(*e.colorInt)) : SQLValue(),
        e.activityType,
        SQLValue(e.externalId),
        e.sourceId,
        SQLValue(e.calendarRemoteId),
        SQLValue(e.etag),
        SQLValue(e.seriesId),
        millisSinceEpoch(e.modifiedPC),
        optionalInstant(e.modifiedHH),
        millisSinceEpoch(e.createDate),
        flag(e.deleted),
        flag(e.dirty),
        e.contacts,
    };
}

// Column readers: a missing column counts as NULL.
// True when any custom date is on or after `day`, or cannot be read as a day (kept then:
// an unreadable date is no proof that the series is over).
bool hasCustomDateFrom(const std::vector<std::string>& customDates, DayKey day) {
    for (const auto& text : customDates) {
        const auto key = DayKey::parse(text);
        if (!key || *key >= day) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---- Row reader -------------------------------------------------------------------------

namespace {

// Positions of the columns in `selectColumns`.
enum Column : int {
    cAutoid, cSubject, cNote, cLocation, cQmxcategory, cMultiCategory, cAllDay, cStart, cEnd, cAlarmMins,
    cRrule, cRruleTZ, cExceptionDates, cCustomDates, cParentId, cOriginalInstanceDate, cEventTZ, cPrivate,
    cCompleted, cBusyStatus, cColorInt, cActivityType, cExternalId, cSourceId, cCalendarRemoteId, cEtag,
    cSeriesId, cModifiedPC, cModifiedHH, cCreateDate, cDeleted, cDirty, cContacts, columnCount
};

constexpr std::array<const char*, columnCount> columnNames{
    "autoid", "subject", "note", "location", "qmxcategory", "multiCategory", "allDay", "startTimestampUTC",
    "endTimestampUTC", "alarmMins", "rrule", "rruleTZ", "exceptionDates", "customDates", "parentId",
    "originalInstanceDate", "eventTZ", "private", "completed", "busyStatus", "colorInt", "activityType",
    "externalId", "sourceId", "calendarRemoteId", "etag", "seriesId", "modifiedPC", "modifiedHH", "createDate",
    "qmxdeleted", "dirty", "contacts"};

// The row reader, over any source of column values: `value(column)` gives the SQLValue of that
// column (NULL when absent). A value the accessor cannot convert counts as absent.
template <class Value> CalendarEvent readEvent(Value&& value) {
    const auto text = [&](Column c) { return value(c).string(); };
    const auto integer = [&](Column c) { return value(c).int64(); };
    const auto flag = [&](Column c) { return integer(c).value_or(0) != 0; };

    CalendarEvent e(text(cSubject).value_or(""), instantFromMillis(integer(cStart).value_or(0)),
                    instantFromMillis(integer(cEnd).value_or(0)), flag(cAllDay));
    e.autoid = integer(cAutoid);
    e.note = text(cNote).value_or("");
    e.location = text(cLocation).value_or("");
    e.rrule = text(cRrule).value_or("");
    e.rruleTZ = text(cRruleTZ).value_or("");
    e.eventTZ = text(cEventTZ).value_or("");
    e.activityType = text(cActivityType).value_or("");
    e.contacts = text(cContacts).value_or("");

    e.categories = splitCategories(text(cMultiCategory).value_or(""));
    if (e.categories.empty()) {
        if (auto primary = text(cQmxcategory); primary && !primary->empty()) {
            e.categories.push_back(std::move(*primary));
        }
    }
    e.alarmMins = static_cast<int>(integer(cAlarmMins).value_or(-1));
    e.exceptionDates = splitDays(text(cExceptionDates).value_or(""));
    e.customDates = splitDays(text(cCustomDates).value_or(""));
    if (const auto parent = integer(cParentId); parent && *parent > 0) {
        e.parentId = parent;
    }
    if (const auto original = integer(cOriginalInstanceDate); original && *original != 0) {
        e.originalInstanceDate = instantFromMillis(*original);
    }
    e.isPrivate = flag(cPrivate);
    e.completed = flag(cCompleted);
    e.deleted = flag(cDeleted);
    e.dirty = flag(cDirty);
    e.busyStatus = static_cast<int>(integer(cBusyStatus).value_or(2));
    if (const auto color = integer(cColorInt)) {
        e.colorInt = static_cast<Argb>(static_cast<std::uint64_t>(*color) & 0xFFFFFFFFu);
    }
    e.externalId = text(cExternalId);
    e.calendarRemoteId = text(cCalendarRemoteId);
    e.etag = text(cEtag);
    e.seriesId = text(cSeriesId);
    e.sourceId = text(cSourceId).value_or("local");
    e.modifiedPC = instantFromMillis(integer(cModifiedPC).value_or(0));
    e.createDate = instantFromMillis(integer(cCreateDate).value_or(0));
    if (const auto modified = integer(cModifiedHH)) {
        e.modifiedHH = instantFromMillis(*modified);
    }
    return e;
}

} // namespace

CalendarEvent CalendarStore::eventFromRow(const SQLRow& row) {
    return readEvent([&](Column c) {
        const auto it = row.find(columnNames[c]);
        return it == row.end() ? SQLValue() : it->second;
    });
}

// ---- Writes -----------------------------------------------------------------------------

CalendarEvent CalendarStore::saveLocked(CalendarEvent event) {
    if (!event.autoid || *event.autoid < 1) {
        db_->run(insertSQL(), rowValues(event));
        event.autoid = db_->lastInsertRowId();
    } else {
        auto values = rowValues(event);
        values.emplace_back(*event.autoid);
        db_->run(updateSQL(), values);
    }
    return event;
}

CalendarEvent CalendarStore::save(CalendarEvent event) {
    return locked([&] { return saveLocked(std::move(event)); });
}

std::vector<CalendarEvent> CalendarStore::saveAll(std::vector<CalendarEvent> events) {
    return locked([&] {
        return withTransaction([&] {
            std::vector<CalendarEvent> saved;
            saved.reserve(events.size());
            for (auto& e : events) {
                saved.push_back(saveLocked(std::move(e)));
            }
            return saved;
        });
    });
}

void CalendarStore::softDelete(std::int64_t id) {
    locked([&] {
        db_->run(
            "UPDATE calendar SET qmxdeleted = 1, dirty = 1, modifiedPC = ? WHERE autoid = ? OR parentId = ?",
            {millisSinceEpoch(currentInstant()), id, id});
    });
}

void CalendarStore::restore(std::int64_t id) {
    locked([&] {
        db_->run(
            "UPDATE calendar SET qmxdeleted = 0, dirty = 1, externalId = CASE WHEN sourceId = 'local' THEN "
            "externalId ELSE NULL END, modifiedPC = ? WHERE autoid = ? OR parentId = ?",
            {millisSinceEpoch(currentInstant()), id, id});
    });
}

void CalendarStore::purge(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return;
    }
    locked([&] {
        withTransaction([&] {
            auto statement = db_->prepare("DELETE FROM calendar WHERE autoid = ? OR parentId = ?");
            for (const auto id : ids) {
                statement.bindAll({id, id});
                statement.step();
                statement.reset();
            }
        });
    });
}

void CalendarStore::removeAll(const std::string& sourceId,
                              const std::optional<std::string>& calendarRemoteId) {
    locked([&] {
        if (calendarRemoteId) {
            db_->run("DELETE FROM calendar WHERE sourceId = ? AND calendarRemoteId = ? AND dirty = 0",
                     {sourceId, *calendarRemoteId});
        } else {
            db_->run("DELETE FROM calendar WHERE sourceId = ?", {sourceId});
        }
    });
}

std::int64_t CalendarStore::purgeOlder(int months) {
    const Calendar calendar = Calendar::current();
    const Instant cutoff = calendar.addMonths(currentInstant(), -months);
    const DayKey cutoffDay = DayKey::from(cutoff, calendar);
    const std::int64_t cutoffMs = millisSinceEpoch(cutoff);
    static constexpr std::string_view candidates =
        " WHERE sourceId = 'local' AND (rrule IS NULL OR rrule = '') AND endTimestampUTC < ? "
        "AND (parentId IS NULL OR parentId = 0)";
    return locked([&] {
        return withTransaction([&] {
            // One-off events go in one statement. An event with custom dates is a series
            // whose `end` is only its first occurrence's: it goes only when none of its
            // dates reaches the cut-off.
            db_->run("DELETE FROM calendar" + std::string(candidates) +
                         " AND (customDates IS NULL OR customDates = '')",
                     {cutoffMs});
            std::int64_t removed = db_->changes();
            const auto series =
                db_->query("SELECT autoid, customDates FROM calendar" + std::string(candidates) +
                               " AND customDates IS NOT NULL AND customDates <> ''",
                           {cutoffMs});
            for (const auto& row : series) {
                const auto id = intColumn(row, "autoid");
                if (!id ||
                    hasCustomDateFrom(splitDays(textColumn(row, "customDates").value_or("")), cutoffDay)) {
                    continue;
                }
                db_->run("DELETE FROM calendar WHERE autoid = ?", {*id});
                removed += db_->changes();
            }
            return removed;
        });
    });
}

// ---- Reads ------------------------------------------------------------------------------

std::string CalendarStore::eventSelect(std::string_view where) { return selectFrom(where); }

std::vector<CalendarEvent> CalendarStore::eventsLocked(std::string_view sql,
                                                       const std::vector<SQLValue>& binds) {
    // Every event read selects `selectColumns`, so columns are taken by position, one row at a
    // time: a rebuild reads every event, and name-keyed rows for all of them cost far more.
    std::vector<CalendarEvent> events;
    auto statement = db_->prepare(sql);
    statement.bindAll(binds);
    while (statement.step()) {
        events.push_back(readEvent([&](Column c) { return statement.column(c); }));
    }
    return events;
}

std::optional<CalendarEvent> CalendarStore::event(std::int64_t id) {
    return readLocked([&]() -> std::optional<CalendarEvent> {
        auto found = eventsLocked(selectFrom(" WHERE autoid = ?"), {id});
        if (found.empty()) {
            return std::nullopt;
        }
        return std::move(found.front());
    });
}

std::optional<CalendarEvent> CalendarStore::event(const std::string& sourceId,
                                                  const std::string& externalId) {
    return readLocked([&]() -> std::optional<CalendarEvent> {
        auto found =
            eventsLocked(selectFrom(" WHERE sourceId = ? AND externalId = ?"), {sourceId, externalId});
        if (found.empty()) {
            return std::nullopt;
        }
        return std::move(found.front());
    });
}

std::vector<CalendarEvent> CalendarStore::events(const std::string& sourceId, bool includeDeleted) {
    return readLocked([&] {
        return eventsLocked(
            selectFrom(includeDeleted ? " WHERE sourceId = ?" : " WHERE sourceId = ? AND qmxdeleted = 0"),
            {sourceId});
    });
}

std::vector<CalendarEvent> CalendarStore::dirtyEvents(const std::string& sourceId) {
    return readLocked(
        [&] { return eventsLocked(selectFrom(" WHERE sourceId = ? AND dirty = 1"), {sourceId}); });
}

std::vector<CalendarEvent> CalendarStore::exceptions(std::int64_t masterId) {
    return readLocked([&] { return eventsLocked(selectFrom(" WHERE parentId = ?"), {masterId}); });
}

std::vector<CalendarEvent> CalendarStore::deletedEvents() {
    return readLocked([&] {
        return eventsLocked(selectFrom(" WHERE qmxdeleted = 1 AND (parentId IS NULL OR parentId = 0) ORDER "
                                       "BY modifiedPC DESC LIMIT 500"),
                            {});
    });
}

std::vector<CalendarEvent> CalendarStore::search(const std::string& text, int limit) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c != '%') {
            pattern += c;
        }
    }
    pattern += '%';
    return readLocked([&] {
        // The limit is bound like every other value; SQLite reads a negative one as none.
        return eventsLocked(
            selectFrom(" WHERE qmxdeleted = 0 AND (subject LIKE ? OR note LIKE ? OR location LIKE ?) "
                       "ORDER BY startTimestampUTC DESC LIMIT ?"),
            {pattern, pattern, pattern, limit});
    });
}

std::vector<CalendarEvent> CalendarStore::openCalls(Instant before, Instant since) {
    return readLocked([&] {
        return eventsLocked(
            selectFrom(" WHERE qmxdeleted = 0 AND completed = 0 AND activityType LIKE 'Call%' AND "
                       "(rrule IS NULL OR rrule = '') AND startTimestampUTC < ? AND "
                       "startTimestampUTC >= ? ORDER BY startTimestampUTC"),
            {millisSinceEpoch(before), millisSinceEpoch(since)});
    });
}

std::int64_t CalendarStore::eventCount() {
    return readLocked([&]() -> std::int64_t {
        const auto rows = db_->query("SELECT COUNT(*) AS n FROM calendar WHERE qmxdeleted = 0");
        return rows.empty() ? 0 : intColumn(rows.front(), "n").value_or(0);
    });
}

} // namespace harbinet
