// The panel preview's background and content. See PanelPreview.h.
#include "Program/Modes/PanelPreview.h"

#include "App/UI/ThemeColors.h"
#include "Features/Month/MonthWindowView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace harbinet {

PanelPreview::PanelPreview(MonthContext context, Theme theme, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MonthWindowView(context, this));
}

void PanelPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    if (theme::isTransparent(theme_)) {
        // A desktop picture stands in for what a see-through panel would show.
        QLinearGradient desktop(area.topLeft(), area.bottomRight());
        desktop.setColorAt(0, QColor::fromRgbF(0.16f, 0.32f, 0.5f, 1));
        desktop.setColorAt(1, QColor::fromRgbF(0.45f, 0.3f, 0.5f, 1));
        painter.fillRect(area, desktop);
    }
    painter.fillRect(area, themeColors::solidBackground(theme_));
}

} // namespace harbinet
