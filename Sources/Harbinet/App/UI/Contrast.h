// Contrast of text against what lies behind it, as WCAG 2.1 measures it (relative luminance of
// sRGB colours, ratio (L1 + 0.05) / (L2 + 0.05)), and the smallest change to a colour that
// reaches a wanted ratio: 4.5:1 for text (level AA), 3:1 for large or faint marks.
//
// Blending is done on the sRGB values, as the painter draws a colour at an opacity.
#pragma once

#include <QColor>

namespace harbinet::contrast {

inline constexpr double text = 4.5;
inline constexpr double faint = 3.0;

// The ratio between two opaque colours, 1 to 21.
double ratio(const QColor& a, const QColor& b);

// `over` drawn at `alpha` (0...1, times its own alpha) on the opaque `under`.
QColor blend(const QColor& under, const QColor& over, double alpha);

// `color` darkened (on a light background) or lightened (on a dark one), keeping its hue, just
// enough to reach `wanted` against the opaque `background`; the colour itself when it does.
QColor readableOn(const QColor& color, const QColor& background, double wanted);

// `color` made more opaque, just enough that drawn at `opacity` on the opaque `backdrop` it
// reaches `wanted`; fully opaque when even that does not (a very low opacity chosen by the user).
QColor legibleAt(const QColor& color, double opacity, const QColor& backdrop, double wanted);

} // namespace harbinet::contrast
