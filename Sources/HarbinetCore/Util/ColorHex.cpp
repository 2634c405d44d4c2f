#include "Util/ColorHex.h"

#include <charconv>
#include <cstdio>

namespace harbinet::colorHex {
namespace {

std::string_view trimmedWithoutHash(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; }; // vertical tab and form feed break lines
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    return text;
}

} // namespace

std::optional<Argb> argb(std::string_view text) {
    const auto digits = trimmedWithoutHash(text);
    if (digits.size() != 6) {
        return std::nullopt;
    }
    Argb value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc{} || end != digits.data() + digits.size() || digits.front() == '-' ||
        digits.front() == '+') {
        return std::nullopt;
    }
    return value | 0xFF000000u;
}

std::string hex(Argb value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%06X", static_cast<unsigned>(value & 0xFFFFFFu));
    return buffer;
}

std::string swapBGR(std::string_view text) {
    const auto digits = trimmedWithoutHash(text);
    if (digits.size() != 6) {
        return std::string(digits);
    }
    std::string swapped;
    swapped.reserve(6);
    swapped.append(digits.substr(4, 2)).append(digits.substr(2, 2)).append(digits.substr(0, 2));
    return swapped;
}

} // namespace harbinet::colorHex
