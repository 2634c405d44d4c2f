// Theme background colours as Qt colours, with the desktop palette filled in for `light`.
#pragma once

#include "App/UI/Theme.h"

#include <QColor>

namespace harbinet::themeColors {

// The colour the panel and its preview paint as the theme's plain background: the fixed
// colour of the theme, or the application palette's window colour for `light`.
QColor solidBackground(Theme t);

} // namespace harbinet::themeColors
