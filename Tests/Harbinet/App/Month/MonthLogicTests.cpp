// Guards the month grid's, day cell's, window's and mini month's rules: chips that fit, the
// overflow count, weekday order, ISO weeks, opacities, grid lines, backgrounds and blanks.
#include "App/Month/MonthLogic.h"
#include "App/Shell/PanelLogic.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QRect>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace harbinet {
namespace {

using namespace monthLogic;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(MonthLogic, MaxChipsFollowsThePreferenceOrTheRowHeight) {
    struct Case {
        int maxPerCell;
        double rowHeight;
        double fontScale;
        int expected;
    } cases[] = {
        {3, 20, 1, 3},    {3, 500, 1, 3}, // the preference wins whatever the height
        {0, 120, 1, 5},                   // 96 / 17 = 5.65
        {0, 40, 1, 1},                    // 0.94
        {0, 20, 1, 1},                    // -0.24 truncates to 0, at least 1
        {0, 120, 1.5, 3},                 // (120 - 36) / 25.5 = 3.29
        {0, 120, 0, 5},   {0, 120, -2, 5}, {0, 120, nan, 5}, {0, 120, inf, 5}, // scale reads as 1
        {0, nan, 1, 1},   {0, inf, 1, 1}, // a quotient that is not finite gives 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maxChips(c.maxPerCell, c.rowHeight, c.fontScale), c.expected)
            << c.maxPerCell << " " << c.rowHeight << " " << c.fontScale;
    }
}

TEST(MonthLogic, ChipFitGivesOnePlaceToTheOverflowLine) {
    struct Case {
        int count;
        int max;
        ChipFit expected;
    } cases[] = {
        {4, 4, {4, 0}}, {5, 4, {3, 2}}, {3, 3, {3, 0}}, {4, 3, {2, 2}},
        {1, 1, {1, 0}}, {2, 1, {0, 2}}, {0, 3, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chipFit(c.count, c.max), c.expected) << c.count << " in " << c.max;
    }
    EXPECT_EQ(overflowText(2), QStringLiteral("+2 more"));
    // A narrow cell shows the count whole rather than a cut word.
    QFont font;
    font.setPixelSize(11);
    const QFontMetricsF metrics(font);
    const double full = metrics.horizontalAdvance(QStringLiteral("+12 more"));
    EXPECT_EQ(overflowText(12, full, metrics), QStringLiteral("+12 more"));
    EXPECT_EQ(overflowText(12, full - 1, metrics), QStringLiteral("+12"));
}

// At a large text size a chip is taller than the count of chips per cell assumed: the chip
// that would be cut at the cell's bottom, or leave no room for "+N more", is left out.
TEST(MonthLogic, ChipsThatFitTheCellsHeight) {
    struct Case {
        int shown;
        int count;
        double bottom;
        int expected;
    };
    // Chips 25 high from y = 30 with 1.5 between them; the "+N more" line is 16 high.
    const std::vector<double> heights(5, 25.0);
    const Case cases[] = {
        {.shown = 4, .count = 10, .bottom = 200, .expected = 4}, // 30 + 4 × 26.5 + 16 = 152
        {.shown = 4, .count = 10, .bottom = 152, .expected = 4},
        {.shown = 4, .count = 10, .bottom = 151, .expected = 3}, // the fourth leaves no room for the line
        {.shown = 5, .count = 5, .bottom = 161, .expected = 5},  // all shown, no line: 30 + 5 × 26.5 - 1.5
        {.shown = 5, .count = 5, .bottom = 160, .expected = 4},  // the cut chip becomes "+1 more"
        {.shown = 1, .count = 3, .bottom = 40, .expected = 0},   // not even one: the line alone
        {.shown = 7, .count = 9, .bottom = 1000, .expected = 5}, // no more chips than are made
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chipsThatFit(heights, c.shown, c.count, 30, c.bottom, 1.5, 16), c.expected)
            << c.shown << " of " << c.count << " above " << c.bottom;
    }
}

