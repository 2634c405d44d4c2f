#include "Features/Month/ChipName.h"

#include "Util/BoundedCache.h"

#include <QFontMetricsF>
#include <cmath>
#include <tuple>

namespace harbinet::chipName {

const QString& elided(const QString& name, const QFont& font, double width) {
    // A flood of names only starts the cache afresh.
    static BoundedCache<std::tuple<QString, QFont, double>, QString> kept(2048);
    return kept.get({name, font, std::isnan(width) ? 0.0 : width},
                    [&] { return QFontMetricsF(font).elidedText(name, Qt::ElideRight, width); });
}

} // namespace harbinet::chipName
