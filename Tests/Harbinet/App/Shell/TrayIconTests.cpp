// The tray icon draws today's day number centred on a small calendar page, in the ink of the
// desktop's colour scheme or outlined where none is published, and marks a lasting notice.
#include "App/Shell/TrayIcon.h"

#include <QDBusVariant>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

// The horizontal centre (in logical pixels) of the ink below the header band and inside the
// page's side strokes, or -1 when there is none.
double digitInkCentre(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    const qreal dpr = pixmap.devicePixelRatio();
    int left = image.width();
    int right = -1;
    for (int y = int(6 * dpr); y < int(14.5 * dpr); ++y) {
        for (int x = int(2.5 * dpr); x < int(15.5 * dpr); ++x) {
            if (qAlpha(image.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < 0 ? -1 : (left + right + 1) / 2.0 / dpr;
}

TEST(TrayIcon, PageIs18By16WithTheHeaderBandInInk) {
    const QPixmap icon = TrayIcon::dayIcon(12, Qt::black);
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(18, 16));
    EXPECT_EQ(icon.size(), QSize(36, 32));
    const QImage image = icon.toImage();
    EXPECT_EQ(qAlpha(image.pixel(18, 6)), 255); // inside the band (y 1.5 to 5)
    EXPECT_EQ(qAlpha(image.pixel(18, 0)), 0);   // above the page (its top edge is at 1.5)
    EXPECT_EQ(qAlpha(image.pixel(18, 10)), 0);  // between band and digits
}

TEST(TrayIcon, DayNumberIsCentred) {
    for (int day : {1, 7, 31}) {
        const double centre = digitInkCentre(TrayIcon::dayIcon(day, Qt::black));
        ASSERT_GT(centre, 0) << day;
        EXPECT_NEAR(centre, 9.0, 1.0) << day;
    }
}

TEST(TrayIcon, EachDayDrawsDifferently) {
    const QImage one = TrayIcon::dayIcon(1, Qt::black).toImage();
    const QImage eleven = TrayIcon::dayIcon(11, Qt::black).toImage();
    const QImage thirtyOne = TrayIcon::dayIcon(31, Qt::black).toImage();
    EXPECT_NE(one, eleven);
    EXPECT_NE(eleven, thirtyOne);
    EXPECT_EQ(one, TrayIcon::dayIcon(1, Qt::black).toImage());
}

TEST(TrayIcon, ShowsTheDayItIsGivenAndReportsClicks) {
    TrayIcon tray;
    tray.setToday([] { return QDate(2024, 3, 7); });
    EXPECT_EQ(tray.shownDay(), 7);
    const TrayIcon::Ink ink =
        TrayIcon::inkFor(ColorScheme::unknown, QGuiApplication::palette().color(QPalette::WindowText));
    EXPECT_EQ(tray.icon().pixmap(QSize(18, 16), 2.0).toImage(),
              TrayIcon::dayIcon(7, ink.ink, 2.0, ink.outline).toImage());
    tray.setColorScheme(ColorScheme::dark);
    EXPECT_EQ(tray.icon().pixmap(QSize(18, 16), 2.0).toImage(), TrayIcon::dayIcon(7, Qt::white).toImage());
    int clicks = 0;
    tray.setOnClick([&] { ++clicks; });
    emit tray.activated(QSystemTrayIcon::Trigger);
    emit tray.activated(QSystemTrayIcon::Context);
    EXPECT_EQ(clicks, 1);
}

TEST(TrayIcon, NoticeMarksTheIconAndFillsTheToolTipUntilCleared) {
    TrayIcon tray;
    tray.setToday([] { return QDate(2024, 3, 7); });
    const QImage plain = tray.icon().pixmap(QSize(18, 16), 2.0).toImage();
    EXPECT_EQ(tray.toolTip(), "Harbinet");

    tray.setNotice(QStringLiteral("Using a temporary database"));
    EXPECT_EQ(tray.toolTip(), "Harbinet\nUsing a temporary database");
    const QImage marked = tray.icon().pixmap(QSize(18, 16), 2.0).toImage();
    EXPECT_NE(marked, plain);
    // The mark sits in the lower right corner; the day number stays readable.
    const QColor corner = marked.pixelColor(32, 28);
    EXPECT_GT(corner.red(), 200);
    EXPECT_LT(corner.blue(), 60);

    tray.refresh(); // a new day keeps the mark
    EXPECT_EQ(tray.icon().pixmap(QSize(18, 16), 2.0).toImage(), marked);

    tray.setNotice({});
    EXPECT_EQ(tray.toolTip(), "Harbinet");
    EXPECT_EQ(tray.icon().pixmap(QSize(18, 16), 2.0).toImage(), plain);
}

TEST(TrayIcon, InkFollowsTheDesktopSchemeElseGetsAContrastingOutline) {
    struct Case {
        const char* name;
        ColorScheme scheme;
        QColor paletteText;
        TrayIcon::Ink expected;
    };
    const Case cases[] = {
        {"dark scheme", ColorScheme::dark, Qt::black, {Qt::white, std::nullopt}},
        {"light scheme", ColorScheme::light, Qt::white, {Qt::black, std::nullopt}},
        {"unknown, dark text",
         ColorScheme::unknown,
         QColor(0x20, 0x20, 0x20),
         {QColor(0x20, 0x20, 0x20), Qt::white}},
        {"unknown, light text",
         ColorScheme::unknown,
         QColor(0xEE, 0xEE, 0xEE),
         {QColor(0xEE, 0xEE, 0xEE), Qt::black}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrayIcon::inkFor(c.scheme, c.paletteText), c.expected);
    }
}

// Composited on a black and on a white panel, the outlined page has pixels that stand apart
// from the panel on both: the band's ink on one, its outline on the other.
TEST(TrayIcon, OutlinedPageReadsOnDarkAndLightPanels) {
    const QPixmap icon = TrayIcon::dayIcon(12, Qt::black, 2.0, QColor(Qt::white));
    for (const QColor panel : {QColor(Qt::black), QColor(Qt::white)}) {
        QImage composed(icon.size(), QImage::Format_ARGB32);
        composed.fill(panel);
        QPainter painter(&composed);
        painter.drawImage(0, 0, icon.toImage());
        painter.end();
        int contrasting = 0;
        for (int y = 0; y < composed.height(); ++y) {
            for (int x = 0; x < composed.width(); ++x) {
                contrasting += std::abs(QColor(composed.pixel(x, y)).lightness() - panel.lightness()) > 200;
            }
        }
        EXPECT_GT(contrasting, 60) << panel.name().toStdString();
        if (const QString out = qEnvironmentVariable("HBT_TEST_RENDERS"); !out.isEmpty()) {
            composed.scaled(composed.size() * 4)
                .save(out + QStringLiteral("/tray-icon-on-%1.png").arg(panel.name().mid(1)));
        }
    }
}

TEST(DesktopAppearance, ReadsTheColorSchemeSetting) {
    struct Case {
        const char* name;
        QVariant value;
        ColorScheme expected;
    };
    const auto wrapped = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    const Case cases[] = {
        {"prefers dark", wrapped(wrapped(QVariant(1u))), ColorScheme::dark},
        {"prefers light, one wrap", wrapped(QVariant(2u)), ColorScheme::light},
        {"no preference", wrapped(wrapped(QVariant(0u))), ColorScheme::unknown},
        {"out of range", QVariant(7u), ColorScheme::unknown},
        {"not a number", wrapped(QVariant(QStringLiteral("dark"))), ColorScheme::unknown},
        {"missing", QVariant(), ColorScheme::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopAppearance::fromSettingValue(c.value), c.expected);
    }
}

} // namespace
} // namespace harbinet
