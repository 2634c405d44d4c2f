// The holiday files: listing, reading, parsing and dating, with the bounds of the header.
#include "Holidays/HolidayLibrary.h"

#include "Records/TextLimits.h"
#include "Recurrence/RRule.h"
#include "Recurrence/RecurrenceExpander.h"
#include "Util/Calendar.h"
#include "Util/CoreLog.h"
#include "Util/DecimalText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unicode/ustring.h>
#include <unordered_set>
#include <utility>

namespace harbinet::holidayLibrary {

namespace {

// Turns a folder of comma-separated holiday texts into dated holidays in two stages: text becomes
// definitions, then definitions and a time range become instances. `load` checks the country
// against the folder listing, reads and validates the bytes and hands them to `parse`, which works
// out the column positions from the header once and reads each later line through them.
// `instances` loads one country after another, expands the rules through `datedWithKeys` with
// whatever room the earlier countries left, then removes duplicates and sorts. `dated` uses the
// same expansion but stops before the duplicates are removed. Parsing works on views into the
// caller's text, while the definitions it returns own their strings.
constexpr std::string_view filePrefix = "Holidays (";
constexpr std::string_view fileSuffix = ").txt";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF"; // U+FEFF in UTF-8

// Region code -> country, in the order the lookup documents.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> regionTable{{
    {"US", "US"},
    {"CA", "Canada"},
    {"GB", "United Kingdom"},
    {"UK", "United Kingdom"},
    {"DE", "Germany"},
    {"FR", "France"},
    {"IT", "Italy"},
    {"JP", "Japan"},
    {"NL", "Netherlands"},
    {"AT", "Austria"},
    {"CH", "Switzerland"},
    {"SI", "Slovenia"},
    {"ZA", "South Africa"},
}};

// The result is a view into the caller's bytes, so it lives no longer than they do. Text of blanks
// alone gives an empty view; other white space, such as a no-break space, stays.
std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // The cast to unsigned char is needed because bytes of multi-byte UTF-8 can be negative as
        // plain char, and `std::tolower` is undefined for such values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF), as ICU checks it.
bool isValidUtf8(std::string_view bytes) {
    if (bytes.empty()) {
        return true;
    }
    // ICU takes the length as int32_t, so a larger size would wrap in the cast below, and -1 would
    // even mean NUL-terminated.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // With no destination and capacity 0, ICU writes nothing and only counts the UTF-16 units. For
    // "abc" it sets the length to 3 and reports an overflow, whereas a malformed sequence gives a
    // different error.
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    // The overflow code is a failure to U_SUCCESS, yet here it is the normal outcome for good
    // text, so it has to be accepted by name.
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
           U_SUCCESS(status);
}

// The lines of the text, split at LF, CR LF or CR, without the empty ones.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The index runs one past the last byte so that a final line without a line end is stored too.
    // "a\r\n\nb" gives "a" and "b": the CR LF is stepped over as one end, and the lone LF closes
    // an empty piece that is dropped. Quotes are not looked at here, so a quoted field cannot span
    // lines.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r') {
            continue;
        }
        if (i > start) {
            lines.push_back(text.substr(start, i - start));
        }
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    return lines;
}

// Loops rather than tests once, so repeated marks go as well, at both ends.
std::string_view stripByteOrderMarks(std::string_view text) {
    while (text.starts_with(byteOrderMark)) {
        text.remove_prefix(byteOrderMark.size());
    }
    while (text.ends_with(byteOrderMark)) {
        text.remove_suffix(byteOrderMark.size());
    }
    return text;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::error_code error;
    // Only plain files: opening a FIFO or device that happens to carry the name would block or
    // read without end.
    if (!std::filesystem::is_regular_file(path, error) || error) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, error);
    // A file of exactly the limit is still read. When the size cannot be told, `size` holds no
    // real length, which is why the log prints 0 for that case.
    if (error || size > textLimits::holidayFileBytes) {
        coreLog::logger()->warn(
            "Holiday file {} is not read: {} bytes, more than the {} a holiday file may have",
            path.filename().string(), error ? 0 : size, textLimits::holidayFileBytes);
        return std::nullopt;
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    // Only the file stream is tested. An empty file sets the fail bit on `bytes`, because nothing
    // was inserted, and is still returned as an empty string, from which `parse` makes no
    // definitions.
    if (stream.bad()) {
        return std::nullopt;
    }
    return std::move(bytes).str();
}

