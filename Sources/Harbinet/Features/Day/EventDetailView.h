// The read-only card of one event occurrence (the "view:" window): a colour bar beside the
// title and the time, then the location, contacts, categories, whether it repeats or has an
// alarm, and the note; Close (Esc) and Edit (Return). Outside text is shown as plain text.
//
// The card shows the event as it was when the window opened; only the bar's colour is looked
// up again whenever it is drawn. Privacy hides the title and the note, nothing else.
#pragma once

#include "App/Month/MonthContext.h"
#include "Records/CalendarEvent.h"
#include "Records/Category.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace harbinet {

class EventDetailView final : public QWidget {
    Q_OBJECT

public:
    // The stored categories; a store that cannot be read gives none.
    using CategorySource = std::function<std::vector<Category>()>;

    // `returnTo`: the day window to open again when the card closes (it was opened from there).
    EventDetailView(MonthContext context, CategorySource categories, CalendarEvent event,
                    std::optional<Instant> instanceStart, QString windowKey,
                    std::optional<DayKey> returnTo = std::nullopt, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* timeLabel() const { return time_; }
    QLabel* noteLabel() const { return note_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* editButton() const { return edit_; }
    // The texts of the detail lines (location, contacts, categories, "Repeats", "Alarm").
    QStringList lineTexts() const;
    // The bar's colour as it is drawn now.
    QColor barColor() const;

    // Closes the card's window when the window manager still keeps it.
    // Closes the card; back to the day window it came from unless `toDay` is false.
    void closeWindow(bool toDay = true);
    // Closes the card and opens the editor on the same occurrence.
    void edit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addLine(const QString& symbol, const QString& text, bool selectable);

    MonthContext context_;
    CategorySource categories_;
    CalendarEvent event_;
    std::optional<Instant> instanceStart_;
    QString windowKey_;
    std::optional<DayKey> returnTo_;
    QWidget* bar_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* edit_ = nullptr;
    std::vector<QLabel*> lines_;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace harbinet
