// The medium date of the user's locale ("Mar 5, 2024", "5 Mar 2024", "5. März 2024").
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

namespace harbinet {

// Qt has no medium style: the locale's long format without its weekday (and the punctuation
// that ties the weekday to the rest) and with short month names, which keeps the locale's order
// of day, month and year.
QString mediumDateFormat(const QLocale& locale);
QString mediumDate(QDate date, const QLocale& locale);

} // namespace harbinet
