// Colours between their six-hex-digit text form (RRGGBB, as stored and as servers send them)
// and 0xAARRGGBB values, and the 25-colour palette that new categories take colours from.
#pragma once

#include "Util/Argb.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::colorHex {

// The category palette, indexed modulo 25 by callers.
inline constexpr std::array<std::string_view, 25> palette{
    "E7A1A2", "F9BA89", "F7DD8F", "FCFA90", "78D168", "9FDCC9", "C6D2B0", "9DB7E8", "B5A1E2",
    "DAAEC2", "DAD9DC", "6B7994", "BFBFBF", "6F6F6F", "4F4F4F", "C11A25", "E2620D", "C79930",
    "B9B300", "368F2B", "329B7A", "778B45", "2858A5", "5C3FA3", "93446B",
};

// Six hex digits, with or without one leading "#", blanks around allowed; alpha is 0xFF.
std::optional<Argb> argb(std::string_view text);
// The low 24 bits as six upper-case hex digits; alpha is dropped.
std::string hex(Argb value);
// RRGGBB <-> BBGGRR. Text that is not six characters (after trimming and one "#") comes back
// trimmed and otherwise unchanged.
std::string swapBGR(std::string_view text);

} // namespace harbinet::colorHex
