// The application's icon in the system tray: a small calendar page with today's day of the
// month, redrawn when the day changes.
//
// Tray hosts on Linux do not tint icons the way a menu bar tints a template image, so the page
// is drawn in the desktop palette's text colour. The popup with the calendar content is
// opened by whoever handles `setOnClick`.
#pragma once

#include <QColor>
#include <QDate>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

namespace harbinet {

class TrayIcon final : public QSystemTrayIcon {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The page for `day` (1 to 31): 18 x 16 logical pixels at `devicePixelRatio`, drawn in
    // `ink` on a transparent background.
    static QPixmap dayIcon(int day, const QColor& ink, qreal devicePixelRatio = 2.0);

    // Called when the icon is clicked (activated by the primary button or a double click).
    void setOnClick(std::function<void()> onClick);
    // The day the icon shows; the default is today's local date. The application passes its
    // display zone's day.
    void setToday(std::function<QDate()> today);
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
};

} // namespace harbinet
