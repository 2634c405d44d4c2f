// The shared CRM helpers. Date-times follow RFC 3339 section 5.6 (upper-case "T" and "Z",
// a numeric offset with a colon); the HTML-to-text conversion is a fixed list of replacements,
// not an HTML parser, because the CRMs' notes are simple rich text and the result only has to
// read well.
#include "Sync/Connectors/CRM/CRM.h"

#include "Sync/Contract/SyncError.h"
#include "Util/OutsideJson.h"
#include "Util/UnicodeText.h"
#include "Util/UrlEncoding.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <date/date.h>

namespace harbinet::CRM {
namespace {

// ---- Date-times ----------------------------------------------------------------------------

// Reads exactly `count` ASCII digits at `pos`, advancing it; none when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0'); // at most 4 digits: below 10,000
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// The fraction after the decimal point as milliseconds; at least one digit, digits past the
// third dropped.
std::optional<int> fractionMillis(std::string_view text, std::size_t& pos) {
    const std::size_t first = pos;
    int millis = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        if (pos - first < 3) {
            millis = millis * 10 + (text[pos] - '0');
        }
        ++pos;
    }
    const std::size_t count = pos - first;
    if (count == 0) {
        return std::nullopt;
    }
    for (std::size_t i = count; i < 3; ++i) {
        millis *= 10; // ".5" is 500 ms
    }
    return millis;
}

// The designator's offset east of UTC in minutes ("Z" is 0), which must end the text.
std::optional<int> offsetMinutes(std::string_view text, std::size_t& pos) {
    if (expect(text, pos, 'Z')) {
        return pos == text.size() ? std::optional<int>(0) : std::nullopt;
    }
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) {
        return std::nullopt;
    }
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto hours = digits(text, pos, 2);
    if (!hours || !expect(text, pos, ':')) {
        return std::nullopt;
    }
    const auto minutes = digits(text, pos, 2);
    if (!minutes || *hours > 23 || *minutes > 59 || pos != text.size()) {
        return std::nullopt;
    }
    return sign * (*hours * 60 + *minutes);
}

// ---- Numbers as text -----------------------------------------------------------------------

std::string numberText(double value) {
    std::array<char, 400> buffer{}; // the longest fixed form of a double is 309 digits and a sign
    if (value == 0) {
        return "0"; // also -0.0
    }
    const auto format = std::trunc(value) == value ? std::chars_format::fixed : std::chars_format::general;
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    if (error != std::errc()) {
        return {};
    }
    return std::string(buffer.data(), end);
}

// ---- HTML ----------------------------------------------------------------------------------

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos) {
            break;
        }
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// What replacing every match of the expression "<[^>]+>" with nothing does, in one pass and
// without a backtracking engine (whose recursion a long note could exhaust).
std::string withoutTags(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('<', pos);
        if (open == std::string::npos) {
            break;
        }
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string::npos) {
            break; // no later "<" can find a ">" either
        }
        if (close == open + 1) {
            out.append(text, pos, close - pos); // "<>" is no tag: keep the "<" and look on
            pos = close;
            continue;
        }
        out.append(text, pos, open - pos);
        pos = close + 1;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

} // namespace

std::optional<Instant> date(std::string_view text) {
    std::size_t pos = 0;
    const auto year = digits(text, pos, 4);
    if (!year || !expect(text, pos, '-')) {
        return std::nullopt;
    }
    const auto month = digits(text, pos, 2);
    if (!month || !expect(text, pos, '-')) {
        return std::nullopt;
    }
    const auto day = digits(text, pos, 2);
    if (!day || !expect(text, pos, 'T')) {
        return std::nullopt;
    }
    const auto hour = digits(text, pos, 2);
    if (!hour || !expect(text, pos, ':')) {
        return std::nullopt;
    }
    const auto minute = digits(text, pos, 2);
    if (!minute || !expect(text, pos, ':')) {
        return std::nullopt;
    }
    const auto second = digits(text, pos, 2);
    if (!second) {
        return std::nullopt;
    }
    int millis = 0;
    if (expect(text, pos, '.')) {
        const auto fraction = fractionMillis(text, pos);
        if (!fraction) {
            return std::nullopt;
        }
        millis = *fraction;
    }
    const auto offset = offsetMinutes(text, pos);
    const date::year_month_day ymd{date::year{*year}, date::month{static_cast<unsigned>(*month)},
                                   date::day{static_cast<unsigned>(*day)}};
    if (!offset || !ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const Instant local = Instant{date::sys_days{ymd}} + hours{*hour} + minutes{*minute} + seconds{*second} +
                          milliseconds{millis};
    return local - minutes{*offset};
}

std::string text(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? "1" : "0";
    case nlohmann::json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return numberText(value.get<double>());
    default:
        return {};
    }
}

