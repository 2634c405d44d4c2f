// The store's events; see EventTable.h.
#include "Store/EventTable.h"

#include "Store/EventColumns.h"
#include "Store/StoredText.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <array>
#include <string_view>

namespace harbinet {

using storedText::intColumn;
using storedText::splitDays;
using storedText::textColumn;

namespace {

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

CalendarEvent EventTable::eventFromRow(const SQLRow& row) {
    const auto columns = eventColumns::all();
    return eventColumns::read([&](int position) {
        const auto it = row.find(std::string(columns[static_cast<std::size_t>(position)].name));
        return it == row.end() ? SQLValue() : it->second;
    });
}

// ---- Writes -----------------------------------------------------------------------------

CalendarEvent EventTable::saveLocked(CalendarEvent event) {
    if (!event.autoid || *event.autoid < 1) {
        db_->run(eventColumns::insertSQL(), eventColumns::writeValues(event));
        event.autoid = db_->lastInsertRowId();
    } else {
        auto values = eventColumns::writeValues(event);
        values.emplace_back(*event.autoid);
        db_->run(eventColumns::updateSQL(), values);
    }
    return event;
}

CalendarEvent EventTable::save(CalendarEvent event, IndexFollow* follow) {
    if (!follow) {
        return locked([&] { return saveLocked(std::move(event)); });
    }
    return writeEvents(follow, [&](std::vector<std::int64_t>& changed) {
        CalendarEvent saved = saveLocked(std::move(event));
        changed.push_back(saved.id());
        return saved;
    });
}

std::vector<CalendarEvent> EventTable::saveAll(std::vector<CalendarEvent> events, IndexFollow* follow) {
    return writeEvents(follow, [&](std::vector<std::int64_t>& changed) {
        std::vector<CalendarEvent> saved;
        saved.reserve(events.size());
        for (auto& e : events) {
            saved.push_back(saveLocked(std::move(e)));
            changed.push_back(saved.back().id());
        }
        return saved;
    });
}

namespace {

constexpr std::string_view softDeleteSQL =
    "UPDATE calendar SET qmxdeleted = 1, dirty = 1, modifiedPC = ? WHERE autoid = ? OR parentId = ?";
constexpr std::string_view restoreSQL =
    "UPDATE calendar SET qmxdeleted = 0, dirty = 1, externalId = CASE WHEN sourceId = 'local' THEN "
    "externalId ELSE NULL END, modifiedPC = ? WHERE autoid = ? OR parentId = ?";

} // namespace

void EventTable::softDelete(std::int64_t id, IndexFollow* follow) {
    const std::vector<SQLValue> binds{millisSinceEpoch(currentInstant()), id, id};
    if (!follow) {
        locked([&] { db_->run(softDeleteSQL, binds); });
        return;
    }
    writeEvents(follow, [&](std::vector<std::int64_t>& changed) {
        db_->run(softDeleteSQL, binds);
        changed.push_back(id);
        return true;
    });
}

void EventTable::restore(std::int64_t id, IndexFollow* follow) {
    const std::vector<SQLValue> binds{millisSinceEpoch(currentInstant()), id, id};
    if (!follow) {
        locked([&] { db_->run(restoreSQL, binds); });
        return;
    }
    writeEvents(follow, [&](std::vector<std::int64_t>& changed) {
        db_->run(restoreSQL, binds);
        changed.push_back(id);
        return true;
    });
}

void EventTable::purge(const std::vector<std::int64_t>& ids) {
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

void EventTable::removeAll(const std::string& sourceId, const std::optional<std::string>& calendarRemoteId) {
    locked([&] {
        if (calendarRemoteId) {
            // A user's version that a sync kept among the deleted events (no external id) is
            // no copy of the service's and stays.
            db_->run("DELETE FROM calendar WHERE sourceId = ? AND calendarRemoteId = ? AND dirty = 0 "
                     "AND NOT (qmxdeleted = 1 AND externalId IS NULL)",
                     {sourceId, *calendarRemoteId});
        } else {
            db_->run("DELETE FROM calendar WHERE sourceId = ?", {sourceId});
        }
    });
}

std::int64_t EventTable::purgeOlder(int months, const Calendar& zone) {
    const Instant cutoff = zone.addMonths(currentInstant(), -months);
    const DayKey cutoffDay = DayKey::from(cutoff, zone);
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

std::optional<CalendarEvent> EventTable::event(std::int64_t id) {
    return readLocked([&]() -> std::optional<CalendarEvent> {
        auto found = eventsLocked(eventSelect(" WHERE autoid = ?"), {id});
        if (found.empty()) {
            return std::nullopt;
        }
        return std::move(found.front());
    });
}

std::optional<CalendarEvent> EventTable::event(const std::string& sourceId, const std::string& externalId) {
    return readLocked([&]() -> std::optional<CalendarEvent> {
        auto found =
            eventsLocked(eventSelect(" WHERE sourceId = ? AND externalId = ?"), {sourceId, externalId});
        if (found.empty()) {
            return std::nullopt;
        }
        return std::move(found.front());
    });
}

std::vector<CalendarEvent> EventTable::events(const std::string& sourceId, bool includeDeleted) {
    return readLocked([&] {
        return eventsLocked(
            eventSelect(includeDeleted ? " WHERE sourceId = ?" : " WHERE sourceId = ? AND qmxdeleted = 0"),
            {sourceId});
    });
}

std::vector<CalendarEvent> EventTable::dirtyEvents(const std::string& sourceId) {
    return readLocked(
        [&] { return eventsLocked(eventSelect(" WHERE sourceId = ? AND dirty = 1"), {sourceId}); });
}

std::vector<CalendarEvent> EventTable::exceptions(std::int64_t masterId) {
    return readLocked([&] { return eventsLocked(eventSelect(" WHERE parentId = ?"), {masterId}); });
}

std::vector<CalendarEvent> EventTable::deletedEvents() {
    return readLocked([&] {
        return eventsLocked(eventSelect(" WHERE qmxdeleted = 1 AND (parentId IS NULL OR parentId = 0) ORDER "
                                        "BY modifiedPC DESC LIMIT 500"),
                            {});
    });
}

std::vector<CalendarEvent> EventTable::search(const std::string& text, int limit) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c != '%') {
            pattern += c;
        }
    }
    pattern += '%';
    return readLocked([&] {
        // The limit keeps the matches nearest to now, listed latest start first: on a calendar
        // with years of events, the latest starts alone would be events far ahead and the ones
        // of these weeks would not be listed. The limit is bound like every other value; SQLite
        // reads a negative one as none.
        return eventsLocked(
            eventSelect(" WHERE autoid IN (SELECT autoid FROM calendar WHERE qmxdeleted = 0 AND (subject "
                        "LIKE ? OR note LIKE ? OR location LIKE ?) ORDER BY abs(startTimestampUTC - ?) "
                        "LIMIT ?) ORDER BY startTimestampUTC DESC"),
            {pattern, pattern, pattern, millisSinceEpoch(currentInstant()), limit});
    });
}

std::vector<CalendarEvent> EventTable::openCalls(Instant before, Instant since) {
    return viewRead([&](SQLiteDB& db) {
        return eventsOn(
            db,
            eventSelect(" WHERE qmxdeleted = 0 AND completed = 0 AND activityType LIKE 'Call%' AND "
                        "(rrule IS NULL OR rrule = '') AND startTimestampUTC < ? AND "
                        "startTimestampUTC >= ? ORDER BY startTimestampUTC"),
            {millisSinceEpoch(before), millisSinceEpoch(since)});
    });
}

std::int64_t EventTable::eventCount() {
    return readLocked([&]() -> std::int64_t {
        const auto rows = db_->query("SELECT COUNT(*) AS n FROM calendar WHERE qmxdeleted = 0");
        return rows.empty() ? 0 : intColumn(rows.front(), "n").value_or(0);
    });
}

} // namespace harbinet
