// The one-letter weekday names of the mini months' headers and the editor's weekday toggles.
#pragma once

#include <QLocale>
#include <QString>

namespace harbinet {

// The locale's narrow name of `qtDay` (1 = Monday ... 7 = Sunday, as Qt counts). The C locale
// (and a few others) has digits for narrow names, which read as dates in a month's header: the
// first letter of the short name stands in for those.
QString weekdayLetter(const QLocale& locale, int qtDay);

} // namespace harbinet
