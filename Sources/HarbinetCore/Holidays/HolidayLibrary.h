// Public holidays from the holiday files that ship beside the program: one UTF-8 text file per
// country, "Holidays (<country>).txt", in one folder.
//
// File format (comma-separated, one header line, then one holiday per line):
//   Subject,StartDate,RRule,Subject Variations,Emoji
//   New Year's Day,1/1/2024,FREQ=YEARLY,,🎉
// Header names are matched after lower-casing; a missing Subject, StartDate or RRule column
// falls back to position 0, 1 or 2. Subject is the holiday's English name. A file may add a
// column "Subject (<code>)" for each language of its country (ISO 639 code, two or three
// letters: "Subject (de)"), holding the name to show to a user of that language; readers that
// know only the five columns ignore it, so the file stays in the format. The same names are
// also listed among the variations, which is what hides a holiday under a user's event of the
// same name. Dates are M/D/YYYY. A double quote opens a stretch in which
// commas are text, "" inside it is one quote. Line ends may be LF, CR LF or CR; a byte-order
// mark and empty lines are tolerated. Rows without a subject or a date are skipped, and so are
// rows dated outside the years 1...9999 (logged with their line).
//
// Holiday files are outside input like any other: a file above the size limit is not read,
// names, variations and emoji are cut to the limits of Records/TextLimits.h on the way in, every
// rule's expansion has the expander's work budget, and one definition gives at most
// `maxOccurrencesPerHoliday` holidays and all countries together at most `maxInstances`; what
// is left out is logged.
//
// Nothing is cached and nothing throws: every call lists, reads and parses the files again, and
// an unreadable folder or file simply gives nothing. Only files that `countries` lists are ever
// opened, so no country name can reach a file outside the folder.
#pragma once

#include "Holidays/HolidayDefinition.h"
#include "Holidays/HolidayInstance.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet::holidayLibrary {

// A yearly holiday gives two over the rebuild's range of about 21 months; a daily one 640.
inline constexpr std::size_t maxOccurrencesPerHoliday = 1000;
// Far above the few hundred that every country of the shipped files gives together.
inline constexpr std::size_t maxInstances = 10000;

// The countries that have a file directly in `folder`, sorted by byte order. The name must
// begin with "Holidays (" and end with ").txt", letter case counting.
std::vector<std::string> countries(const std::filesystem::path& folder);

// The country to use when the user chose none: the region's country (region codes US, CA, GB,
// UK, DE, FR, IT, JP, NL, AT, CH, SI, ZA, any letter case) when available, else "US" when
// available, else the first available country.
std::optional<std::string> defaultCountry(std::optional<std::string_view> region,
                                          const std::vector<std::string>& available);

// The definitions of one country's file; empty when the country has no listed file, or the file
// is unreadable or not valid UTF-8.
std::vector<HolidayDefinition> load(std::string_view country, const std::filesystem::path& folder);

// The definitions of a holiday file's text, in file order, their texts cut to the holiday
// limits of Records/TextLimits.h (at most that many variations are kept).
std::vector<HolidayDefinition> parse(std::string_view text);

// The fields of one line; always at least one.
std::vector<std::string> csvFields(std::string_view line);

// An M/D/YYYY date as a day key. The day is checked against 1...31 only, so 2/30/2024 gives
// 20240230. None unless there are exactly three numbers, and none for a year outside 1...9999.
std::optional<DayKey> parseUSDate(std::string_view text);

// The name to show a user of `language` (an ISO 639 code, any letter case): the definition's
// name in that language when its file has one, else its subject.
std::string_view nameIn(const HolidayDefinition& definition, std::string_view language);

// The holidays that one country's definitions give in [from, to), as `instances` dates them:
// definitions in order, each one's occurrences by date; at most `maxOccurrencesPerHoliday` of
// one definition and `maxCount` in all. Duplicates are kept.
std::vector<HolidayInstance> dated(const std::vector<HolidayDefinition>& definitions,
                                   std::string_view country, Instant from, Instant to,
                                   std::size_t maxCount = maxInstances);

// The holidays of `countries` whose day touches [from, to), as all-day occurrences at 12:00 UTC,
// sorted by date. The same holiday (same day, same normalized subject) listed by several
// countries is kept once, from the country that comes first. At most `maxInstances`, the
// countries that come first served first. Each holiday is named as `nameIn` names it for
// `language` (empty: the subject).
std::vector<HolidayInstance> instances(const std::vector<std::string>& countries,
                                       const std::filesystem::path& folder, Instant from, Instant to,
                                       std::string_view language = {});

} // namespace harbinet::holidayLibrary
