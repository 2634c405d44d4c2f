// Guards the contrast rules (WCAG 2.1): the ratio of known pairs, the orange of warnings made
// readable on a light window and left alone on a dark one, and text on a dimmed panel kept at
// 4.5:1 (3:1 for faint marks) over the darkest desktop.
#include "App/Month/MonthLogic.h"
#include "App/Shell/PanelLogic.h"
#include "App/UI/Contrast.h"

#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

const QColor kOrange(0xFF, 0x95, 0x00);

TEST(Contrast, RatiosOfKnownPairs) {
    EXPECT_NEAR(contrast::ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast::ratio(Qt::white, Qt::white), 1.0, 1e-9);
    // The warning orange on the usual light window: what the user met.
    EXPECT_NEAR(contrast::ratio(kOrange, QColor(0xEC, 0xEC, 0xEC)), 1.9, 0.05);
}

TEST(Contrast, WarningsReachTextContrastOnEveryWindow) {
    for (const QColor& window : {QColor(0xEC, 0xEC, 0xEC), QColor(Qt::white), QColor(0xEF, 0xEF, 0xEF)}) {
        const QColor readable = contrast::readableOn(kOrange, window, contrast::text);
        EXPECT_GE(contrast::ratio(readable, window), contrast::text) << window.name().toStdString();
        // Just enough: still an orange, not black.
        EXPECT_LT(contrast::ratio(readable, window), 5.0);
        EXPECT_GT(readable.red(), readable.blue() + 60);
    }
    // On a dark window the bright orange already reads well and stays.
    EXPECT_EQ(contrast::readableOn(kOrange, QColor(0x1E, 0x1E, 0x1E), contrast::text), kOrange);
}

// The dark transparent theme over a black desktop while the panel is inactive: holiday names
// (secondary text) reached 2.4:1 and the numbers of the months beside 1.7:1.
TEST(Contrast, ADimmedPanelKeepsItsTextLegible) {
    const Theme dark = Theme::darkTransparent;
    const double dimmed = panelLogic::themeInactiveOpacity(dark);
    const QColor black(Qt::black);
    const auto shown = [&](const QColor& color) { return contrast::ratio(contrast::blend(black, color, dimmed), black); };
    EXPECT_LT(shown(monthLogic::secondaryText(dark)), contrast::text);
    EXPECT_GE(shown(monthLogic::legibleText(monthLogic::secondaryText(dark), dimmed, dark, contrast::text)),
              contrast::text);
    const QColor faint = monthLogic::dayNumberColor(dark, false, false);
    EXPECT_LT(shown(faint), contrast::faint);
    const QColor raised = monthLogic::legibleText(faint, dimmed, dark, contrast::faint);
    EXPECT_GE(shown(raised), contrast::faint);
    EXPECT_LT(shown(raised), contrast::text); // still fainter than the month's own numbers
    // On an active panel nothing changes.
    EXPECT_EQ(monthLogic::legibleText(monthLogic::secondaryText(dark), 1.0, dark, contrast::text),
              monthLogic::secondaryText(dark));
}

} // namespace
} // namespace harbinet::test
