// Instants: points in time stored and compared as whole milliseconds since 1970-01-01 UTC.
//
// The database, the instance index and every connector exchange instants as integer
// milliseconds, so the one instant type of the core is a millisecond time point. Conversions
// from fractional seconds round half away from zero, as the stored form requires.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

namespace harbinet {

using Milliseconds = std::chrono::milliseconds;
using Instant = std::chrono::sys_time<Milliseconds>;

// The instant `ms` milliseconds after 1970-01-01 00:00 UTC.
constexpr Instant instantFromMillis(std::int64_t ms) {
    return Instant{Milliseconds{ms}};
}

// Milliseconds since 1970-01-01 00:00 UTC.
constexpr std::int64_t millisSinceEpoch(Instant t) {
    return t.time_since_epoch().count();
}

// Seconds since 1970 as a floating-point value (fractional milliseconds kept).
constexpr double secondsSinceEpoch(Instant t) {
    return static_cast<double>(millisSinceEpoch(t)) / 1000.0;
}

// Whole seconds since 1970, rounded toward negative infinity.
constexpr std::int64_t wholeSecondsSinceEpoch(Instant t) {
    return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

// The instant of `seconds` since 1970, rounded to the millisecond half away from zero.
// Values beyond the representable range (or NaN) give none.
inline std::optional<Instant> instantFromSeconds(double seconds) {
    const double ms = std::round(seconds * 1000.0); // std::round rounds half away from zero
    if (!std::isfinite(ms) || ms < -9.2e18 || ms > 9.2e18) {
        return std::nullopt;
    }
    return instantFromMillis(static_cast<std::int64_t>(ms));
}

// The instants this system works with: from 0001-01-01 00:00 to 9999-12-31 23:59:59.999 UTC.
// Stored rows, holiday files and servers may carry any 64-bit count; an instant outside this
// range is skipped where it is read (and logged there), and the calendar layer clamps it to the
// range's ends, so that no arithmetic near the 64-bit limits overflows and no year outside
// 1...9999 reaches a calendar whose years are 16 bits wide.
inline constexpr Instant earliestSupportedInstant = instantFromMillis(-62135596800000LL);
inline constexpr Instant latestSupportedInstant = instantFromMillis(253402300799999LL);
inline constexpr int firstSupportedYear = 1;
inline constexpr int lastSupportedYear = 9999;

constexpr bool isSupported(Instant t) {
    return t >= earliestSupportedInstant && t <= latestSupportedInstant;
}

constexpr Instant clampToSupported(Instant t) {
    return t < earliestSupportedInstant ? earliestSupportedInstant
                                        : (t > latestSupportedInstant ? latestSupportedInstant : t);
}

// The current time from the system clock, in whole milliseconds.
inline Instant currentInstant() {
    return std::chrono::time_point_cast<Milliseconds>(std::chrono::system_clock::now());
}

} // namespace harbinet
