// The tray icon: today's page, redrawn at midnight and when the desktop's scheme changes
// (see TrayIcon.h).
#include "App/Shell/TrayIcon.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>

namespace harbinet {

namespace {

constexpr qreal iconWidth = 18;
constexpr qreal iconHeight = 16;
// Past midnight before redrawing, so a timer that fires a little early still sees the new day.
constexpr qint64 midnightSlackMs = 1000;

} // namespace

TrayIcon::TrayIcon(QObject* parent) : QSystemTrayIcon(parent), today_([] { return QDate::currentDate(); }) {
    setToolTip(QStringLiteral("Harbinet"));
    midnight_.setSingleShot(true);
    connect(&midnight_, &QTimer::timeout, this, &TrayIcon::refresh);
    connect(this, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && onClick_) {
            onClick_();
        }
    });
    refresh();
}

void TrayIcon::setOnClick(std::function<void()> onClick) {
    onClick_ = std::move(onClick);
}

void TrayIcon::setToday(std::function<QDate()> today) {
    today_ = std::move(today);
    refresh();
}

void TrayIcon::setColorScheme(ColorScheme scheme) {
    scheme_ = scheme;
    refresh();
}

TrayIcon::Ink TrayIcon::inkFor(ColorScheme scheme, const QColor& paletteText) {
    switch (scheme) {
    case ColorScheme::dark:
        return {Qt::white, std::nullopt};
    case ColorScheme::light:
        return {Qt::black, std::nullopt};
    case ColorScheme::unknown:
        break;
    }
    const bool darkInk = paletteText.lightness() < 128;
    return {paletteText, darkInk ? QColor(Qt::white) : QColor(Qt::black)};
}

void TrayIcon::refresh() {
    const QDate day = today_();
    shownDay_ = day.day();
    const Ink ink = inkFor(scheme_, QGuiApplication::palette().color(QPalette::WindowText));
    QPixmap page = dayIcon(shownDay_, ink.ink, 2.0, ink.outline);
    if (!notice_.isEmpty()) {
        // A small orange dot over the page's lower right corner: seen at a glance, explained by
        // the tool tip.
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xF0, 0x8C, 0x00));
        painter.drawEllipse(QRectF(iconWidth - 7, iconHeight - 7, 7, 7));
    }
    setIcon(QIcon(page));

    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime nextMidnight(now.date().addDays(1), QTime(0, 0));
    midnight_.start(static_cast<int>(
        std::clamp<qint64>(now.msecsTo(nextMidnight) + midnightSlackMs, 0, 86'400'000 + midnightSlackMs)));
}

void TrayIcon::setNotice(const QString& notice) {
    notice_ = notice;
    setToolTip(notice_.isEmpty() ? QStringLiteral("Harbinet") : QStringLiteral("Harbinet\n") + notice_);
    refresh();
}

QPixmap TrayIcon::dayIcon(int day, const QColor& ink, qreal devicePixelRatio, std::optional<QColor> outline) {
    if (outline) {
        // The page in the outline colour, shifted one pixel in each of eight directions, under
        // the page in ink: a halo that keeps the strokes apart from any background.
        const QPixmap halo = dayIcon(day, *outline, devicePixelRatio);
        QPixmap pixmap(halo.size());
        pixmap.setDevicePixelRatio(devicePixelRatio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx != 0 || dy != 0) {
                    painter.drawPixmap(QPointF(dx, dy), halo);
                }
            }
        }
        painter.drawPixmap(QPointF(0, 0), dayIcon(day, ink, devicePixelRatio));
        painter.end();
        return pixmap;
    }
    QPixmap pixmap(qRound(iconWidth * devicePixelRatio), qRound(iconHeight * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The page is laid out with y growing upward from the bottom edge; in Qt's downward y the
    // page outline (y 0.5, height 14) starts at 16 - 0.5 - 14 = 1.5 and the header band
    // (y 11, height 3.5) at 16 - 11 - 3.5 = 1.5.
    QPainterPath page;
    page.addRoundedRect(QRectF(1, 1.5, 16, 14), 3, 3);
    painter.strokePath(page, QPen(ink, 1.3));
    painter.fillRect(QRectF(1, 1.5, 16, 3.5), ink);

    QFont font = QGuiApplication::font();
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    const QString text = QString::number(day);
    const QFontMetricsF metrics(font, &pixmap);
    const qreal textWidth = metrics.horizontalAdvance(text);
    // The text's box sits 0.8 above the bottom edge, centred across the page.
    const qreal baseline = iconHeight - 0.8 - metrics.descent();
    painter.drawText(QPointF((iconWidth - textWidth) * 0.5, baseline), text);
    painter.end();
    return pixmap;
}

} // namespace harbinet