// Positions in a row's fields, worked out once per file. The first three always have a value, so a
// row can be read even when the header names none of them; the optional ones stay empty when the
// header lacks the column.
struct Columns {
    std::size_t subject = 0;
    std::size_t startDate = 1;
    std::size_t rrule = 2;
    std::optional<std::size_t> variations;
    std::optional<std::size_t> emoji;
    std::vector<std::pair<std::string, std::size_t>> names; // language code, column
};

// The language code of a lower-cased "subject (<code>)" column name: two or three ASCII
// letters (ISO 639-1, or -2/-3 for a language without a two-letter code).
std::optional<std::string> nameColumnLanguage(std::string_view name) {
    constexpr std::string_view prefix = "subject (";
    if (!name.starts_with(prefix) || !name.ends_with(')')) {
        return std::nullopt;
    }
    // For "subject (de)" this is 12 - 9 - 1 = 2 letters from position 9. The prefix ends in '('
    // and the name in ')', so the name has at least ten bytes here and the subtraction cannot
    // wrap.
    const auto code = name.substr(prefix.size(), name.size() - prefix.size() - 1);
    if (code.size() < 2 || code.size() > 3 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
        return std::nullopt;
    }
    return std::string(code);
}

Columns columnsOf(std::string_view headerLine) {
    // A mark left on the first name would make it differ from "subject". Names are not trimmed, so
    // a header written " StartDate" does not match and position 1 is used for it.
    auto names = csvFields(stripByteOrderMarks(headerLine));
    for (auto& name : names) {
        name = asciiLower(name); // the column names are ASCII; no other letter lower-cases into them
    }
    // Gives the first match, so of two columns with the same name the left one counts.
    const auto position = [&](std::string_view wanted) -> std::optional<std::size_t> {
        const auto it = std::find(names.begin(), names.end(), wanted);
        if (it == names.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(std::distance(names.begin(), it));
    };
    Columns columns;
    columns.subject = position("subject").value_or(0);
    columns.startDate = position("startdate").value_or(1);
    columns.rrule = position("rrule").value_or(2);
    columns.variations = position("subject variations");
    columns.emoji = position("emoji");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto language = nameColumnLanguage(names[i]);
        // The first column of a language wins. The limit for variations also bounds the languages,
        // which keeps the work and memory for each row bounded however wide the header is.
        const bool known =
            language && std::any_of(columns.names.begin(), columns.names.end(),
                                    [&](const auto& column) { return column.first == *language; });
        if (language && !known && columns.names.size() < textLimits::holidayVariations) {
            columns.names.emplace_back(*language, i);
        }
    }
    return columns;
}

// A row shorter than the header reads as empty in its missing fields. The view points into
// `fields`, which must outlive it.
std::string_view fieldAt(const std::vector<std::string>& fields, std::size_t index) {
    return index < fields.size() ? std::string_view(fields[index]) : std::string_view();
}

