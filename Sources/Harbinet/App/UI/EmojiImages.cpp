// Emoji drawn once per font, colour and display, then blitted.
#include "App/UI/EmojiImages.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <map>
#include <tuple>

namespace harbinet::emojiImages {

namespace {

EmojiImage draw(const QString& emoji, const QFont& font, const QColor& pen, qreal devicePixelRatio) {
    const QFontMetricsF metrics(font);
    EmojiImage result;
    result.advance = metrics.horizontalAdvance(emoji);
    const QSizeF size(result.advance, metrics.height());
    result.pixmap = QPixmap(std::max(1, static_cast<int>(std::ceil(size.width() * devicePixelRatio))),
                            std::max(1, static_cast<int>(std::ceil(size.height() * devicePixelRatio))));
    result.pixmap.setDevicePixelRatio(devicePixelRatio);
    result.pixmap.fill(Qt::transparent);
    QPainter painter(&result.pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(pen);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, emoji);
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
