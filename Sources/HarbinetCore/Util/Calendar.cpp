// The Gregorian calendar in one zone over Howard Hinnant's date/tz: splitting instants into
// wall-clock fields and composing fields into instants, with the gap and overlap rules of the
// header. Instants are clamped to years 1...9999 first: date's years are 16 bits wide, and a
// zone's offset added to an instant near the 64-bit limits would overflow.
#include "Util/Calendar.h"

#include <algorithm>
#include <cstdlib>

namespace harbinet {
namespace {

using date::local_days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

date::local_time<Milliseconds> localTime(const LocalDateTime& f) {
    const date::local_days day{DayKey::from(f.year, f.month, f.day).days().time_since_epoch()};
    return day + hours{f.hour} + minutes{f.minute} + seconds{f.second} + Milliseconds{f.millisecond};
}

LocalDateTime fields(date::local_time<Milliseconds> local) {
    const auto day = date::floor<date::days>(local);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<Milliseconds> time{local - day};
    return LocalDateTime{static_cast<int>(ymd.year()),
                         static_cast<int>(static_cast<unsigned>(ymd.month())),
                         static_cast<int>(static_cast<unsigned>(ymd.day())),
                         static_cast<int>(time.hours().count()),
                         static_cast<int>(time.minutes().count()),
                         static_cast<int>(time.seconds().count()),
                         static_cast<int>(time.subseconds().count())};
}

static_assert(earliestSupportedInstant ==
              Instant{date::sys_days{date::year{firstSupportedYear} / 1 / 1}.time_since_epoch()});
static_assert(latestSupportedInstant ==
              Instant{date::sys_days{date::year{lastSupportedYear + 1} / 1 / 1}.time_since_epoch()} -
                  Milliseconds{1});

bool isUtcName(std::string_view id) {
    return id == "UTC" || id == "Etc/UTC" || id == "GMT" || id == "Etc/GMT";
}

} // namespace

const Calendar& Calendar::utc() {
    static const Calendar calendar{nullptr, "UTC"};
    return calendar;
}

std::optional<Calendar> Calendar::named(std::string_view zoneId) {
    if (zoneId.empty()) {
        return std::nullopt;
    }
    if (isUtcName(zoneId)) {
        return Calendar{nullptr, std::string(zoneId)};
    }
    try {
        const auto* zone = date::locate_zone(zoneId);
        return Calendar{zone, std::string(zoneId)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Calendar Calendar::namedOr(std::string_view zoneId, const Calendar& fallback) {
    auto calendar = named(zoneId);
    return calendar ? *calendar : fallback;
}

Calendar Calendar::current() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string_view id{tz};
        if (id.front() == ':') { // POSIX allows ":Area/City"
            id.remove_prefix(1);
        }
        if (auto calendar = named(id)) {
            return *calendar;
        }
    }
    try {
        const auto* zone = date::current_zone();
        return Calendar{isUtcName(zone->name()) ? nullptr : zone, std::string(zone->name())};
    } catch (const std::exception&) {
        return utc();
    }
}

void Calendar::loadZoneDatabase() noexcept {
    try {
        (void)date::get_tzdb();
    } catch (const std::exception&) {
    }
}

LocalDateTime Calendar::split(Instant t) const {
    t = clampToSupported(t);
    if (zone_ == nullptr) {
        return fields(date::local_time<Milliseconds>{t.time_since_epoch()});
    }
    return fields(zone_->to_local(t));
}

int Calendar::weekday(Instant t) const {
    return DayKey::from(t, *this).weekday();
}

Instant Calendar::compose(const LocalDateTime& local) const {
    // Years beyond these would overflow the day-key arithmetic below; years just inside may still
    // run past the range (month 13, day 32, hour 100), which the clamp at the end catches.
    if (local.year < firstSupportedYear - 1) {
        return earliestSupportedInstant;
    }
    if (local.year > lastSupportedYear + 1) {
        return latestSupportedInstant;
    }
    const auto wall = localTime(local);
    if (zone_ == nullptr) {
        return clampToSupported(Instant{wall.time_since_epoch()});
    }
    const auto info = zone_->get_info(date::floor<seconds>(wall));
    // Unique: the one offset. Nonexistent (a gap): the offset in force before the gap, which
    // moves the wall time forward by the gap's length. Ambiguous (an overlap): `first` is the
    // earlier of the two instants.
    const auto offset = info.first.offset;
    return clampToSupported(Instant{wall.time_since_epoch()} - offset);
}

Instant Calendar::startOfDay(Instant t) const {
    auto f = split(t);
    f.hour = f.minute = f.second = f.millisecond = 0;
    return compose(f);
}

Instant Calendar::addDays(Instant t, int days) const {
    auto f = split(t);
    const auto day = DayKey::from(f.year, f.month, f.day).adding(days);
    f.year = day.year();
    f.month = day.month();
    f.day = day.day();
    return compose(f);
}

Instant Calendar::addMonths(Instant t, int months) const {
    auto f = split(t);
    const int total = f.year * 12 + (f.month - 1) + months;
    f.year = total / 12 - (total % 12 < 0 ? 1 : 0);
    f.month = (total % 12 + 12) % 12 + 1;
    const auto last = date::year_month_day_last{
        date::year{f.year}, date::month_day_last{date::month{static_cast<unsigned>(f.month)}}};
    f.day = std::min(f.day, static_cast<int>(static_cast<unsigned>(last.day())));
    return compose(f);
}

int Calendar::offsetSeconds(Instant t) const {
    if (zone_ == nullptr) {
        return 0;
    }
    return static_cast<int>(zone_->get_info(date::floor<seconds>(t)).offset.count());
}

} // namespace harbinet
