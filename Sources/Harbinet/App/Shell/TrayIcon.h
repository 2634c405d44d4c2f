// The application's icon in the system tray: a small calendar page with today's day of the
// month, redrawn when the day changes.
//
// Tray hosts on Linux do not tint icons the way a menu bar tints a template image, and the
// panel's colour need not be the application palette's window colour. So the page follows the
// desktop's published colour scheme (white on a dark scheme, black on a light one); where none
// is published it is drawn in the palette's text colour with an outline of the contrasting
// colour, which reads on dark and on light panels alike. The popup with the calendar content is
// opened by whoever handles `setOnClick`.
#pragma once

#include "App/Desktop/DesktopAppearance.h"

#include <QColor>
#include <QDate>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <optional>

namespace harbinet {

class TrayIcon final : public QSystemTrayIcon {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The colours of the page: its ink, and the outline around every stroke (none when the
    // scheme says which panel the icon sits on).
    struct Ink {
        QColor ink;
        std::optional<QColor> outline;
        friend bool operator==(const Ink&, const Ink&) = default;
    };
    static Ink inkFor(ColorScheme scheme, const QColor& paletteText);

    // The page for `day` (1 to 31): 18 x 16 logical pixels at `devicePixelRatio`, drawn in
    // `ink` on a transparent background, with a one-pixel `outline` around it when given.
    static QPixmap dayIcon(int day, const QColor& ink, qreal devicePixelRatio = 2.0,
                           std::optional<QColor> outline = std::nullopt);

    // Called when the icon is clicked (activated by the primary button or a double click).
    void setOnClick(std::function<void()> onClick);
    // The day the icon shows; the default is today's local date. The application passes its
    // display zone's day.
    void setToday(std::function<QDate()> today);
    // The desktop's colour scheme the icon is drawn for; unknown until set.
    void setColorScheme(ColorScheme scheme);
    // Draws the icon for the day now and sets the timer for the next local midnight.
    void refresh();

    // A lasting note about a state the user must not forget (the application runs on a
    // temporary database): the icon carries a small mark in its corner and the tool tip says
    // the note under the name. Empty removes both.
    void setNotice(const QString& notice);
    const QString& notice() const { return notice_; }

    int shownDay() const { return shownDay_; }

private:
    std::function<void()> onClick_;
    std::function<QDate()> today_;
    QTimer midnight_;
    int shownDay_ = 0;
    QString notice_;
    ColorScheme scheme_ = ColorScheme::unknown;
};

} // namespace harbinet
