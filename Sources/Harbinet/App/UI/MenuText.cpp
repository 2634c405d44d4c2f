#include "App/UI/MenuText.h"

namespace harbinet {

QString menuText(const QString& outside) {
    QString text = outside;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

} // namespace harbinet
