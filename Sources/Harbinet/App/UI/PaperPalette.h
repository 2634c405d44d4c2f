// The look of a printed page whatever the desktop's theme: black on white.
#pragma once

#include <QPalette>

namespace harbinet {

QPalette paperPalette();

} // namespace harbinet
