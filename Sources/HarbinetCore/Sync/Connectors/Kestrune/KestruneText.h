// The small value functions every part of the Kestrune connector reads and writes the
// service's rows with.
//
// The service exchanges flat JSON objects whose values are texts or numbers, and reads every
// value as text: `str` is that reading. Its times are "yyyy-MM-dd HH:mm:ss" wall-clock texts in
// a zone the caller names (UTC for event times, America/Los_Angeles for the service's
// modification stamps). Category colours travel as "<palette index>:<BBGGRR>", day lists as
// comma-separated dates, and upload texts must be free of control characters and within a
// byte limit, cut only between whole user-perceived characters. Nothing here throws or keeps
// state; every function may run on any thread.
#pragma once

#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet::kestruneText {

// The zone the service writes its rows' modification stamps in.
const Calendar& pacific();

// A value as the service means it: a text itself, an integer in decimal (a whole
// floating-point number too), a boolean "1" or "0", null or no value "", anything else its
// compact JSON text.
std::string str(const nlohmann::json* value);
// `str` of the member `key` of `object`; "" when `object` is not an object or lacks it.
std::string str(const nlohmann::json& object, std::string_view key);

// Keeps TAB, LF and every character from U+0020 on except U+007F, then drops whole
// user-perceived characters from the end until the UTF-8 length is at most `maxBytes`.
std::string clean(std::string_view text, std::size_t maxBytes);

struct PaletteColor {
    int index = 0;                  // palette index as sent (not reduced modulo the palette)
    std::optional<std::string> hex; // RRGGBB in upper case, when the text carried six characters

    friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};
// "<index>:<BBGGRR>" with empty pieces skipped: "7:0080FF" is index 7, colour "FF8000". An
// index that is not a decimal integer reads as 0; the colour needs exactly six characters.
PaletteColor parseColor(std::string_view text);
// The colour of a category the service names: `color.hex`, else the palette entry of the
// index (wrapped into the palette, so a negative index still names one).
std::string paletteHex(const PaletteColor& color);

// Comma-separated dates as eight-character day-key texts: "-" removed, blanks trimmed, items
// shorter than eight characters dropped. The digits are not checked.
std::vector<std::string> dateList(std::string_view text);
// The date of the rule's first UNTIL= (any letter case) as "yyyy-mm-dd", or "0000-00-00".
std::string recurrenceEnd(std::string_view rrule);

// "yyyy-MM-dd HH:mm:ss" read as a wall-clock time in `zone`; none unless the whole text has
// exactly that form and names a real date and time.
std::optional<Instant> parseTime(std::string_view text, const Calendar& zone);
// `t` as "yyyy-MM-dd HH:mm:ss" on the wall clock of `zone`.
std::string formatTime(Instant t, const Calendar& zone);

// Unicode lower case (root locale): the key of a category name in colour lookups and when
// categories are told apart.
std::string lowercased(std::string_view text);

} // namespace harbinet::kestruneText
