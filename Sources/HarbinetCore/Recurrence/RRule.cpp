// RRULE reading and writing (RFC 5545 section 3.3.10), lenient on input, fixed order on output.
//
// Every list is range-checked and deduplicated as it is read (the first of equal items keeps
// its place), so a rule holds at most 749 BYDAY, 62 BYMONTHDAY, 732 BYYEARDAY, 12 BYMONTH and
// 732 BYSETPOS entries however long its text: the expansion's cost per period grows with these
// lists, and a text of ten thousand "1"s must not cost ten thousand times as much.
#include "Recurrence/RRule.h"

#include "Util/Calendar.h"

#include <bitset>
#include <charconv>
#include <map>

namespace harbinet::rrule {

namespace {

// Line breaks need no place here: parse has already cut its text at the first one before items are
// trimmed.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only a...z change, whatever the locale, so the bytes of a multi-byte UTF-8 character pass
// through untouched.
char upperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = upperAscii(c);
    }
    return out;
}

// The result is a view into the caller's text, so that text must outlive it. A text made only of
// dropped characters comes back empty.
template <typename Pred> std::string_view trimIf(std::string_view s, Pred drop) {
    while (!s.empty() && drop(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && drop(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view trimBlanks(std::string_view s) {
    return trimIf(s, isBlank);
}

// A decimal integer with an optional leading sign; the whole text must read and fit 64 bits.
std::optional<std::int64_t> readInt(std::string_view s) {
    // from_chars takes a minus but not a plus, so the plus is removed by hand. "+-5" has to be
    // refused here, since the rest would otherwise read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end test refuses trailing characters, as in "5x", and the error code refuses a number
    // too large for 64 bits.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

// Splits at `sep`, skipping empty items.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> items;
    while (true) {
        const auto at = s.find(sep);
        // Without a further separator `at` is npos and substr takes all the rest, so the last item
        // is pushed before the loop returns. "MO,,TU" gives two items.
        const auto item = s.substr(0, at);
        if (!item.empty()) {
            items.push_back(item);
        }
        if (at == std::string_view::npos) {
            return items;
        }
        s.remove_prefix(at + 1);
    }
}

// The integers of a comma-separated list; items that do not read are dropped.
std::vector<std::int64_t> intList(const std::string* value) {
    std::vector<std::int64_t> out;
    // A null pointer means the rule has no such part, which reads the same as an empty list.
    if (value == nullptr) {
        return out;
    }
    for (auto item : split(*value, ',')) {
        if (auto n = readInt(trimBlanks(item))) {
            out.push_back(*n);
        }
    }
    return out;
}

// The values within low...high (and -high...-low when negatives are allowed), each once, in
// the order first written. `high` is at most 366, the widest range of any RRULE list.
template <typename Int>
std::vector<Int> keepMagnitude(const std::vector<std::int64_t>& values, std::int64_t low, std::int64_t high,
                               bool allowNegative) {
    std::bitset<2 * 366 + 1> seen; // bit v + 366 for each value v kept
    std::vector<Int> out;
    for (auto v : values) {
        const bool positive = v >= low && v <= high;
        const bool negative = allowNegative && v <= -low && v >= -high;
        // The range test must come before seen.test: it keeps v + 366 within 0...732, the bits the
        // set has. With limits 1 and 31, "1,-1,1,40" keeps 1 and -1. Zero fits neither range as
        // long as `low` is at least 1.
        if ((positive || negative) && !seen.test(static_cast<std::size_t>(v + 366))) {
            seen.set(static_cast<std::size_t>(v + 366));
            out.push_back(static_cast<Int>(v));
        }
    }
    return out;
}

// `name` carries its own "=", and the leading ";" means something must already stand in `out`. An
// empty list writes nothing, not even the name.
void appendList(std::string& out, std::string_view name, const auto& values) {
    if (values.empty()) {
        return;
    }
    out += ';';
    out += name;
    bool first = true;
    for (auto v : values) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += std::to_string(v);
    }
}

} // namespace

std::string_view rawValue(RRule::Frequency frequency) {
    switch (frequency) {
    case RRule::Frequency::daily:
        return "DAILY";
    case RRule::Frequency::weekly:
        return "WEEKLY";
    case RRule::Frequency::monthly:
        return "MONTHLY";
    case RRule::Frequency::yearly:
        return "YEARLY";
    }
    // Reached only by a value outside the enum, which is then written as daily.
    return "DAILY";
}

std::optional<RRule::Frequency> frequencyFromRawValue(std::string_view raw) {
    for (auto f : allFrequencies) {
        if (rawValue(f) == raw) {
            return f;
        }
    }
    return std::nullopt;
}

RRule make(RRule::Frequency frequency, std::int64_t interval) {
    RRule rule;
    rule.frequency = frequency;
    // Zero and negative intervals also become 1, so a rule made here always moves forward.
    rule.interval = interval < 2 ? 1 : interval;
    return rule;
}

std::optional<RRule::WeekdayNum> parseWeekdayNum(std::string_view item) {
    const std::string s = upper(trimBlanks(item));
    if (s.size() < 2) {
        return std::nullopt;
    }
    // The day code is the last two characters and whatever precedes it is the ordinal: "-1SU"
    // splits into "-1" and "SU", giving weekday 1 and ordinal -1.
    const std::string_view code = std::string_view(s).substr(s.size() - 2);
    int weekday = 0;
    for (std::size_t i = 0; i < dayCodes.size(); ++i) {
        if (dayCodes[i] == code) {
            weekday = static_cast<int>(i) + 1;
        }
    }
    if (weekday == 0) {
        return std::nullopt;
    }
    const std::string_view prefix = std::string_view(s).substr(0, s.size() - 2);
    // A lone "+" is accepted as no ordinal, so "+MO" means the same as "MO"; readInt would refuse
    // it.
    if (prefix.empty() || prefix == "+") {
        return RRule::WeekdayNum(weekday, 0);
    }
    const auto n = readInt(prefix);
    // A weekday falls at most 53 times in a year, so larger ordinals can name no day. A written 0
    // is refused, because ordinal 0 stands for an item without a number.
    if (!n || *n == 0 || *n > 53 || *n < -53) {
        return std::nullopt;
    }
    return RRule::WeekdayNum(weekday, static_cast<int>(*n));
}

std::optional<RRule> parse(std::string_view input) {
    std::string_view s =
        trimIf(input, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"'; });
    // Blanks and quotes have to be gone by now, or a quoted "RRULE:" would not be at the front.
    // The prefix matches in any letter case.
    if (s.size() >= 6 && upper(s.substr(0, 6)) == "RRULE:") {
        s.remove_prefix(6);
    }
    // Only the first line is the rule; without a line break find_first_of gives npos and the whole
    // text stays.
    s = s.substr(0, s.find_first_of("\r\n"));
    if (s.empty()) {
        return std::nullopt;
    }

    std::map<std::string, std::string, std::less<>> parts;
    for (auto part : split(s, ';')) {
        const auto eq = part.find('=');
        // Parts without "=", without a name or without a value are skipped, so "COUNT=" leaves the
        // count unset.
        if (eq == std::string_view::npos || eq == 0 || eq + 1 == part.size()) {
            continue;
        }
        // Assignment overwrites, so when a part is repeated the last one wins.
        parts[upper(trimBlanks(part.substr(0, eq)))] = std::string(trimBlanks(part.substr(eq + 1)));
    }
    // The pointer refers into `parts`, so it is good only while the map lives and the entry stays.
    const auto value = [&parts](std::string_view name) -> const std::string* {
        const auto it = parts.find(name);
        return it == parts.end() ? nullptr : &it->second;
    };

    const std::string* freq = value("FREQ");
    const auto frequency = freq ? frequencyFromRawValue(upper(*freq)) : std::nullopt;
    if (!frequency) {
        return std::nullopt;
    }
    RRule rule;
    rule.frequency = *frequency;
    if (const auto* v = value("INTERVAL")) {
        // Anything below 2 or unreadable leaves the default of 1 in place.
        if (auto n = readInt(*v); n && *n >= 2) {
            rule.interval = *n;
        }
    }
    if (const auto* v = value("COUNT")) {
        if (auto n = readInt(*v); n && *n >= 1) {
            rule.count = *n;
        }
    }
    // A value of blanks alone passes the split above but is empty after trimming, and must not
    // count as an end.
    if (const auto* v = value("UNTIL"); v && !v->empty()) {
        rule.until = upper(*v);
    }
    if (const auto* v = value("BYDAY")) {
        std::bitset<107 * 8> seen; // bit (ordinal + 53) * 8 + weekday
        for (auto item : split(*v, ',')) {
            if (auto w = parseWeekdayNum(item)) {
                // Ordinals -53...53 move to 0...106 and take eight bits each, so "MO" is bit 53 *
                // 8 + 2 = 426 and the highest, 53SA, is 855 of 856. "1MO" and "+1MO" share a bit
                // and are kept once.
                const auto bit = static_cast<std::size_t>((w->ordinal + 53) * 8 + w->weekday);
                if (!seen.test(bit)) {
                    seen.set(bit);
                    rule.byDay.push_back(*w);
                }
            }
        }
    }
    rule.byMonthDay = keepMagnitude<int>(intList(value("BYMONTHDAY")), 1, 31, true);
    rule.byYearDay = keepMagnitude<int>(intList(value("BYYEARDAY")), 1, 366, true);
    // Months have no count from the end, so negative values are dropped here.
    rule.byMonth = keepMagnitude<int>(intList(value("BYMONTH")), 1, 12, false);
    // A set position counts within a period's days, of which a year has at most 366.
    rule.bySetPos = keepMagnitude<std::int64_t>(intList(value("BYSETPOS")), 1, 366, true);
    if (const auto* v = value("WKST")) {
        const std::string code = upper(*v);
        for (std::size_t i = 0; i < dayCodes.size(); ++i) {
            // An unknown code matches nothing and leaves the default week start, Monday.
            if (dayCodes[i] == code) {
                rule.weekStart = static_cast<int>(i) + 1;
            }
        }
    }
    return rule;
}

std::string text(const RRule& rule) {
    // FREQ goes first because each later part begins with ";".
    std::string out = "FREQ=";
    out += rawValue(rule.frequency);
    if (rule.interval > 1) {
        out += ";INTERVAL=" + std::to_string(rule.interval);
    }
    if (rule.count) {
        out += ";COUNT=" + std::to_string(*rule.count);
    }
    if (rule.until) {
        out += ";UNTIL=" + *rule.until;
    }
    // The entries are gathered apart so that BYDAY is left out altogether when none of them has a
    // day code.
    std::string days;
    for (const auto& w : rule.byDay) {
        // A weekday outside 1...7 has no day code; writing it would name no day at all.
        if (w.weekday < 1 || w.weekday > 7) {
            continue;
        }
        if (!days.empty()) {
            days += ',';
        }
        if (w.ordinal != 0) {
            days += std::to_string(w.ordinal);
        }
        days += dayCodes[static_cast<std::size_t>(w.weekday - 1)];
    }
    if (!days.empty()) {
        out += ";BYDAY=" + days;
    }
    appendList(out, "BYMONTHDAY=", rule.byMonthDay);
    appendList(out, "BYYEARDAY=", rule.byYearDay);
    appendList(out, "BYMONTH=", rule.byMonth);
    appendList(out, "BYSETPOS=", rule.bySetPos);
    // Monday is the default that parse assumes, so writing it would add nothing.
    if (rule.weekStart != 2 && rule.weekStart >= 1 && rule.weekStart <= 7) {
        out += ";WKST=";
        out += dayCodes[static_cast<std::size_t>(rule.weekStart - 1)];
    }
    return out;
}

std::optional<Instant> untilInstant(std::string_view until, const Calendar& zone) {
    std::string digits;
    // Everything but digits is passed over, so "20241231T180000Z" and "2024-12-31 18:00:00Z" give
    // the same fourteen digits.
    for (char c : until) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    if (digits.size() < 8) {
        return std::nullopt;
    }
    const auto number = [&digits](std::size_t at, std::size_t length) {
        return std::stoi(digits.substr(at, length));
    };
    // A date alone means the end of that day, so an occurrence at any time on it still falls
    // within the rule. Between 9 and 13 digits the time is incomplete and this default stays.
    LocalDateTime local{number(0, 4), number(4, 2), number(6, 2), 23, 59, 59, 0};
    if (digits.size() >= 14) {
        local.hour = number(8, 2);
        local.minute = number(10, 2);
        local.second = number(12, 2);
    }
    // At least eight digits were found, so back() has a character to read. Only a capital "Z"
    // counts, which parse ensures by upper-casing the value.
    return (until.back() == 'Z' ? Calendar::utc() : zone).compose(local);
}

std::optional<DayKey> untilDayKey(const RRule& rule, const Calendar& zone) {
    if (!rule.until || rule.until->size() < 8) {
        return std::nullopt;
    }
    // The first eight characters read as one number form the key, so "20241231T180000Z" gives
    // 20241231.
    const auto key = readInt(std::string_view(*rule.until).substr(0, 8));
    if (!key) {
        return std::nullopt;
    }
    // A UTC end can fall on another day in `zone`: 20250101T040000Z is still 31 December five
    // hours behind UTC, so the written date would let the rule run one day too long.
    if (rule.until->back() == 'Z') {
        if (auto instant = untilInstant(*rule.until, zone)) {
            return DayKey::from(*instant, zone);
        }
    }
    return DayKey{static_cast<std::int32_t>(*key)};
}

} // namespace harbinet::rrule
