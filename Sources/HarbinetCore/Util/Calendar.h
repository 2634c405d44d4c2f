// The Gregorian calendar bound to one IANA time zone: splits instants into local fields and
// composes local fields into instants.
//
// Local times that do not exist (inside a daylight-saving gap) move forward by the gap's
// length, so 02:30 on a spring-forward night in New York is 03:30; local times that exist
// twice (the autumn overlap) take the earlier instant. Day and month arithmetic keeps the
// wall-clock time; adding months clamps the day to the target month's last day.
//
// Only years 1...9999 are calendar years here: `split` takes an instant outside that range as
// the range's first or last millisecond, and `compose` gives those ends for fields beyond it.
// Callers skip such values where they read them; the clamp only keeps the arithmetic defined.
#pragma once

#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <date/tz.h>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

// Wall-clock fields in one zone. Weekday: 1 = Sunday ... 7 = Saturday.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    DayKey dayKey() const { return DayKey::from(year, month, day); }
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class Calendar {
public:
    // The process-wide UTC calendar.
    static const Calendar& utc();
    // A calendar in the zone with that IANA identifier, or none when the zone is unknown.
    static std::optional<Calendar> named(std::string_view zoneId);
    // The user's zone: the TZ environment variable when it names a zone, else the system's
    // zone (/etc/localtime), else UTC.
    static Calendar current();
    // Reads the zone database now, so that the first zone looked up later need not wait for
    // it: a start reads it on a thread of its own beside the work that needs no zone. Safe to
    // call from any thread; a database that cannot be read is left for the lookups to report.
    static void loadZoneDatabase() noexcept;
    // The calendar of `zoneId`, or `fallback` when the identifier is empty or unknown.
    static Calendar namedOr(std::string_view zoneId, const Calendar& fallback);

    const std::string& zoneId() const { return zoneId_; }
    bool isUTC() const { return zone_ == nullptr; }

    LocalDateTime split(Instant t) const;
    // 1 = Sunday ... 7 = Saturday, of the local day of `t`.
    int weekday(Instant t) const;
    Instant compose(const LocalDateTime& local) const;
    Instant startOfDay(Instant t) const;
    Instant addDays(Instant t, int days) const;
    // Calendar months later (earlier when negative), the day clamped to the month's length.
    Instant addMonths(Instant t, int months) const;
    // The zone's offset from UTC at `t`, in seconds.
    int offsetSeconds(Instant t) const;

    friend bool operator==(const Calendar& a, const Calendar& b) { return a.zone_ == b.zone_; }

private:
    Calendar(const date::time_zone* zone, std::string zoneId) : zone_(zone), zoneId_(std::move(zoneId)) {}

    const date::time_zone* zone_; // null for UTC: the fast path with no zone rules
    std::string zoneId_;
};

} // namespace harbinet
