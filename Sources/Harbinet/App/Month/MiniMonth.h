// A small month calendar: the month's name and year, one-letter weekday names and the days as
// small buttons. Today sits on an accent circle; days with events (holidays do not count) are
// drawn stronger. Pressing a day hands it to `onPick` when one is set, else opens the day
// window. It reads only the model's loaded instances.
#pragma once

#include "App/Month/MonthContext.h"
#include "App/UI/Theme.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

namespace harbinet {

class MiniMonth final : public QWidget {
    Q_OBJECT

public:
    using PickAction = std::function<void(DayKey)>;

    MiniMonth(MonthContext context, Instant month, std::optional<Theme> theme = std::nullopt,
              PickAction onPick = {}, QWidget* parent = nullptr);

    void setMonth(Instant month);
    void setTheme(std::optional<Theme> theme);
    void setContentOpacity(double opacity);
    double contentOpacity() const { return opacity_; }
    // The rectangle of day `n` (1 = the 1st) in widget coordinates.
    QRectF dayRect(int n) const;
    // The day under `position`, if any.
    std::optional<DayKey> dayAt(const QPointF& position) const;
    QString title() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double titleHeight() const;
    double headerHeight() const;
    int rowCount() const;
    int firstWeekday() const;

    MonthContext context_;
    Instant month_;
    std::optional<Theme> theme_;
    PickAction onPick_;
    double opacity_ = 1.0;
};

} // namespace harbinet
