// Emoji drawn once per font, colour and display, then blitted. Laying out text that holds a
// colour emoji decodes the emoji font's bitmap again on every layout, which makes a chip with
// an emoji cost several times one without; the month grid paints hundreds of them per step.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace harbinet::emojiImages {

struct EmojiImage {
    QPixmap pixmap;     // as tall as a line of the font
    double advance = 0; // the width the emoji takes in a line of text
};

// `emoji` drawn in `font` and `pen` (an emoji the font draws in one colour takes the pen's) at
// `devicePixelRatio` pixels per point, into an image of a line of the font's height, and not
// kept: any thread may draw it (a print draws its job's emoji on its own thread).
struct DrawnImage {
    QImage image;       // as tall as a line of the font
    double advance = 0; // the width the emoji takes in a line of text
};
DrawnImage drawImage(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio);

// The same, kept, as a pixmap for a display of `devicePixelRatio`. GUI thread only.
const EmojiImage& image(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio);

// Starts drawing the image `image` will be asked for with the same arguments on a thread of the
// pool, so that decoding the emoji font's bitmaps overlaps the rest of a start or a month step.
// Asked for before it is done, the image is drawn by the caller (not yet started) or waited for
// (under way); one that is never asked for is dropped with the next batch. GUI thread only.
void prefetch(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio);

} // namespace harbinet::emojiImages
