// The longest texts the system keeps, in UTF-8 bytes, and the cut that enforces them.
//
// Texts come from other people's calendars, CRMs and the holiday files, and some of them are
// copied into every occurrence of an event: a 10 MB subject on a daily event becomes gigabytes
// of index. Each reader of outside text (the editor, every connector, the holiday files) cuts
// it to these lengths on the way in, and the instance index cuts what it copies per row, so
// rows stored before the limits existed are bounded too. Every limit leaves room for any text
// a person would type; only machine-made or hostile values reach it.
//
// Cuts fall on a whole character: a UTF-8 sequence is never split, so a cut text stays valid
// UTF-8 when it was valid before. Nothing here checks validity.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harbinet::textLimits {

// ---- An event's own texts, on the way in ---------------------------------------------------

// A subject: several lines of a day view; servers' own limits are a few hundred characters.
inline constexpr std::size_t subjectBytes = 1024;
// A location: an address, a room list or a meeting link.
inline constexpr std::size_t locationBytes = 1024;
// A note: stored once per event and never copied into the index, so it may hold a pasted
// agenda or an invitation's boilerplate.
inline constexpr std::size_t noteBytes = 256 * 1024;
// Contacts: tab-separated names and addresses of the people of a call or meeting.
inline constexpr std::size_t contactsBytes = 4096;
// An activity type ("Call", "Meeting", "To-do" and the CRMs' own names).
inline constexpr std::size_t activityTypeBytes = 64;
// One category name, and how many categories one event keeps.
inline constexpr std::size_t categoryNameBytes = 128;
inline constexpr std::size_t categoriesPerEvent = 32;

// ---- Holiday files --------------------------------------------------------------------------

// A whole file: the shipped ones are a few kilobytes; a larger file is not read at all.
inline constexpr std::size_t holidayFileBytes = 1024 * 1024;
// A holiday's name, and each of its other names; every occurrence carries them all.
inline constexpr std::size_t holidaySubjectBytes = 256;
inline constexpr std::size_t holidayVariationBytes = 256;
// How many other names one holiday keeps; the rest are dropped.
inline constexpr std::size_t holidayVariations = 16;
// An emoji: the longest joined sequences (family, skin tones, flags) take about 35 bytes.
inline constexpr std::size_t emojiBytes = 64;

// ---- What the instance index copies into each row -------------------------------------------

// A chip shows one line and a day view a few; the event itself keeps the whole text.
inline constexpr std::size_t indexSubjectBytes = 256;
inline constexpr std::size_t indexLocationBytes = 256;
inline constexpr std::size_t indexContactsBytes = 512;
inline constexpr std::size_t indexActivityTypeBytes = activityTypeBytes;
inline constexpr std::size_t indexEmojiBytes = emojiBytes;
// The categories joined by tabs; only whole names are copied.
inline constexpr std::size_t indexCategoriesBytes = 256;

// ---- The cut --------------------------------------------------------------------------------

// The longest start of `text` of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence. Text that is not UTF-8 is cut at most three bytes short of `maxBytes`.
std::string_view cut(std::string_view text, std::size_t maxBytes);

// Shortens `text` in place by the same rule.
void cutInPlace(std::string& text, std::size_t maxBytes);

} // namespace harbinet::textLimits
