// Guards the six themes: their stored names, the exact-case lookup and the attributes the panel and views
// derive from them.
#include "App/UI/Theme.h"
#include "App/UI/ThemeColors.h"
#include "QtSupport/TestApp.h"

#include <QPalette>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

struct ThemeRow {
    Theme theme;
    const char* raw;
    bool transparent;
    bool dark;
    bool highContrast;
    std::optional<Argb> background; // none = the desktop's window colour
};

// white at 0.35 → alpha 89 (0x59); grey 0.2 → 51 (0x33); black at 0.6 → alpha 153 (0x99).
const ThemeRow kRows[] = {
    {Theme::light, "light", false, false, false, std::nullopt},
    {Theme::lightTransparent, "lightTransparent", true, false, false, 0x59FFFFFFu},
    {Theme::dark, "dark", false, true, false, 0xFF333333u},
    {Theme::darkTransparent, "darkTransparent", true, true, false, 0x99000000u},
    {Theme::highContrastLight, "highContrastLight", false, false, true, 0xFFFFFFFFu},
    {Theme::highContrastDark, "highContrastDark", false, true, true, 0xFF000000u},
};

TEST(ThemeTest, AttributesFollowTheTable) {
    const auto all = theme::allCases();
    ASSERT_EQ(all.size(), std::size(kRows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& row = kRows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(all[i], row.theme); // listed in this order
        EXPECT_EQ(theme::rawValue(row.theme), row.raw);
        EXPECT_EQ(theme::fromRawValue(row.raw), row.theme);
        EXPECT_EQ(theme::isTransparent(row.theme), row.transparent);
        EXPECT_EQ(theme::isDark(row.theme), row.dark);
        EXPECT_EQ(theme::isHighContrast(row.theme), row.highContrast);
        EXPECT_EQ(theme::solidBackground(row.theme), row.background);
    }
}

TEST(ThemeTest, LookupIsExactAndCaseSensitive) {
    for (const char* raw : {"Dark", "DARK", "sepia", "", " dark", "darktransparent"}) {
        EXPECT_FALSE(theme::fromRawValue(raw).has_value()) << raw;
    }
    EXPECT_EQ(theme::fallback, Theme::darkTransparent);
}

TEST(ThemeTest, LightPaintsWithTheDesktopWindowColour) {
    test::guiApp();
    EXPECT_EQ(themeColors::solidBackground(Theme::light), QGuiApplication::palette().color(QPalette::Window));
    EXPECT_EQ(themeColors::solidBackground(Theme::darkTransparent), QColor(0, 0, 0, 153));
}

} // namespace
} // namespace harbinet
