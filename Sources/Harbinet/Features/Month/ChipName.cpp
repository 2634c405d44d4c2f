#include "Features/Month/ChipName.h"

#include "Util/BoundedCache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>
#include <cmath>
#include <tuple>
#include <utility>

namespace harbinet::chipName {

const QString& elided(const QString& name, const QFont& font, double width) {
    // A flood of names only starts the cache afresh.
    static BoundedCache<std::tuple<QString, QFont, double>, QString> kept(2048);
    return kept.get({name, font, std::isnan(width) ? 0.0 : width},
                    [&] { return QFontMetricsF(font).elidedText(name, Qt::ElideRight, width); });
}

void draw(QPainter& painter, const QRectF& box, const QString& text) {
    const QFont& font = painter.font();
    // A kept shape draws its strike-out line elsewhere than drawText; struck names (completed
    // events) are few.
    if (font.strikeOut() || font.underline() || font.overline()) {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    static BoundedCache<std::pair<QString, QFont>, QStaticText> kept(2048);
    const QStaticText& shaped = kept.get({text, font}, [&] {
        QStaticText made(text);
        made.setTextFormat(Qt::PlainText);
        made.prepare(QTransform(), font);
        return made;
    });
    // drawText clips to the box; a text that does not fit goes that way.
    if (shaped.size().width() > box.width()) {
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    const QFontMetricsF metrics(font);
    painter.drawStaticText(
        QPointF(box.left(), box.top() + (box.height() - metrics.ascent() - metrics.descent()) / 2), shaped);
}

} // namespace harbinet::chipName
