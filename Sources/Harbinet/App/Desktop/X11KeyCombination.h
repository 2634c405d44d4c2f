// A key combination in X11 terms: a keysym and a core modifier mask.
#pragma once

#include <cstdint>

namespace harbinet {

struct X11KeyCombination {
    std::uint32_t keysym = 0;    // X11 keysym, for example 0x6c for "l"
    std::uint16_t modifiers = 0; // ShiftMask 0x01, ControlMask 0x04, Mod1 (Alt) 0x08, Mod4 (Super) 0x40

    friend bool operator==(const X11KeyCombination&, const X11KeyCombination&) = default;
};

} // namespace harbinet