// The side months come in on the left: the grid keeps its width and place, inside the screen.
TEST(MonthLogic, SideMonthsWidenThePanelToTheLeft) {
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        QRect frame;
        int delta;
        QRect expected;
    };
    const Case cases[] = {
        {.frame = QRect(1000, 40, 850, 900), .delta = 180, .expected = QRect(820, 40, 1030, 900)},
        {.frame = QRect(820, 40, 1030, 900), .delta = -180, .expected = QRect(1000, 40, 850, 900)},
        // Near the left edge the wider frame is moved back onto the screen.
        {.frame = QRect(100, 40, 850, 900), .delta = 180, .expected = QRect(0, 40, 1030, 900)},
        // Nothing to take away from a frame narrower than the column.
        {.frame = QRect(100, 40, 150, 900), .delta = -180, .expected = QRect(100, 40, 150, 900)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameForSideMonths(c.frame, c.delta, screen), c.expected) << c.delta;
    }
}

TEST(MonthLogic, HeaderFollowsTheFirstWeekday) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(headerLabels(2, us), (QStringList{"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"}));
    EXPECT_EQ(headerLabels(1, us), (QStringList{"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}));
    EXPECT_EQ(headerLabels(7, us).front(), QStringLiteral("SAT"));
    EXPECT_EQ(narrowHeaderLabels(2, us), (QStringList{"M", "T", "W", "T", "F", "S", "S"}));
    // 0 (and anything outside 1-7) is the locale's own first weekday.
    EXPECT_EQ(firstWeekday(0, us), 1);
    EXPECT_EQ(firstWeekday(0, gb), 2);
    EXPECT_EQ(firstWeekday(9, gb), 2);
    EXPECT_EQ(firstWeekday(5, us), 5);
}

TEST(MonthLogic, IsoWeekOfTheRowsFirstDay) {
    struct Case {
        DayKey day;
        int week;
    } cases[] = {
        {DayKey::from(2026, 12, 27), 53}, // Sunday: the week of Wednesday 30 December
        {DayKey::from(2027, 1, 3), 1},    // Sunday: Wednesday 6 January
        {DayKey::from(2025, 12, 29), 1},  // Monday: Thursday 1 January 2026
        {DayKey::from(2027, 1, 4), 1},    {DayKey::from(2024, 12, 30), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isoWeek(c.day, Calendar::utc()), c.week) << c.day.value;
    }
    // In a daylight-saving zone the 72 hours still land in the same week.
    const auto newYork = Calendar::named("America/New_York");
    ASSERT_TRUE(newYork);
    EXPECT_EQ(isoWeek(DayKey::from(2026, 3, 8), *newYork), 11); // spring forward, Sunday
}

TEST(MonthLogic, OpacitiesOfAnInactivePanel) {
    struct Case {
        bool printing;
        bool key;
        double stored;
        Theme theme;
        double content;
        double lines;
        double today;
    } cases[] = {
        {false, false, -1, Theme::lightTransparent, 0.4, 0.5, 0.8},
        {false, false, 0.2, Theme::lightTransparent, 0.2, 0.5, 0.8},
        {false, false, 0.3, Theme::dark, 0.3, 0.5, 0.8},
        {false, false, 0.9, Theme::dark, 0.9, 0.9, 0.9},
        {false, false, -1, Theme::highContrastLight, 0.7, 0.7, 0.8},
        {false, false, 0.05, Theme::dark, 0.05, 0.5, 0.8}, // no floor of 0.1 here
        {false, false, nan, Theme::darkTransparent, 0.5, 0.5, 0.8},
        {false, true, 0.2, Theme::dark, 1, 1, 1},
        {true, false, 0.2, Theme::dark, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const double content = contentOpacity(c.printing, c.key, c.stored, c.theme);
        EXPECT_DOUBLE_EQ(content, c.content) << c.stored;
        EXPECT_DOUBLE_EQ(gridLineOpacity(content), c.lines) << c.stored;
        EXPECT_DOUBLE_EQ(cellOpacity(c.printing, c.key, c.stored, c.theme, true), c.today) << c.stored;
        EXPECT_DOUBLE_EQ(cellOpacity(c.printing, c.key, c.stored, c.theme, false), c.content) << c.stored;
    }
    // The side months follow the content (0.05) while the panel's background stops at 0.1.
    EXPECT_DOUBLE_EQ(contentOpacity(false, false, 0.05, Theme::highContrastLight), 0.05);
    EXPECT_DOUBLE_EQ(panelLogic::backgroundOpacity(false, 0.05, 0.7), 0.1);
}

TEST(MonthLogic, FontScaleThatIsNotPositiveReadsAsOne) {
    EXPECT_DOUBLE_EQ(fontScale(1.5), 1.5);
    for (double v : {0.0, -1.0, nan, inf}) {
        EXPECT_DOUBLE_EQ(fontScale(v), 1.0) << v;
    }
}

TEST(MonthLogic, TodaysBadgeGrowsWithTheTextSizeAndHoldsItsNumber) {
    const std::pair<double, double> heights[] = {{0.8, 20}, {1.0, 20}, {1.25, 25}, {1.5, 30}};
    for (const auto& [scale, height] : heights) {
        EXPECT_DOUBLE_EQ(dayHeaderHeight(scale), height) << scale;
        // The widest day number, bold at the cell's size for the scale, fits inside the badge.
        QFont font;
        font.setPixelSize(static_cast<int>(std::lround(12.5 * scale)));
        font.setWeight(QFont::Bold);
        const QFontMetricsF metrics(font);
        EXPECT_LE(metrics.height(), dayHeaderHeight(scale)) << scale;
        EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("28")), dayHeaderHeight(scale) + 2) << scale;
    }
}

TEST(MonthLogic, GridLinesSitOnDevicePixels) {
    // Two columns of 100.5 points: the line centred on 100.5 runs from 101 to 102.
    EXPECT_EQ(gridLineRects(201, 50, 2, 1, 0, 1, 1), (std::vector<QRectF>{QRectF(101, 0, 1, 50)}));
    // At 100.4 points it runs from 100 to 101.
    EXPECT_EQ(gridLineRects(200.8, 50, 2, 1, 0, 1, 1), (std::vector<QRectF>{QRectF(100, 0, 1, 50)}));
    // Scale 2: one point is two device pixels, edges on whole device pixels.
    EXPECT_EQ(gridLineRects(201, 50, 2, 1, 0, 1, 2), (std::vector<QRectF>{QRectF(100, 0, 1, 50)}));
    // High contrast: two points wide.
    EXPECT_EQ(gridLineRects(201, 50, 2, 1, 0, 2, 1), (std::vector<QRectF>{QRectF(100, 0, 2, 50)}));
    // Horizontal lines start after the week-number column; vertical ones run the full height.
    EXPECT_EQ(gridLineRects(126, 100, 1, 2, 26, 1, 1), (std::vector<QRectF>{QRectF(26, 50, 100, 1)}));
    const auto all = gridLineRects(726, 600, 7, 6, 26, 1, 1);
    ASSERT_EQ(all.size(), 11u); // no outer border: 6 between columns, 5 between rows
    EXPECT_EQ(all.front(), QRectF(126, 0, 1, 600));
}

TEST(MonthLogic, GridLinePiecesCoverTheLinesOnceInShortPieces) {
    struct Case {
        double width, height;
        int columns, rows;
        double leading, lineWidth, scale;
        int maxRows;
    };
    for (const Case& c : {Case{726, 600, 7, 6, 26, 1, 1, 64}, Case{726, 600, 7, 6, 26, 2, 1, 64},
                          Case{700.5, 481, 7, 6, 0, 1, 1.5, 64}, Case{300, 200, 7, 5, 26, 1, 2, 7},
                          Case{100, 40, 2, 1, 0, 1, 1, 64}}) {
        const auto lines =
            gridLineRects(c.width, c.height, c.columns, c.rows, c.leading, c.lineWidth, c.scale);
        const auto pieces = gridLinePieces(lines, c.scale, c.maxRows);
        // Count in device pixels how often the lines and the pieces cover each one.
        const int w = static_cast<int>(std::ceil(c.width * c.scale));
        const int h = static_cast<int>(std::ceil(c.height * c.scale));
        std::vector<int> byLines(static_cast<std::size_t>(w * h)), byPieces(byLines.size());
        const auto cover = [&](const QRectF& r, std::vector<int>& counts, bool once) {
            const QRect d(QPoint(static_cast<int>(std::lround(r.left() * c.scale)),
                                 static_cast<int>(std::lround(r.top() * c.scale))),
                          QPoint(static_cast<int>(std::lround(r.right() * c.scale)) - 1,
                                 static_cast<int>(std::lround(r.bottom() * c.scale)) - 1));
            for (int y = std::max(d.top(), 0); y <= std::min(d.bottom(), h - 1); ++y) {
                for (int x = std::max(d.left(), 0); x <= std::min(d.right(), w - 1); ++x) {
                    int& n = counts[static_cast<std::size_t>(y * w + x)];
                    n = once ? 1 : n + 1;
                }
            }
        };
        for (const QRectF& line : lines) {
            cover(line, byLines, true);
        }
        for (const QRectF& piece : pieces) {
            EXPECT_LE(piece.height() * c.scale, c.maxRows + 1e-9) << piece.height();
            cover(piece, byPieces, false);
        }
        EXPECT_EQ(byPieces, byLines) << c.width << "x" << c.height << " at " << c.scale;
    }
}

TEST(MonthLogic, GridLineStyleByTheme) {
    EXPECT_EQ(gridLineStyle(Theme::highContrastLight), (GridLineStyle{QColor(Qt::black), 2}));
    EXPECT_EQ(gridLineStyle(Theme::highContrastDark), (GridLineStyle{QColor(Qt::white), 2}));
    EXPECT_EQ(gridLineStyle(Theme::dark), (GridLineStyle{QColor::fromRgbF(1, 1, 1, 0.12f), 1}));
    EXPECT_EQ(gridLineStyle(Theme::light), (GridLineStyle{QColor::fromRgbF(0, 0, 0, 0.1f), 1}));
}

TEST(MonthLogic, CellBackgroundTakesTheFirstRuleThatHolds) {
    struct Case {
        bool drop, hover, printing, today;
        CellBackground expected;
    } cases[] = {
        {true, true, false, true, CellBackground::dropTarget},
        {false, true, false, true, CellBackground::hover},
        {false, true, true, true, CellBackground::today},
        {false, true, true, false, CellBackground::clear},
        {false, false, false, false, CellBackground::clear},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cellBackground(c.drop, c.hover, c.printing, c.today), c.expected);
    }
    EXPECT_NEAR(cellBackgroundColor(CellBackground::today, Theme::dark).alphaF(), 0.08, 0.002);
    EXPECT_NEAR(cellBackgroundColor(CellBackground::dropTarget, Theme::dark).alphaF(), 0.22, 0.002);
}