// At most `holidayVariations` names, each cut to its limit.
std::vector<std::string> splitVariations(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // After the last piece `start` becomes the size plus one, which ends the loop. Only stored
    // names count towards the limit: "Xmas; ;Noel" gives two, the blank piece between them being
    // dropped.
    while (start <= text.size() && out.size() < textLimits::holidayVariations) {
        auto end = text.find(';', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto piece = trimSpacesAndTabs(text.substr(start, end - start));
        if (!piece.empty()) {
            out.emplace_back(textLimits::cut(piece, textLimits::holidayVariationBytes));
        }
        start = end + 1;
    }
    return out;
}

// A M/D/YYYY date, or why there is none when the year alone is wrong.
struct USDate {
    std::optional<DayKey> day;
    // Set only when three numbers were read and month and day are in range, so `parse` logs a
    // wrong year but stays silent about text that is no date.
    bool yearOutOfRange = false;
};

USDate readUSDate(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('/', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const auto piece = text.substr(start, end - start);
        // Empty and unreadable pieces are passed over before the numbers are counted, so
        // "1//1/2024" still reads as 1/1/2024.
        if (!piece.empty()) {
            if (const auto number = parseDecimalInt64(piece)) {
                numbers.push_back(*number);
            }
        }
        start = end + 1;
    }
    if (numbers.size() != 3) {
        return {};
    }
    const auto month = numbers[0];
    const auto day = numbers[1];
    const auto year = numbers[2];
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return {};
    }
    if (year < firstSupportedYear || year > lastSupportedYear) {
        return USDate{std::nullopt, true};
    }
    // The digits of the key are YYYYMMDD: 7/4/2024 gives 20240000 + 700 + 4 = 20240704. The range
    // checks above must come first, as they keep the sum within 32 bits.
    return USDate{DayKey{static_cast<std::int32_t>(year * 10000 + month * 100 + day)}, false};
}

} // namespace

std::vector<std::string> countries(const std::filesystem::path& folder) {
    std::vector<std::string> result;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        return result;
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        // A failure midway ends the listing but keeps the names found so far.
        if (error) {
            break;
        }
        // Only the name is looked at, so a folder named like a holiday file is listed too;
        // `readFile` then refuses it and the country has no definitions.
        const auto name = it->path().filename().string();
        if (name.size() >= filePrefix.size() + fileSuffix.size() && name.starts_with(filePrefix) &&
            name.ends_with(fileSuffix)) {
            // "Holidays (Italy).txt" has 20 bytes, so 20 - 10 - 5 = 5 bytes from position 10 give
            // "Italy".
            result.push_back(
                name.substr(filePrefix.size(), name.size() - filePrefix.size() - fileSuffix.size()));
        }
    }
    // Directory order is unspecified; sorting makes the last fallback of `defaultCountry` the same
    // on every run.
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<std::string> defaultCountry(std::optional<std::string_view> region,
                                          const std::vector<std::string>& available) {
    const auto isAvailable = [&](std::string_view country) {
        return std::find(available.begin(), available.end(), country) != available.end();
    };
    if (region) {
        const auto code = asciiUpper(*region);
        const auto row = std::find_if(regionTable.begin(), regionTable.end(),
                                      [&](const auto& entry) { return entry.first == code; });
        // A known region without a file falls through like an unknown one: "si" with only Germany
        // and US available gives "US", and with only Germany and Italy it gives "Germany".
        if (row != regionTable.end() && isAvailable(row->second)) {
            return std::string(row->second);
        }
    }
    if (isAvailable("US")) {
        return "US";
    }
    if (available.empty()) {
        return std::nullopt;
    }
    return available.front();
}

std::vector<HolidayDefinition> load(std::string_view country, const std::filesystem::path& folder) {
    // The file name is built only for a country the folder listing produced, so a name with a
    // path separator or ".." never names a file elsewhere.
    const auto listed = countries(folder);
    if (std::find(listed.begin(), listed.end(), country) == listed.end()) {
        return {};
    }
    const auto text =
        readFile(folder / (std::string(filePrefix) + std::string(country) + std::string(fileSuffix)));
    // Checked before parsing, so one malformed byte rejects the whole file rather than a single
    // row.
    if (!text || !isValidUtf8(*text)) {
        return {};
    }
    return parse(*text);
}

