// Theme background colours as Qt colours, with the desktop palette filled in for `light`.
#include "App/UI/ThemeColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace harbinet::themeColors {

QColor solidBackground(Theme t) {
    if (const auto argb = theme::solidBackground(t)) {
        return QColor::fromRgba(*argb);
    }
    return QGuiApplication::palette().color(QPalette::Window);
}

} // namespace harbinet::themeColors
