// Colours between their six-hex-digit text form (RRGGBB, as stored and as servers send them) and
// 0xAARRGGBB values, and the 25-colour palette that new categories take colours from.
#include "Util/ColorHex.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace harbinet::colorHex {
namespace {

std::string_view trimmedWithoutHash(std::string_view text) {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t';
    }; // vertical tab and form feed break lines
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
    // Six characters, not six bytes: a text with multi-byte UTF-8 characters is moved whole
    // characters at a time, never split inside one.
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < digits.size() && characters.size() <= 6;) {
        std::size_t length = 1;
        while (at + length < digits.size() &&
               (static_cast<unsigned char>(digits[at + length]) & 0xC0) == 0x80) {
            ++length;
        }
        characters.push_back(digits.substr(at, length));
        at += length;
    }
    if (characters.size() != 6) {
        return std::string(digits);
    }
    std::string swapped;
    swapped.reserve(digits.size());
    for (const std::size_t i : {4, 5, 2, 3, 0, 1}) {
        swapped.append(characters[i]);
    }
    return swapped;
}

} // namespace harbinet::colorHex