std::vector<HolidayDefinition> parse(std::string_view text) {
    const auto lines = nonEmptyLines(text);
    if (lines.empty()) {
        return {};
    }
    // The first non-empty line is always taken as the header, even if it looks like a holiday.
    const auto columns = columnsOf(lines.front());

    std::vector<HolidayDefinition> definitions;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = csvFields(lines[i]);
        HolidayDefinition definition;
        // Trimmed before it is cut, so leading blanks do not use up the byte limit.
        definition.subject = std::string(textLimits::cut(trimSpacesAndTabs(fieldAt(fields, columns.subject)),
                                                         textLimits::holidaySubjectBytes));
        if (definition.subject.empty()) {
            continue;
        }
        const auto date = readUSDate(trimSpacesAndTabs(fieldAt(fields, columns.startDate)));
        if (date.yearOutOfRange) {
            // Counted among the non-empty lines, the header being line 1.
            coreLog::logger()->warn(
                "Holiday file: the row on line {} is dated outside the years {}...{}; skipped", i + 1,
                firstSupportedYear, lastSupportedYear);
        }
        // Also skips the rows just logged, since a year out of range leaves `day` empty.
        if (!date.day) {
            continue;
        }
        const auto day = date.day;
        definition.startDay = *day;
        // Kept as text; `datedWithKeys` parses it on each expansion, so a rule that cannot be read
        // does not cost the row.
        definition.rrule = std::string(trimSpacesAndTabs(fieldAt(fields, columns.rrule)));
        if (columns.variations && *columns.variations < fields.size()) {
            definition.variations = splitVariations(trimSpacesAndTabs(fields[*columns.variations]));
        }
        if (columns.emoji && *columns.emoji < fields.size()) {
            definition.emoji = std::string(
                textLimits::cut(trimSpacesAndTabs(fields[*columns.emoji]), textLimits::emojiBytes));
        }
        for (const auto& [language, column] : columns.names) {
            const auto name = trimSpacesAndTabs(fieldAt(fields, column));
            // A blank cell gets no entry, which lets `nameIn` fall back to the subject instead of
            // showing an empty name.
            if (!name.empty()) {
                definition.names.emplace(language, textLimits::cut(name, textLimits::holidaySubjectBytes));
            }
        }
        definitions.push_back(std::move(definition));
    }
    return definitions;
}

std::vector<std::string> csvFields(std::string_view line) {
    // Byte-wise: '"' and ',' are ASCII, and no byte of a multi-byte UTF-8 sequence is ASCII.
    std::vector<std::string> fields;
    std::string field;
    // Quotes may open and close anywhere in a field: a"b,c"d is the single field ab,cd. A quote
    // that is not closed takes the rest of the line, commas included.
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is cleared before the next field
            // is collected.
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it, so it is added here. That makes "a," two fields, the
    // second empty, and an empty line one empty field.
    fields.push_back(std::move(field));
    return fields;
}

std::optional<DayKey> parseUSDate(std::string_view text) {
    return readUSDate(text).day;
}

// The result is a view into `definition`, which must outlive it. Lower-casing the asked code is
// enough, because `columnsOf` already lower-cased the stored ones. An empty code matches no name
// that `parse` stored and so gives the subject.
std::string_view nameIn(const HolidayDefinition& definition, std::string_view language) {
    const auto it = definition.names.find(asciiLower(language));
    return it == definition.names.end() ? std::string_view(definition.subject) : std::string_view(it->second);
}

