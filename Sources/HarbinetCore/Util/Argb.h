// Colours as 0xAARRGGBB values.
#pragma once

#include <cstdint>

namespace harbinet {

// A colour packed as 0xAARRGGBB (alpha in the top byte).
using Argb = std::uint32_t;

} // namespace harbinet
