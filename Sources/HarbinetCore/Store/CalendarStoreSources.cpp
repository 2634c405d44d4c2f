// The store's small tables: categories (named colours), sources with their sync state,
// the remote calendars of each source with the user's inclusion choices, and the alarm state
// of each occurrence.
//
// Category names are unique in the table byte for byte, but `ensureCategories` treats names
// that differ only in letter case as one (full Unicode lower-casing through ICU's root
// locale). A source's sync state is a JSON object of text values; text that is not such an
// object reads as an empty state rather than an error.
#include "Records/LocalSource.h"
#include "Store/CalendarStore.h"
#include "Store/StoredText.h"
#include "Util/ColorHex.h"
#include "Util/OutsideJson.h"

#include <nlohmann/json.hpp>
#include <set>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unordered_map>
#include <unordered_set>

namespace harbinet {

using storedText::flagColumn;
using storedText::intColumn;
using storedText::textColumn;

namespace {

std::optional<Instant> instantColumn(const SQLRow& row, const char* name) {
    const auto ms = intColumn(row, name);
    return ms ? std::optional<Instant>(instantFromMillis(*ms)) : std::nullopt;
}

std::int64_t flag(bool value) {
    return value ? 1 : 0;
}

std::string lowercased(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::map<std::string, std::string> decodeSyncState(const std::optional<std::string>& text) {
    std::map<std::string, std::string> state;
    if (!text) {
        return state;
    }
    const auto json = outsideJson::parse(*text);
    if (!json || !json->is_object()) {
        return state;
    }
    for (const auto& [key, value] : json->items()) {
        if (!value.is_string()) {
            return {};
        }
        state.emplace(key, value.get<std::string>());
    }
    return state;
}

std::string encodeSyncState(const std::map<std::string, std::string>& state) {
    try {
        return nlohmann::json(state).dump();
    } catch (const nlohmann::json::exception&) {
        return "{}"; // a key or value that is not UTF-8
    }
}

Category categoryFromRow(const SQLRow& row) {
    return Category{
        .id = intColumn(row, "id").value_or(0),
        .name = textColumn(row, "name").value_or(""),
        .color = textColumn(row, "color").value_or("4A90D9"),
        .colorIndex = static_cast<int>(intColumn(row, "colorIndex").value_or(0)),
    };
}

std::optional<Source> sourceFromRow(const SQLRow& row) {
    const auto kindText = textColumn(row, "kind");
    const auto kind = kindText ? sourceKind::fromRawValue(*kindText) : std::nullopt;
    if (!kind) {
        return std::nullopt;
    }
    return Source(textColumn(row, "id").value_or(""), *kind, textColumn(row, "displayName"),
                  textColumn(row, "account").value_or(""), flagColumn(row, "enabled"),
                  static_cast<int>(intColumn(row, "syncIntervalMin").value_or(15)),
                  decodeSyncState(textColumn(row, "syncState")), instantColumn(row, "lastSyncUTC"),
                  textColumn(row, "lastError"));
}

SourceCalendar calendarFromRow(const SQLRow& row) {
    SourceCalendar calendar{
        .id = textColumn(row, "id").value_or(""),
        .sourceId = textColumn(row, "sourceId").value_or(""),
        .remoteId = textColumn(row, "remoteId").value_or(""),
        .name = textColumn(row, "name").value_or(""),
        .colorInt = std::nullopt,
        .included = flagColumn(row, "included"),
        .readOnly = flagColumn(row, "readOnly"),
    };
    if (const auto color = intColumn(row, "colorInt")) {
        calendar.colorInt = static_cast<Argb>(static_cast<std::uint64_t>(*color) & 0xFFFFFFFFu);
    }
    return calendar;
}

} // namespace

// ---- Categories -------------------------------------------------------------------------

std::vector<Category> CalendarStore::categoriesLocked() {
    std::vector<Category> categories;
    for (const auto& row :
         db_->query("SELECT id, name, color, colorIndex FROM categories ORDER BY name COLLATE NOCASE")) {
        categories.push_back(categoryFromRow(row));
    }
    return categories;
}

std::vector<Category> CalendarStore::categories() {
    return readLocked([&] { return categoriesLocked(); });
}

void CalendarStore::upsertCategory(const std::string& name, const std::string& color, int colorIndex) {
    locked([&] {
        db_->run("INSERT INTO categories (name, color, colorIndex) VALUES (?, ?, ?) ON CONFLICT(name) DO "
                 "UPDATE SET "
                 "color = excluded.color, colorIndex = excluded.colorIndex",
                 {name, color, colorIndex});
    });
}

void CalendarStore::deleteCategory(const std::string& name) {
    locked([&] { db_->run("DELETE FROM categories WHERE name = ?", {name}); });
}

std::size_t CalendarStore::ensureCategories(const std::vector<std::string>& names) {
    // The stored names as they stand before this call; new names are not added to the set, so
    // two new names differing only in case are both stored (the column is case-sensitive).
    const auto stored = categories();
    std::unordered_set<std::string> known;
    for (const auto& category : stored) {
        known.insert(lowercased(category.name));
    }
    auto next = static_cast<std::int64_t>(stored.size());
    std::size_t added = 0;
    const std::set<std::string> distinct(names.begin(), names.end());
    for (const auto& name : distinct) {
        if (name.empty() || known.contains(lowercased(name))) {
            continue;
        }
        const auto slot =
            static_cast<std::size_t>(next % static_cast<std::int64_t>(colorHex::palette.size()));
        upsertCategory(name, std::string(colorHex::palette[slot]), static_cast<int>(slot));
        ++next;
        ++added;
    }
    return added;
}

// ---- Sources ----------------------------------------------------------------------------

std::vector<Source> CalendarStore::sourcesLocked() {
    std::vector<Source> sources;
    for (const auto& row :
         db_->query("SELECT * FROM source ORDER BY CASE id WHEN 'local' THEN 0 ELSE 1 END, displayName")) {
        if (auto source = sourceFromRow(row)) {
            sources.push_back(std::move(*source));
        }
    }
    return sources;
}

std::vector<Source> CalendarStore::sources() {
    return readLocked([&] { return sourcesLocked(); });
}

std::optional<Source> CalendarStore::source(const std::string& id) {
    for (auto& source : sources()) {
        if (source.id == id) {
            return std::move(source);
        }
    }
    return std::nullopt;
}

void CalendarStore::saveSource(const Source& source) {
    const std::optional<std::int64_t> lastSync =
        source.lastSync ? std::optional<std::int64_t>(millisSinceEpoch(*source.lastSync)) : std::nullopt;
    locked([&] {
        db_->run("INSERT INTO source (id, kind, displayName, account, enabled, syncIntervalMin, syncState, "
                 "lastSyncUTC, lastError) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                 "ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, displayName = excluded.displayName, "
                 "account = excluded.account, enabled = excluded.enabled,\n"
                 "  syncIntervalMin = excluded.syncIntervalMin, syncState = excluded.syncState, "
                 "lastSyncUTC = excluded.lastSyncUTC, lastError = excluded.lastError",
                 {source.id, sourceKind::rawValue(source.kind), source.displayName, source.account,
                  flag(source.enabled), source.syncIntervalMin, encodeSyncState(source.syncState), lastSync,
                  source.lastError});
    });
}

void CalendarStore::deleteSource(const std::string& id) {
    if (id == localSourceId) {
        return;
    }
    locked([&] {
        withTransaction([&] {
            db_->run("DELETE FROM calendar WHERE sourceId = ?", {id});
            db_->run("DELETE FROM source_calendar WHERE sourceId = ?", {id});
            db_->run("DELETE FROM source WHERE id = ?", {id});
        });
    });
}

// ---- Source calendars -------------------------------------------------------------------

std::vector<SourceCalendar> CalendarStore::calendarsLocked(const std::string& sourceId) {
    std::vector<SourceCalendar> calendars;
    for (const auto& row : db_->query(
             "SELECT * FROM source_calendar WHERE sourceId = ? ORDER BY name COLLATE NOCASE", {sourceId})) {
        calendars.push_back(calendarFromRow(row));
    }
    return calendars;
}

std::vector<SourceCalendar> CalendarStore::calendars(const std::string& sourceId) {
    return readLocked([&] { return calendarsLocked(sourceId); });
}

void CalendarStore::setCalendars(const std::vector<SourceCalendar>& calendars, const std::string& sourceId) {
    // The user's choices by remote id; when two rows share a remote id the first read wins.
    std::unordered_map<std::string, bool> chosen;
    for (const auto& calendar : this->calendars(sourceId)) {
        chosen.emplace(calendar.remoteId, calendar.included);
    }
    locked([&] {
        withTransaction([&] {
            db_->run("DELETE FROM source_calendar WHERE sourceId = ?", {sourceId});
            auto insert = db_->prepare("INSERT INTO source_calendar (id, sourceId, remoteId, name, colorInt, "
                                       "included, readOnly) VALUES (?, ?, ?, ?, ?, ?, ?)");
            for (const auto& calendar : calendars) {
                const auto choice = chosen.find(calendar.remoteId);
                const bool included = choice != chosen.end() ? choice->second : calendar.included;
                insert.bindAll(
                    {calendar.id, sourceId, calendar.remoteId, calendar.name,
                     calendar.colorInt ? SQLValue(static_cast<std::int64_t>(*calendar.colorInt)) : SQLValue(),
                     flag(included), flag(calendar.readOnly)});
                insert.step();
                insert.reset();
            }
        });
    });
}

void CalendarStore::setCalendarIncluded(const std::string& calendarId, bool included) {
    locked([&] {
        db_->run("UPDATE source_calendar SET included = ? WHERE id = ?", {flag(included), calendarId});
    });
}

// ---- Alarm states -----------------------------------------------------------------------

std::optional<AlarmRecord> CalendarStore::alarmState(std::int64_t eventId, Instant instance) {
    return readLocked([&]() -> std::optional<AlarmRecord> {
        const auto rows = db_->query("SELECT * FROM alarms WHERE eventId = ? AND instanceUTC = ?",
                                     {eventId, millisSinceEpoch(instance)});
        if (rows.empty()) {
            return std::nullopt;
        }
        const auto& row = rows.front();
        const auto state = intColumn(row, "state").value_or(0);
        return AlarmRecord{
            .id = intColumn(row, "id").value_or(0),
            .eventId = eventId,
            .fire = instantColumn(row, "fireUTC").value_or(instantFromMillis(0)),
            .instanceStart = instance,
            // Only 1 and 2 name a decision; anything else is still pending.
            .state = state == 1 || state == 2 ? static_cast<AlarmRecord::State>(state)
                                              : AlarmRecord::State::pending,
            .snoozeUntil = instantColumn(row, "snoozeUntilUTC"),
        };
    });
}

namespace {

constexpr std::string_view upsertAlarmSQL =
    "INSERT INTO alarms (eventId, instanceUTC, fireUTC, state, snoozeUntilUTC) VALUES (?, ?, ?, ?, ?)\n"
    "ON CONFLICT(eventId, instanceUTC) DO UPDATE SET fireUTC = excluded.fireUTC, state = excluded.state, "
    "snoozeUntilUTC = excluded.snoozeUntilUTC";

std::vector<SQLValue> alarmBinds(const AlarmRecord& record) {
    const std::optional<std::int64_t> snooze =
        record.snoozeUntil ? std::optional<std::int64_t>(millisSinceEpoch(*record.snoozeUntil))
                           : std::nullopt;
    return {record.eventId, millisSinceEpoch(record.instanceStart), millisSinceEpoch(record.fire),
            AlarmRecord::rawValue(record.state), snooze};
}

} // namespace

void CalendarStore::setAlarmState(std::int64_t eventId, Instant instance, Instant fire,
                                  AlarmRecord::State state, std::optional<Instant> snoozeUntil) {
    const AlarmRecord record{.eventId = eventId,
                             .fire = fire,
                             .instanceStart = instance,
                             .state = state,
                             .snoozeUntil = snoozeUntil};
    locked([&] { db_->run(upsertAlarmSQL, alarmBinds(record)); });
}

void CalendarStore::setAlarmStates(const std::vector<AlarmRecord>& records) {
    if (records.empty()) {
        return;
    }
    locked([&] {
        withTransaction([&] {
            SQLiteStatement statement = db_->prepare(upsertAlarmSQL);
            for (const AlarmRecord& record : records) {
                statement.reset();
                statement.bindAll(alarmBinds(record));
                statement.step();
            }
        });
    });
}

} // namespace harbinet