namespace {

// A dated holiday and the key that finds the same holiday of another country: its UTC day and
// the normalized subject of its row. The subject, not the name shown, so that a holiday two
// countries name alike in English but differently in the language shown ("Christmas Day",
// "1. Weihnachtstag" and "Christtag") still comes once.
struct Dated {
    HolidayInstance holiday;
    // For example "20241225|christmasday".
    std::string key;
};

std::vector<Dated> datedWithKeys(const std::vector<HolidayDefinition>& definitions, std::string_view country,
                                 Instant from, Instant to, std::size_t maxCount, std::string_view language) {
    std::vector<Dated> out;
    recurrenceExpander::Limits limits;
    limits.maxOccurrences = maxOccurrencesPerHoliday;
    for (const auto& definition : definitions) {
        // Tested before the expansion, so rows beyond the limit cost no work, and `room` below is
        // at least one.
        if (out.size() >= maxCount) {
            coreLog::logger()->warn(
                "Holidays of {}: more than {} in the range; \"{}\" and the rows after it are left out",
                country, maxCount, definition.subject);
            break;
        }
        // A rule that does not parse leaves a one-day holiday.
        const auto rule = definition.rrule.empty() ? std::nullopt : rrule::parse(definition.rrule);
        // Each holiday is an all-day event of zero length starting at noon UTC, without exception
        // days or extra days.
        auto expansion = recurrenceExpander::expand(rule, definition.startDay.noonUTC(), 0.0, true,
                                                    Calendar::utc(), {}, {}, from, to, limits);
        if (expansion.truncated || expansion.budgetSpent) {
            coreLog::logger()->warn(
                "Holidays of {}: \"{}\" gives too many days or too much work in the range; "
                "{} of its days are kept",
                country, definition.subject, expansion.occurrences.size());
        }
        // Leaves before any name is normalized, so a row with no day in the range costs no ICU
        // calls.
        if (expansion.occurrences.empty()) {
            continue;
        }
        // A user's event named in any of the holiday's languages hides it.
        const auto subjectKey = HolidayInstance::normalize(definition.subject);
        std::set<std::string> matchNames{subjectKey};
        for (const auto& variation : definition.variations) {
            matchNames.insert(HolidayInstance::normalize(variation));
        }
        for (const auto& [code, name] : definition.names) {
            matchNames.insert(HolidayInstance::normalize(name));
        }
        const std::string shown(nameIn(definition, language));
        const std::size_t room = maxCount - out.size();
        if (expansion.occurrences.size() > room) {
            // Keeps the leading occurrences: with `maxCount` 10 and 8 already collected, a rule
            // that gives 5 keeps its first 2.
            expansion.occurrences.resize(room);
        }
        for (const auto& occurrence : expansion.occurrences) {
            out.push_back(Dated{
                HolidayInstance{occurrence.start, shown, definition.emoji, std::string(country), matchNames},
                std::to_string(DayKey::utc(occurrence.start).value) + "|" + subjectKey});
        }
    }
    return out;
}

} // namespace

std::vector<HolidayInstance> dated(const std::vector<HolidayDefinition>& definitions,
                                   std::string_view country, Instant from, Instant to, std::size_t maxCount) {
    // The empty language makes every holiday carry its subject, and the keys are dropped because
    // duplicates are not looked for here.
    auto withKeys = datedWithKeys(definitions, country, from, to, maxCount, {});
    std::vector<HolidayInstance> out;
    out.reserve(withKeys.size());
    for (auto& entry : withKeys) {
        out.push_back(std::move(entry.holiday));
    }
    return out;
}

std::vector<HolidayInstance> instances(const std::vector<std::string>& countries,
                                       const std::filesystem::path& folder, Instant from, Instant to,
                                       std::string_view language) {
    std::vector<Dated> all;
    for (const auto& country : countries) {
        if (all.size() >= maxInstances) {
            coreLog::logger()->warn(
                "Holidays: more than {} in the range; those of {} and later countries are left out",
                maxInstances, country);
            break;
        }
        // Each country gets only the room that is left: after 9,998 holidays the next one may add
        // 2. Duplicates still count at this point, so the final list can be shorter than the limit
        // even when countries were left out.
        auto ofCountry =
            datedWithKeys(load(country, folder), country, from, to, maxInstances - all.size(), language);
        std::move(ofCountry.begin(), ofCountry.end(), std::back_inserter(all));
    }

    // The same holiday of two countries on one day is shown once: the first listed country wins.
    std::vector<HolidayInstance> kept;
    kept.reserve(all.size());
    std::unordered_set<std::string> seen;
    for (auto& entry : all) {
        // The insertion succeeds only for the first entry with a key. Christmas Day of the US and
        // of Canada share a key, so the one listed later is dropped; so is a second row of the
        // same country with the same day and subject. The key is not used again after the move.
        if (seen.insert(std::move(entry.key)).second) {
            kept.push_back(std::move(entry.holiday));
        }
    }
    // Stable, so holidays of one day stay in the order of the countries and, within a country, of
    // its rows.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const HolidayInstance& a, const HolidayInstance& b) { return a.date < b.date; });
    return kept;
}

} // namespace harbinet::holidayLibrary