TEST(MonthLogic, DayNumberColour) {
    EXPECT_EQ(dayNumberColor(Theme::light, true, false), QColor(Qt::white)); // today, outside the month
    EXPECT_EQ(dayNumberColor(Theme::dark, false, true), QColor(Qt::white));
    EXPECT_EQ(dayNumberColor(Theme::light, false, true), QColor(Qt::black));
    EXPECT_NEAR(dayNumberColor(Theme::dark, false, false).alphaF(), 0.6 * 0.7, 0.01);
    EXPECT_NEAR(dayNumberColor(Theme::light, false, false).alphaF(), 0.55 * 0.7, 0.01);
}

TEST(MonthLogic, CellAccessibilityNamesTheDayAndItsEvents) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const DayKey day = DayKey::from(2026, 12, 15);
    EXPECT_EQ(cellAccessibilityText(day, 2, us), QStringLiteral("Tuesday, December 15, 2026, 2 events"));
    EXPECT_EQ(cellAccessibilityText(day, 0, us), QStringLiteral("Tuesday, December 15, 2026, 0 events"));
    EXPECT_EQ(cellAccessibilityText(day, 1, us), QStringLiteral("Tuesday, December 15, 2026, 1 event"));
}

TEST(MonthLogic, TitlesAndSideMonths) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const Calendar& utc = Calendar::utc();
    EXPECT_EQ(monthTitle(DayKey::from(2026, 12, 15).noonUTC(), utc, us), QStringLiteral("December 2026"));
    const auto [before, after] = sideMonths(DayKey::from(2027, 1, 10).noonUTC(), utc);
    EXPECT_EQ(monthTitle(before, utc, us), QStringLiteral("December 2026"));
    EXPECT_EQ(monthTitle(after, utc, us), QStringLiteral("February 2027"));
    // The 31st moves to the last day of a shorter neighbour, in the right month.
    const auto [feb, apr] = sideMonths(DayKey::from(2027, 3, 31).noonUTC(), utc);
    EXPECT_EQ(DayKey::utc(feb), DayKey::from(2027, 2, 28));
    EXPECT_EQ(DayKey::utc(apr), DayKey::from(2027, 4, 30));
    EXPECT_TRUE(inMonth(DayKey::from(2025, 12, 1), 12)); // only the month number counts
    EXPECT_FALSE(inMonth(DayKey::from(2026, 11, 30), 12));
}

