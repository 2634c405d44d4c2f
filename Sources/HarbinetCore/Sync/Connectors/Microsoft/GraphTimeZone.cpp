// Graph's accepted IANA names and the search for an equivalent one.
#include "Sync/Connectors/Microsoft/GraphTimeZone.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <unicode/ucal.h>
#include <unicode/ustring.h>

namespace harbinet::graphTimeZone {
namespace {

// "UTC" (a Windows name too), then the "additional time zones" of the dateTimeTimeZone
// resource in the reference's order.
constexpr std::string_view names[]{
    "UTC",
    "Etc/GMT+12",
    "Etc/GMT+11",
    "Pacific/Honolulu",
    "America/Anchorage",
    "America/Santa_Isabel",
    "America/Los_Angeles",
    "America/Phoenix",
    "America/Chihuahua",
    "America/Denver",
    "America/Guatemala",
    "America/Chicago",
    "America/Mexico_City",
    "America/Regina",
    "America/Bogota",
    "America/New_York",
    "America/Indiana/Indianapolis",
    "America/Caracas",
    "America/Asuncion",
    "America/Halifax",
    "America/Cuiaba",
    "America/La_Paz",
    "America/Santiago",
    "America/St_Johns",
    "America/Sao_Paulo",
    "America/Argentina/Buenos_Aires",
    "America/Cayenne",
    "America/Godthab",
    "America/Montevideo",
    "America/Bahia",
    "Etc/GMT+2",
    "Atlantic/Azores",
    "Atlantic/Cape_Verde",
    "Africa/Casablanca",
    "Etc/GMT",
    "Europe/London",
    "Atlantic/Reykjavik",
    "Europe/Berlin",
    "Europe/Budapest",
    "Europe/Paris",
    "Europe/Warsaw",
    "Africa/Lagos",
    "Africa/Windhoek",
    "Europe/Bucharest",
    "Asia/Beirut",
    "Africa/Cairo",
    "Asia/Damascus",
    "Africa/Johannesburg",
    "Europe/Kiev",
    "Europe/Istanbul",
    "Asia/Jerusalem",
    "Asia/Amman",
    "Asia/Baghdad",
    "Europe/Kaliningrad",
    "Asia/Riyadh",
    "Africa/Nairobi",
    "Asia/Tehran",
    "Asia/Dubai",
    "Asia/Baku",
    "Europe/Moscow",
    "Indian/Mauritius",
    "Asia/Tbilisi",
    "Asia/Yerevan",
    "Asia/Kabul",
    "Asia/Karachi",
    "Asia/Tashkent",
    "Asia/Kolkata",
    "Asia/Colombo",
    "Asia/Kathmandu",
    "Asia/Almaty",
    "Asia/Dhaka",
    "Asia/Yekaterinburg",
    "Asia/Rangoon",
    "Asia/Bangkok",
    "Asia/Novosibirsk",
    "Asia/Shanghai",
    "Asia/Krasnoyarsk",
    "Asia/Singapore",
    "Australia/Perth",
    "Asia/Taipei",
    "Asia/Ulaanbaatar",
    "Asia/Irkutsk",
    "Asia/Tokyo",
    "Asia/Seoul",
    "Australia/Adelaide",
    "Australia/Darwin",
    "Australia/Brisbane",
    "Australia/Sydney",
    "Pacific/Port_Moresby",
    "Australia/Hobart",
    "Asia/Yakutsk",
    "Pacific/Guadalcanal",
    "Asia/Vladivostok",
    "Pacific/Auckland",
    "Etc/GMT-12",
    "Pacific/Fiji",
    "Asia/Magadan",
    "Pacific/Tongatapu",
    "Pacific/Apia",
    "Pacific/Kiritimati",
};

// Two years of samples a quarter of a day apart: every daylight-saving change in them lies
// between two samples, and zones that differ only in when they change are told apart.
constexpr auto sampleStep = std::chrono::hours{6};
constexpr int sampleCount = 2 * 366 * 4;

bool sameOffsets(const Calendar& a, const Calendar& b, Instant from) {
    for (int i = 0; i < sampleCount; ++i) {
        const Instant t = from + i * sampleStep;
        if (a.offsetSeconds(t) != b.offsetSeconds(t)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::span<const std::string_view> acceptedNames() {
    return names;
}

std::optional<std::string> name(const Calendar& zone, Instant start) {
    if (zone.isUTC()) {
        return std::string("UTC");
    }
    if (std::find(std::begin(names), std::end(names), zone.zoneId()) != std::end(names)) {
        return zone.zoneId();
    }
    for (const auto candidate : names) {
        const auto listed = Calendar::named(candidate);
        // The offset at the start rules most candidates out before the long comparison.
        if (listed && listed->offsetSeconds(start) == zone.offsetSeconds(start) &&
            sameOffsets(*listed, zone, start)) {
            return std::string(candidate);
        }
    }
    return std::nullopt;
}

std::optional<Calendar> zone(std::string_view graphName) {
    if (graphName.empty()) {
        return std::nullopt;
    }
    if (auto named = Calendar::named(graphName)) {
        return named;
    }
    // Windows zone names are short ASCII text; anything else is no name the table holds.
    constexpr std::size_t longest = 64;
    if (graphName.size() > longest ||
        !std::all_of(graphName.begin(), graphName.end(), [](char c) { return c >= ' ' && c <= '~'; })) {
        return std::nullopt;
    }
    std::array<UChar, longest> windows{};
    const std::string text(graphName);
    u_charsToUChars(text.c_str(), windows.data(), static_cast<int32_t>(text.size()));
    std::array<UChar, longest> iana{};
    UErrorCode status = U_ZERO_ERROR;
    // No region: the table's entry for the world ("001").
    const int32_t length =
        ucal_getTimeZoneIDForWindowsID(windows.data(), static_cast<int32_t>(text.size()), nullptr,
                                       iana.data(), static_cast<int32_t>(iana.size()), &status);
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(iana.size())) {
        return std::nullopt;
    }
    std::array<char, longest> ianaText{};
    u_UCharsToChars(iana.data(), ianaText.data(), length);
    return Calendar::named(std::string_view(ianaText.data(), static_cast<std::size_t>(length)));
}

} // namespace harbinet::graphTimeZone
