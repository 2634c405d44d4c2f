// See IndexSettings.h.
#include "App/Model/IndexSettings.h"

#include "App/UI/QtText.h"
#include "Holidays/HolidayLibrary.h"

#include <QString>

namespace harbinet {

CalendarStore::RebuildOptions IndexSettings::options(Instant holidaysFrom, Instant holidaysTo) const {
    CalendarStore::RebuildOptions options;
    options.holidays = holidayLibrary::instances(countries, holidayFolder, holidaysFrom, holidaysTo);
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

} // namespace harbinet