TEST(MonthLogic, MiniMonthBlanksAndDays) {
    struct Case {
        DayKey inMonth;
        int firstWeekday;
        int blanks;
        int days;
    } cases[] = {
        {DayKey::from(2026, 2, 10), 1, 0, 28}, // 1 February 2026 is a Sunday
        {DayKey::from(2026, 2, 10), 2, 6, 28}, // the day before Monday: six blanks
        {DayKey::from(2028, 2, 29), 1, 2, 29}, // leap February begins on a Tuesday
        {DayKey::from(2026, 12, 1), 7, 3, 31}, // Tuesday after Saturday
    };
    for (const Case& c : cases) {
        const auto layout = miniMonthLayout(c.inMonth.noonUTC(), Calendar::utc(), c.firstWeekday);
        EXPECT_EQ(layout.blanks, c.blanks) << c.inMonth.value;
        EXPECT_EQ(layout.dayCount, c.days) << c.inMonth.value;
        EXPECT_EQ(layout.firstDay, DayKey::from(c.inMonth.year(), c.inMonth.month(), 1));
    }
}

TEST(MonthLogic, MiniDayStyleMarksDaysWithEventsAndTodayWins) {
    EXPECT_EQ(miniDayStyle(false, 0), MiniDayStyle::plain);
    EXPECT_EQ(miniDayStyle(false, 1), MiniDayStyle::hasEvents);
    EXPECT_EQ(miniDayStyle(true, 0), MiniDayStyle::today);
    EXPECT_EQ(miniDayStyle(true, 1), MiniDayStyle::today);
}

TEST(MonthLogic, UnknownThemeNameReadsAsDarkTransparent) {
    EXPECT_EQ(themeFromRaw(QStringLiteral("bogus")), Theme::darkTransparent);
    EXPECT_EQ(themeFromRaw(QStringLiteral("light")), Theme::light);
    EXPECT_EQ(gridTheme(true, QStringLiteral("dark")), Theme::highContrastLight);
    EXPECT_EQ(primaryText(themeFromRaw(QStringLiteral("bogus"))), QColor(Qt::white));
}

} // namespace
} // namespace harbinet
