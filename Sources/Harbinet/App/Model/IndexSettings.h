// What every build of the instance index takes from the preferences: the holiday countries and
// files, the language holidays are named in, the display zone and the subject emoji settings.
//
// Threads: taken on the GUI thread (the preferences object may not be read from the rebuild
// thread), then a plain value that the rebuild thread reads.
// Errors: a holiday file that cannot be read gives no holidays (see holidayLibrary).
#pragma once

#include "App/UI/SubjectEmoji.h"
#include "Store/CalendarStore.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <QLocale>
#include <filesystem>
#include <string>
#include <vector>

namespace harbinet {

struct IndexSettings {
    std::vector<std::string> countries;
    std::filesystem::path holidayFolder;
    // The ISO 639 code of the display locale's language ("de" under de_DE): holidays are named
    // in it where their file has the name, else in English.
    std::string holidayLanguage;
    Calendar zone = Calendar::utc();
    EmojiSettings emoji;

    // The options of a build whose holidays are those dated from `holidaysFrom` to `holidaysTo`
    // (the window is the caller's to set).
    CalendarStore::RebuildOptions options(Instant holidaysFrom, Instant holidaysTo) const;
    // What the emoji function's answers depend on, as text: a rebuild with the same text (and
    // the same everything else) may keep the stored index.
    std::string emojiKey() const;

    // The language code of `locale` as `holidayLanguage` takes it.
    static std::string languageOf(const QLocale& locale);
};

} // namespace harbinet
