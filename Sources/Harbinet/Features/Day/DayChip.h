// One all-day event of the day view: a rounded chip in the event's colour with white text, or
// for a holiday a faint grey one with the primary text colour. A plain button: a click opens
// the event.
#pragma once

#include "Records/EventInstance.h"

#include <QAbstractButton>

namespace harbinet {

class DayChip final : public QAbstractButton {
    Q_OBJECT

public:
    DayChip(EventInstance instance, QString label, QWidget* parent = nullptr);

    const EventInstance& instance() const { return instance_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EventInstance instance_;
};

} // namespace harbinet
