// The medium date of the user's locale ("Mar 5, 2024", "5 Mar 2024", "5. März 2024").
#include "App/UI/MediumDate.h"

#include <QRegularExpression>

namespace harbinet {

QString mediumDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // "dddd, " before the rest, or ", dddd" after it.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*|[,\\s]*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QString mediumDate(QDate date, const QLocale& locale) {
    return locale.toString(date, mediumDateFormat(locale));
}

} // namespace harbinet
