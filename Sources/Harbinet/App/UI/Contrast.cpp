// Contrast of text against its background. See Contrast.h.
#include "App/UI/Contrast.h"

#include <algorithm>
#include <cmath>

namespace harbinet::contrast {
namespace {

// WCAG 2.1 relative luminance: each sRGB channel made linear, then weighted.
double luminance(const QColor& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

} // namespace

double ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor blend(const QColor& under, const QColor& over, double alpha) {
    const double a = std::clamp(alpha * over.alphaF(), 0.0, 1.0);
    const auto mix = [a](double u, double o) { return u + (o - u) * a; };
    return QColor::fromRgbF(static_cast<float>(mix(under.redF(), over.redF())),
                            static_cast<float>(mix(under.greenF(), over.greenF())),
                            static_cast<float>(mix(under.blueF(), over.blueF())));
}

QColor readableOn(const QColor& color, const QColor& background, double wanted) {
    const QColor target = luminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    // 100 steps toward black or white: the first that reaches the ratio.
    for (int step = 0; step <= 100; ++step) {
        const QColor candidate = blend(color, target, step / 100.0);
        if (ratio(candidate, background) >= wanted) {
            return candidate;
        }
    }
    return target;
}

QColor legibleAt(const QColor& color, double opacity, const QColor& backdrop, double wanted) {
    const double start = color.alphaF();
    for (int step = 0; step <= 100; ++step) {
        const double alpha = start + (1.0 - start) * step / 100.0;
        QColor candidate = color;
        candidate.setAlphaF(static_cast<float>(alpha));
        if (ratio(blend(backdrop, candidate, opacity), backdrop) >= wanted) {
            return candidate;
        }
    }
    QColor opaque = color;
    opaque.setAlphaF(1.0F);
    return opaque;
}

} // namespace harbinet::contrast
