// Emoji drawn once per font, colour and display, then blitted.
#include "App/UI/EmojiImages.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <map>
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
    constexpr std::size_t mostKept = 512;
    using Key = std::tuple<QString, QString, QRgb, qreal>;
    static std::map<Key, EmojiImage> drawn;
    Key key{emoji, font.toString(), pen.rgba(), devicePixelRatio};
    if (const auto it = drawn.find(key); it != drawn.end()) {
        return it->second;
    }
    if (drawn.size() >= mostKept) {
        drawn.clear();
    }
    return drawn.emplace(std::move(key), draw(emoji, font, pen, devicePixelRatio)).first->second;
}

} // namespace harbinet::emojiImages
