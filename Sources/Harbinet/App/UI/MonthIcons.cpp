// The symbol images of the month views, by the symbol names the views use ("chevron.left",
// "lock.fill" ...).
#include "App/UI/MonthIcons.h"

#include "Util/BoundedCache.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <tuple>

namespace harbinet::monthIcons {

namespace {

QString path(const QString& symbol) {
    return QStringLiteral(":/icons/") + symbol + QStringLiteral(".svg");
}

QPixmap drawn(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio) {
    QSvgRenderer renderer(path(symbol));
    if (!renderer.isValid() || size <= 0) {
        return {};
    }
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    // Dark parts take the colour, light parts become clear: coverage = alpha x (1 - lightness).
    QImage tinted(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = qUnpremultiply(in[x]);
            const double coverage = qAlpha(p) / 255.0 * (1.0 - qGray(p) / 255.0);
            out[x] = qRgba(color.red(), color.green(), color.blue(),
                           static_cast<int>(std::lround(coverage * color.alpha())));
        }
    }
    QPixmap result = QPixmap::fromImage(tinted);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

} // namespace

bool has(const QString& symbol) {
    return QFile::exists(path(symbol));
}

QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio) {
    // Buttons paint their symbol on every repaint; parsing and drawing the SVG each time cost
    // more than the rest of the toolbar. The views use a few dozen symbols in a few colours.
    static BoundedCache<std::tuple<QString, QRgb, int, qreal>, QPixmap> kept(256);
    return kept.get({symbol, color.rgba(), size, devicePixelRatio},
                    [&] { return drawn(symbol, color, size, devicePixelRatio); });
}

} // namespace harbinet::monthIcons
