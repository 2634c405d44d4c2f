// Emoji drawn once per font, colour and display, then blitted.
#include "App/UI/EmojiImages.h"

#include "Util/BoundedCache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <tuple>

namespace harbinet::emojiImages {

namespace {

EmojiImage draw(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio) {
    // One layout both measures and draws: every layout of the emoji decodes its bitmap.
    QTextLayout layout(emoji, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    EmojiImage result;
    result.advance = line.isValid() ? line.naturalTextWidth() : 0;
    const double height = QFontMetricsF(font).height();
    result.pixmap = QPixmap(std::max(1, static_cast<int>(std::ceil(result.advance * devicePixelRatio))),
                            std::max(1, static_cast<int>(std::ceil(height * devicePixelRatio))));
    result.pixmap.setDevicePixelRatio(devicePixelRatio);
    result.pixmap.fill(Qt::transparent);
    if (line.isValid()) {
        QPainter painter(&result.pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        // Centred in the font's height, as a line of text centred in a box of that height.
        layout.draw(&painter, QPointF(0, (height - line.height()) / 2));
    }
    return result;
}

} // namespace

const EmojiImage& image(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio) {
    // A calendar uses a few dozen emoji; a flood of them only starts the cache afresh.
    static BoundedCache<std::tuple<QString, QFont, QRgb, qreal>, EmojiImage> drawn(512);
    return drawn.get({emoji, font, pen.rgba(), devicePixelRatio},
                     [&] { return draw(emoji, font, pen, devicePixelRatio); });
}

} // namespace harbinet::emojiImages
