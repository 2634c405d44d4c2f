// What every build of the instance index takes from the preferences: the holiday countries and
// files, the display zone and the subject emoji settings.
//
// Threads: taken on the GUI thread (the preferences object may not be read from the rebuild
// thread), then a plain value that the rebuild thread reads.
// Errors: a holiday file that cannot be read gives no holidays (see holidayLibrary).
#pragma once

#include "App/UI/SubjectEmoji.h"
#include "Store/CalendarStore.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <filesystem>
#include <string>
#include <vector>

namespace harbinet {

struct IndexSettings {
    std::vector<std::string> countries;
    std::filesystem::path holidayFolder;
    Calendar zone = Calendar::utc();
    EmojiSettings emoji;

    // The options of a build whose holidays are those dated from `holidaysFrom` to `holidaysTo`
    // (the window is the caller's to set).
    CalendarStore::RebuildOptions options(Instant holidaysFrom, Instant holidaysTo) const;
    // What the emoji function's answers depend on, as text: a rebuild with the same text (and
    // the same everything else) may keep the stored index.
    std::string emojiKey() const;
};

} // namespace harbinet
