// Emoji drawn once per font, colour and display, then blitted. Laying out text that holds a
// colour emoji decodes the emoji font's bitmap again on every layout, which makes a chip with
// an emoji cost several times one without; the month grid paints hundreds of them per step.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

namespace harbinet::emojiImages {

struct EmojiImage {
    QPixmap pixmap;     // as tall as a line of the font
    double advance = 0; // the width the emoji takes in a line of text
};

// `emoji` drawn in `font` and `pen` (an emoji the font draws in one colour takes the pen's) for
// a display of `devicePixelRatio`. GUI thread only.
const EmojiImage& image(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio);

} // namespace harbinet::emojiImages
