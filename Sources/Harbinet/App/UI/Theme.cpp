// The six colour themes of the desktop panel and the calendar views.
#include "App/UI/Theme.h"

namespace harbinet::theme {

namespace {

struct ThemeRow {
    Theme theme;
    std::string_view raw;
    bool transparent;
    bool dark;
    bool highContrast;
    std::optional<Argb> background;
};

// Alpha values are the fractions rounded to the nearest of 255 steps:
// 0.35 → 89 (0x59), 0.6 → 153 (0x99); the dark grey 0.2 → 51 (0x33) per channel.
constexpr std::array<ThemeRow, 6> kRows{{
    {Theme::light, "light", false, false, false, std::nullopt},
    {Theme::lightTransparent, "lightTransparent", true, false, false, Argb{0x59FFFFFF}},
    {Theme::dark, "dark", false, true, false, Argb{0xFF333333}},
    {Theme::darkTransparent, "darkTransparent", true, true, false, Argb{0x99000000}},
    {Theme::highContrastLight, "highContrastLight", false, false, true, Argb{0xFFFFFFFF}},
    {Theme::highContrastDark, "highContrastDark", false, true, true, Argb{0xFF000000}},
}};

const ThemeRow& row(Theme t) {
    for (const auto& r : kRows) {
        if (r.theme == t) {
            return r;
        }
    }
    return kRows[3]; // unreachable for a valid enumerator
}

} // namespace

std::string_view rawValue(Theme t) {
    return row(t).raw;
}

std::optional<Theme> fromRawValue(std::string_view raw) {
    for (const auto& r : kRows) {
        if (r.raw == raw) {
            return r.theme;
        }
    }
    return std::nullopt;
}

bool isTransparent(Theme t) {
    return row(t).transparent;
}
bool isDark(Theme t) {
    return row(t).dark;
}
bool isHighContrast(Theme t) {
    return row(t).highContrast;
}
std::optional<Argb> solidBackground(Theme t) {
    return row(t).background;
}

} // namespace harbinet::theme
