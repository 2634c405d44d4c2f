// The Kestrune value functions. Truncation walks grapheme-cluster boundaries with ICU's
// character break iterator directly over the UTF-8 bytes, so its offsets are byte offsets.
#include "Sync/Connectors/Kestrune/KestruneText.h"

#include "Util/ColorHex.h"
#include "Util/DecimalText.h"
#include "Util/InternetDateTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace harbinet::kestruneText {
namespace {

using Json = nlohmann::json;

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first `count` code points of `text`, or none when it has fewer.
std::optional<std::string_view> leadingCharacters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < count; ++seen) {
        if (at >= text.size()) {
            return std::nullopt;
        }
        ++at;
        while (at < text.size() && isContinuationByte(text[at])) {
            ++at;
        }
    }
    return text.substr(0, at);
}

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

std::string_view trimmedOfBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string integerText(double value) {
    // Whole numbers within the 64-bit range print without a fraction, as the service sends ids.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e18) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    return Json(value).dump();
}

bool keepsCharacter(unsigned char byte) {
    // Bytes from 0x80 on belong to characters above U+007F, which are all kept.
    return byte == '\t' || byte == '\n' || (byte >= 0x20 && byte != 0x7F);
}

// The largest grapheme-cluster boundary of `text` that is at most `maxBytes`.
std::size_t lastBoundaryWithin(const std::string& text, std::size_t maxBytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
    if (U_SUCCESS(status)) {
        ubrk_setUText(breaks.get(), utext.get(), &status);
    }
    // ICU moves an offset inside a code point to that code point's start, so step there first.
    std::size_t at = maxBytes;
    while (at > 0 && isContinuationByte(text[at])) {
        --at;
    }
    if (U_FAILURE(status)) {
        return at; // without break rules, cut between code points at least
    }
    const auto offset = static_cast<int32_t>(at);
    if (ubrk_isBoundary(breaks.get(), offset)) {
        return at;
    }
    const int32_t boundary = ubrk_preceding(breaks.get(), offset);
    return boundary == UBRK_DONE ? 0 : static_cast<std::size_t>(boundary);
}

int twoDigits(std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

} // namespace

const Calendar& pacific() {
    static const Calendar zone = Calendar::namedOr("America/Los_Angeles", Calendar::utc());
    return zone;
}

std::string str(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? "1" : "0";
    }
    if (value->is_number_unsigned()) {
        return std::to_string(value->get<std::uint64_t>());
    }
    if (value->is_number_integer()) {
        return std::to_string(value->get<std::int64_t>());
    }
    if (value->is_number_float()) {
        return integerText(value->get<double>());
    }
    return value->dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string str(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    return it == object.end() ? std::string() : str(&*it);
}

std::string clean(std::string_view text, std::size_t maxBytes) {
    std::string kept;
    kept.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [](char c) { return keepsCharacter(static_cast<unsigned char>(c)); });
    if (kept.size() <= maxBytes) {
        return kept;
    }
    kept.resize(
        lastBoundaryWithin(kept, std::min<std::size_t>(maxBytes, std::numeric_limits<int32_t>::max() - 1)));
    return kept;
}

PaletteColor parseColor(std::string_view text) {
    const auto pieces = nonEmptyPieces(text, ':');
    PaletteColor color;
    if (!pieces.empty()) {
        const auto index = parseDecimalInt64(pieces[0]);
        if (index && *index >= std::numeric_limits<int>::min() && *index <= std::numeric_limits<int>::max()) {
            color.index = static_cast<int>(*index);
        }
    }
    if (pieces.size() >= 2 && characterCount(pieces[1]) == 6) {
        std::string hex = colorHex::swapBGR(pieces[1]);
        std::transform(hex.begin(), hex.end(), hex.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        color.hex = std::move(hex);
    }
    return color;
}

std::string paletteHex(const PaletteColor& color) {
    if (color.hex) {
        return *color.hex;
    }
    const int size = static_cast<int>(colorHex::palette.size());
    return std::string(colorHex::palette[static_cast<std::size_t>(((color.index % size) + size) % size)]);
}

std::vector<std::string> dateList(std::string_view text) {
    std::vector<std::string> days;
    for (const auto piece : nonEmptyPieces(text, ',')) {
        std::string withoutDashes(piece);
        std::erase(withoutDashes, '-');
        if (const auto day = leadingCharacters(trimmedOfBlanks(withoutDashes), 8)) {
            days.emplace_back(*day);
        }
    }
    return days;
}

std::string recurrenceEnd(std::string_view rrule) {
    static constexpr std::string_view marker = "UNTIL=";
    const auto found =
        std::search(rrule.begin(), rrule.end(), marker.begin(), marker.end(), [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
        });
    if (found == rrule.end()) {
        return "0000-00-00";
    }
    const auto rest = rrule.substr(static_cast<std::size_t>(found - rrule.begin()) + marker.size());
    const auto date = leadingCharacters(rest, 8);
    if (!date || date->size() != 8) {
        return "0000-00-00";
    }
    return std::string(date->substr(0, 4)) + "-" + std::string(date->substr(4, 2)) + "-" +
           std::string(date->substr(6, 2));
}

std::optional<Instant> parseTime(std::string_view text, const Calendar& zone) {
    static constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != shape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return std::nullopt;
        }
    }
    LocalDateTime local;
    local.year = twoDigits(text, 0) * 100 + twoDigits(text, 2);
    local.month = twoDigits(text, 5);
    local.day = twoDigits(text, 8);
    local.hour = twoDigits(text, 11);
    local.minute = twoDigits(text, 14);
    local.second = twoDigits(text, 17);
    const date::year_month_day ymd{date::year{local.year}, date::month{static_cast<unsigned>(local.month)},
                                   date::day{static_cast<unsigned>(local.day)}};
    if (!ymd.ok() || local.hour > 23 || local.minute > 59 || local.second > 59) {
        return std::nullopt;
    }
    return zone.compose(local);
}

std::string formatTime(Instant t, const Calendar& zone) {
    return wallClockText(zone.split(t), ' ');
}

std::string lowercased(std::string_view text) {
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    return lower;
}

} // namespace harbinet::kestruneText
