// The hot key in force when none is stored: Control-Option-Command-L in the stored form (a
// virtual key code of the ANSI layout and a modifier mask; see App/Desktop/HotKeyCodes.h).
#pragma once

#include <cstdint>

namespace harbinet::hotKeyDefaults {

inline constexpr std::uint32_t code = 37;        // L
inline constexpr std::uint32_t modifiers = 6400; // control | option | command

} // namespace harbinet::hotKeyDefaults
