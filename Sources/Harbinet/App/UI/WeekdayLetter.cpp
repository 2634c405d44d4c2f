// One-letter weekday names (see WeekdayLetter.h).
#include "App/UI/WeekdayLetter.h"

namespace harbinet {

QString weekdayLetter(const QLocale& locale, int qtDay) {
    const QString narrow = locale.dayName(qtDay, QLocale::NarrowFormat);
    if (!narrow.isEmpty() && !narrow.front().isDigit()) {
        return narrow;
    }
    return locale.dayName(qtDay, QLocale::ShortFormat).left(1);
}

} // namespace harbinet
