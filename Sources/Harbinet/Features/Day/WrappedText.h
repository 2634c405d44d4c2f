// A text wrapped at word boundaries into a few lines of a width, for the titles of the day's
// event blocks.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace harbinet::wrappedText {

// `text` in `font` wrapped at word boundaries into at most `maxLines` lines of `width` pixels. A
// word wider than a line, and the text past the last line, end in an ellipsis instead of being
// cut off at the edge, so no line is wider than `width`.
QStringList lines(const QString& text, const QFont& font, double width, int maxLines);

} // namespace harbinet::wrappedText
