// A chip's name cut to its width, kept per name, font and width: measuring a name shapes all of
// it, and a month of recurring events shows the same few names in many cells at one width.
#pragma once

#include <QFont>
#include <QString>

namespace harbinet::chipName {

// `name` elided on the right to fit `width` pixels in `font`, as QFontMetricsF gives it.
// GUI thread only.
const QString& elided(const QString& name, const QFont& font, double width);

} // namespace harbinet::chipName
