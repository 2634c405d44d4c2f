// The shared CRM helpers. The HTML-to-text conversion is a fixed list of replacements, not an
// HTML parser, because the CRMs' notes are simple rich text and the result only has to read
// well.
#include "Sync/Connectors/CRM/CRM.h"

#include "Sync/Contract/SyncError.h"
#include "Util/OutsideJson.h"
#include "Util/UnicodeText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace harbinet::CRM {
namespace {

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

} // namespace harbinet::CRM
