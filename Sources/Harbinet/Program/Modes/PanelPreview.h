// The desktop panel's content as a picture shows it: the month window view over a background
// made from a theme, without the panel window itself.
#pragma once

#include "App/Month/MonthContext.h"
#include "App/UI/Theme.h"

#include <QWidget>

namespace harbinet {

class PanelPreview final : public QWidget {
    Q_OBJECT

public:
    // The month view draws from the preferences and the model; `theme` chooses only the
    // background behind it.
    PanelPreview(MonthContext context, Theme theme, QWidget* parent = nullptr);

    Theme theme() const { return theme_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme theme_;
};

} // namespace harbinet