std::string text(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find(key);
    return it == object.end() ? std::string() : text(*it);
}

void check(const HttpResponse& response, std::string_view service, const Redactor& redactor) {
    const std::string name(service);
    if (response.status == 401) {
        throw SyncError::unauthorized(name + " sign-in expired. Sign in again.");
    }
    if (response.status >= 200 && response.status <= 299) {
        return;
    }
    // Only the service's message, cleaned: the rest of the body, and anything in the message
    // that echoes the request, an address or a token, stays out of the text shown and logged.
    const std::string said = redactor.line(message(response.body).value_or(""));
    const std::string answered = name + " answered " + std::to_string(response.status);
    if (said.empty()) {
        throw SyncError::server(answered + ".");
    }
    const bool ended =
        said.ends_with('.') || said.ends_with('!') || said.ends_with('?') || said.ends_with("\u2026");
    throw SyncError::server(answered + ": " + said + (ended ? "" : "."));
}

std::optional<std::string> message(std::string_view body) {
    const auto answer = outsideJson::parse(body);
    if (!answer) {
        return std::nullopt;
    }
    const auto textAt = [](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        if (!object.is_object()) {
            return std::nullopt;
        }
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
            return std::nullopt;
        }
        return it->get<std::string>();
    };
    const auto firstOf = [&](const nlohmann::json& list, const char* key) -> std::optional<std::string> {
        return list.is_array() && !list.empty() ? textAt(list.front(), key) : std::nullopt;
    };
    if (answer->is_array()) {
        return firstOf(*answer, "message"); // Salesforce
    }
    for (const char* key : {"message", "Message", "error_message"}) {
        if (auto text = textAt(*answer, key)) {
            return text;
        }
    }
    for (const char* list : {"errors", "data"}) { // monday.com, Zoho
        if (const auto it = answer->find(list); it != answer->end()) {
            if (auto text = firstOf(*it, "message")) {
                return text;
            }
        }
    }
    return std::nullopt;
}

std::string plain(std::string_view html) {
    std::string note(html);
    if (note.find('<') == std::string::npos) {
        return note;
    }
    replaceAll(note, "<br>", "\n");
    replaceAll(note, "<br/>", "\n");
    replaceAll(note, "</p>", "\n");
    note = withoutTags(note);
    // Entities are decoded only after the tags are gone, so escaped markup stays text; the fixed
    // order makes "&amp;lt;" end as "<".
    replaceAll(note, "&nbsp;", " ");
    replaceAll(note, "&amp;", "&");
    replaceAll(note, "&lt;", "<");
    replaceAll(note, "&gt;", ">");
    replaceAll(note, "&quot;", "\"");
    replaceAll(note, "&#39;", "'");
    return unicodeText::trimmed(note);
}

std::string pathSegment(std::string_view id) {
    // "." and ".." are unreserved but would step through the path: such a segment is encoded whole.
    if (!id.empty() && id.find_first_not_of('.') == std::string_view::npos) {
        std::string encoded;
        for (std::size_t i = 0; i < id.size(); ++i) {
            encoded += "%2E";
        }
        return encoded;
    }
    return urlEncoding::formValue(id);
}

std::string queryValue(std::string_view text) {
    return urlEncoding::queryComponent(text);
}

} // namespace harbinet::CRM
