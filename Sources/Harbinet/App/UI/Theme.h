// The six colour themes of the desktop panel and the calendar views.
//
// A theme is stored in the preference "Theme" by its raw value, the case name spelled exactly
// as below. The attributes are what the panel and the views derive from it: whether the
// background lets the desktop show through, whether it is dark, whether it uses high
// contrast, and the plain background colour used where the theme is painted as a fill.
#pragma once

#include "Util/Argb.h"

#include <array>
#include <optional>
#include <string_view>

namespace harbinet {

enum class Theme {
    light,
    lightTransparent,
    dark,
    darkTransparent,
    highContrastLight,
    highContrastDark,
};

namespace theme {

// Every theme, in the order the settings list them.
constexpr std::array<Theme, 6> allCases() {
    return {Theme::light,           Theme::lightTransparent,  Theme::dark,
            Theme::darkTransparent, Theme::highContrastLight, Theme::highContrastDark};
}

// The theme read when the stored name is missing or names no theme.
constexpr Theme fallback = Theme::darkTransparent;

// The stored name of a theme; it doubles as the theme's identifier.
std::string_view rawValue(Theme t);

// The theme whose name equals `raw` exactly (case-sensitive), else none.
std::optional<Theme> fromRawValue(std::string_view raw);

bool isTransparent(Theme t);
bool isDark(Theme t);
bool isHighContrast(Theme t);

// The plain background colour of the theme. None for `light`, which paints with the
// desktop's own window background colour (`themeColors::solidBackground` resolves it).
std::optional<Argb> solidBackground(Theme t);

} // namespace theme
} // namespace harbinet
