// See IndexSettings.h.
#include "App/Model/IndexSettings.h"

#include "App/UI/QtText.h"
#include "Holidays/HolidayLibrary.h"

#include <QString>

namespace harbinet {

CalendarStore::RebuildOptions IndexSettings::options(Instant holidaysFrom, Instant holidaysTo) const {
    CalendarStore::RebuildOptions options;
    options.holidays =
        holidayLibrary::instances(countries, holidayFolder, holidaysFrom, holidaysTo, holidayLanguage);
    options.timeZone = zone;
    options.emoji = [emoji = emoji](const std::string& subject, const std::string& activity) {
        return stdText(
            subjectEmoji::emojiFor(QString::fromStdString(subject), QString::fromStdString(activity), emoji));
    };
    return options;
}

std::string IndexSettings::emojiKey() const {
    return std::string("activity icons ") + (emoji.useActivityIcons ? "on" : "off") + ", emoji " +
           (emoji.showEmoji ? "on" : "off") + ", custom " + stdText(emoji.customEmoji);
}

std::string IndexSettings::languageOf(const QLocale& locale) {
    // "de_DE" -> "de"; the C locale's "C" names no language a holiday file has.
    return stdText(locale.name().section(QLatin1Char('_'), 0, 0).toLower());
}

} // namespace harbinet
