// Outside text made safe to show (see Redactor.h).
#include "Sync/Transport/Redactor.h"

#include "Util/OutsideJson.h"
#include "Util/UnicodeText.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace harbinet {
namespace {

// Stands for a hidden piece while the text is worked on: a private-use character (U+E000)
// that no rule takes for a letter, a digit or white space. Any that the text itself brought
// are taken out first.
constexpr std::string_view mark = "\xEE\x80\x80";
// The part of an answer that is looked at: far more than is ever shown, little enough that
// the rules stay cheap on a body of megabytes. Known secrets are replaced in the whole text
// first, so no cut can leave half of one behind.
constexpr std::size_t window = 4096;
// A secret shorter than this is hidden only as a word of its own.
constexpr std::size_t shortSecret = 4;
// Runs of token characters at least this long that mix letters and digits read as credentials.
constexpr std::size_t tokenRun = 24;

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isWordByte(unsigned char c) {
    return isAsciiAlnum(c) || c == '_';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) {
        return;
    }
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

// ---- Spellings of a secret -----------------------------------------------------------------

// The secret as the program's own encoder writes it into a form body, a path or a query
// (urlEncoding), and as a form encoder that writes a space as "+" (the HTML form rules) would
// echo it back.
std::vector<std::string> percentSpellings(std::string_view value) {
    std::string form = urlEncoding::formValue(value);
    std::string plus = form;
    replaceAll(plus, "%20", "+"); // "%20" can only stand for a space: "%" itself is "%25"
    return {std::move(form), std::move(plus), urlEncoding::queryComponent(value)};
}

// The text between the quotes of the value as a JSON string.
std::string jsonEscaped(std::string_view value) {
    const std::string quoted =
        nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
}

// RFC 4648 §4 base64, padding optional; none when the text is not base64.
std::optional<std::string> base64Decoded(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+') {
            value = 62;
        } else if (c == '/') {
            value = 63;
        } else if (c == '=') {
            break;
        } else {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// ---- Names that carry credentials ----------------------------------------------------------

// A field, parameter or header whose value is a credential: the OAuth fields (RFC 6749,
// RFC 7636, and "refresh" as helpers and stores shorten the refresh token), passwords and
// their digests, API keys, sessions and cookies.
bool namesSecret(std::string_view name) {
    const std::string n = lowered(name);
    static constexpr std::array<std::string_view, 12> parts{
        "token",  "secret",  "password", "passwd",    "verifier", "session",
        "apikey", "api_key", "api-key",  "assertion", "cookie",   "refresh",
    };
    static constexpr std::array<std::string_view, 7> whole{"code", "pwd",       "hash",         "key",
                                                           "sig",  "signature", "authorization"};
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return n.find(p) != n.npos; }) ||
           std::find(whole.begin(), whole.end(), n) != whole.end();
}

void addJsonSecrets(Redactor& redactor, const nlohmann::json& value, int depth) {
    if (depth > 8) {
        return;
    }
    if (value.is_array()) {
        for (const auto& item : value) {
            addJsonSecrets(redactor, item, depth + 1);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    for (const auto& [name, member] : value.items()) {
        if (member.is_string() && namesSecret(name)) {
            redactor.secret(member.get_ref<const std::string&>());
        } else {
            addJsonSecrets(redactor, member, depth + 1);
        }
    }
}

void addFormSecrets(Redactor& redactor, std::string_view form) {
    while (!form.empty()) {
        const std::size_t end = std::min(form.find('&'), form.size());
        const std::string_view pair = form.substr(0, end);
        if (const std::size_t equals = pair.find('='); equals != std::string_view::npos) {
            if (namesSecret(urlEncoding::formDecode(pair.substr(0, equals)))) {
                const std::string_view value = pair.substr(equals + 1);
                redactor.secret(value);
                redactor.secret(urlEncoding::formDecode(value));
            }
        }
        form.remove_prefix(std::min(end + 1, form.size()));
    }
}

// ---- The rules of `line` -------------------------------------------------------------------

// The index of the code point that starts at or before `at`.
std::size_t codePointStart(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

// Known secrets, longest spelling first so a longer one is never half hidden by a shorter.
void hideKnown(std::string& text, const std::vector<std::string>& spellings) {
    std::vector<const std::string*> order;
    order.reserve(spellings.size());
    for (const auto& spelling : spellings) {
        order.push_back(&spelling);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
    for (const std::string* spelling : order) {
        if (spelling->size() >= shortSecret) {
            replaceAll(text, *spelling, mark);
            continue;
        }
        for (std::size_t at = text.find(*spelling); at != std::string::npos;) {
            const std::size_t end = at + spelling->size();
            const bool wordBefore = at > 0 && isWordByte(static_cast<unsigned char>(text[at - 1]));
            const bool wordAfter = end < text.size() && isWordByte(static_cast<unsigned char>(text[end]));
            if (!wordBefore && !wordAfter) {
                text.replace(at, spelling->size(), mark);
                at = text.find(*spelling, at + mark.size());
            } else {
                at = text.find(*spelling, at + 1);
            }
        }
    }
}

// Control characters (C0, DEL, C1), line and paragraph separators, invisible formatting
// characters (bidirectional overrides and isolates, zero-width characters, the byte-order
// mark) and every other kind of space become a plain space; runs of spaces become one.
std::string oneLine(std::string_view text) {
    std::string out;
    bool space = true; // drops leading spaces
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        length = std::min(length, text.size() - i);
        char32_t c = lead;
        if (length > 1) {
            c = lead & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length; ++k) {
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        const bool blank = c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0x061C || c == 0x1680 ||
                           c == 0x180E || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
                           (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF;
        if (blank) {
            if (!space) {
                out.push_back(' ');
            }
            space = true;
        } else {
            out.append(text.substr(i, length));
            space = false;
        }
        i += length;
    }
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

bool endsValue(char c) {
    static constexpr std::string_view stops = " &\"',;)}]<>";
    return stops.find(c) != std::string_view::npos;
}

// Names whose value may follow a bare colon, as in an echoed header ("Authorization: …") or a
// YAML-like dump ("access_token: …"). Others ("code: 400") are prose unless written "code=…"
// or as a quoted JSON member.
bool takesColon(std::string_view name) {
    const std::string n = lowered(name);
    static constexpr std::array<std::string_view, 8> parts{
        "token", "secret", "password", "passwd", "authorization", "cookie", "apikey", "api_key",
    };
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return n.find(p) != n.npos; }) ||
           n == "x-api-key";
}

bool isScheme(std::string_view word) {
    const std::string w = lowered(word);
    return w == "bearer" || w == "basic" || w == "token";
}

// Where the value that starts at `at` ends; an authorization scheme ("Bearer", "Basic")
// takes the credential after it along.
std::size_t valueEnd(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && !endsValue(text[end])) {
        ++end;
    }
    if (isScheme(text.substr(at, end - at)) && end < text.size() && text[end] == ' ') {
        return valueEnd(text, end + 1);
    }
    return end;
}

bool isNameByte(char c) {
    return isWordByte(static_cast<unsigned char>(c)) || c == '-';
}

// The value after a field named like a credential ("name=value", "\"name\": \"value\"", and
// for some names "name: value"), and the credential after "Bearer".
std::string hideFields(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isNameByte(text[i]) || (i > 0 && isNameByte(text[i - 1]))) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isNameByte(text[end])) {
            ++end;
        }
        const std::string_view name = text.substr(i, end - i);
        out.append(name);
        std::size_t at = end;
        if (lowered(name) == "bearer") {
            if (at >= text.size() || text[at] != ' ') {
                i = end;
                continue;
            }
            ++at;
        } else {
            const char quote = i > 0 && (text[i - 1] == '"' || text[i - 1] == '\'') ? text[i - 1] : '\0';
            if (quote != '\0' && at < text.size() && text[at] == quote) {
                ++at;
            }
            while (at < text.size() && text[at] == ' ') {
                ++at;
            }
            const bool equals = at < text.size() && text[at] == '=';
            const bool colon = at < text.size() && text[at] == ':' && (quote != '\0' || takesColon(name));
            if (!namesSecret(name) || (!equals && !colon)) {
                i = end;
                continue;
            }
            ++at;
            while (at < text.size() && text[at] == ' ') {
                ++at;
            }
            if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                ++at;
            }
        }
        const std::size_t stop = valueEnd(text, at);
        if (stop == at || text.substr(at, stop - at) == mark) {
            i = end;
            continue;
        }
        out.append(text.substr(end, at - end));
        out.append(mark);
        i = stop;
    }
    return out;
}

// "=" is left out: it ends a field's name ("redirect_uri=…"), and a base64 padding left behind
// gives nothing away.
bool isTokenByte(unsigned char c) {
    static constexpr std::string_view punctuation = "-._~+/%";
    return isAsciiAlnum(c) || punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isIPv4(std::string_view word) {
    int groups = 0;
    std::size_t i = 0;
    while (i < word.size() && groups < 4) {
        std::size_t digits = 0;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3) {
            return false;
        }
        ++groups;
        if (groups < 4) {
            if (i >= word.size() || word[i] != '.') {
                return false;
            }
            ++i;
        }
    }
    return groups == 4 && (i == word.size() || word[i] == ':' || word[i] == '/');
}

// Punctuation that closes a sentence or a quotation rather than belonging to an address.
bool isTrailing(char c) {
    static constexpr std::string_view trailing = ".,;:!?)]}'\"";
    return trailing.find(c) != std::string_view::npos;
}

// `text` with every credential-like run hidden.
std::string hideRuns(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (!isTokenByte(static_cast<unsigned char>(text[i]))) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t runEnd = i;
        bool letter = false;
        bool digit = false;
        while (runEnd < text.size() && isTokenByte(static_cast<unsigned char>(text[runEnd]))) {
            const char c = text[runEnd];
            letter |= (lower(c) >= 'a' && lower(c) <= 'z');
            digit |= (c >= '0' && c <= '9');
            ++runEnd;
        }
        // Closing punctuation after a credential stays with the sentence.
        std::size_t keep = runEnd;
        while (keep > i && text[keep - 1] == '.') {
            --keep;
        }
        if (keep - i >= tokenRun && letter && digit) {
            out.append(mark);
            out.append(text.substr(keep, runEnd - keep));
        } else {
            out.append(text.substr(i, runEnd - i));
        }
        i = runEnd;
    }
    return out;
}

// One word (no spaces) with its addresses and credential-like runs hidden.
std::string hideInWord(std::string_view word) {
    // An address: from its scheme, "www." or the start of an e-mail's local part to the end
    // of the word, closing punctuation kept.
    std::size_t end = word.size();
    while (end > 0 && isTrailing(word[end - 1])) {
        --end;
    }
    const std::string_view core = word.substr(0, end);
    std::optional<std::size_t> addressAt;
    if (const std::size_t scheme = core.find("://"); scheme != std::string_view::npos) {
        std::size_t start = scheme;
        while (start > 0 && (isAsciiAlnum(static_cast<unsigned char>(core[start - 1])) ||
                             core[start - 1] == '+' || core[start - 1] == '-' || core[start - 1] == '.')) {
            --start;
        }
        addressAt = start;
    } else if (const std::size_t www = lowered(core).find("www.");
               www != std::string_view::npos &&
               (www == 0 || !isWordByte(static_cast<unsigned char>(core[www - 1])))) {
        addressAt = www;
    } else if (const std::size_t at = core.find('@'); at != std::string_view::npos && at > 0 &&
                                                      core.find('.', at) != std::string_view::npos &&
                                                      core.find('.', at) + 1 < core.size()) {
        static constexpr std::string_view local = "._%+-";
        std::size_t start = at;
        while (start > 0 && (isAsciiAlnum(static_cast<unsigned char>(core[start - 1])) ||
                             local.find(core[start - 1]) != std::string_view::npos)) {
            --start;
        }
        addressAt = start;
    } else {
        for (std::size_t start = 0; start < core.size(); ++start) {
            if ((start == 0 || !isAsciiAlnum(static_cast<unsigned char>(core[start - 1]))) &&
                isIPv4(core.substr(start))) {
                addressAt = start;
                break;
            }
        }
    }
    if (addressAt) {
        // What stands before the address in the same word (an id glued to it) is still looked at.
        return hideRuns(word.substr(0, *addressAt)) + std::string(mark) + std::string(word.substr(end));
    }
    return hideRuns(word);
}

std::string hideLookAlikes(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i <= text.size()) {
        const std::size_t space = std::min(text.find(' ', i), text.size());
        out.append(hideInWord(text.substr(i, space - i)));
        if (space < text.size()) {
            out.push_back(' ');
        }
        i = space + 1;
    }
    return out;
}

} // namespace

Redactor& Redactor::secret(std::string_view value) {
    if (value.empty()) {
        return *this;
    }
    std::vector<std::string> spellings = percentSpellings(value);
    spellings.push_back(std::string(value));
    spellings.push_back(jsonEscaped(value));
    for (std::string& spelling : spellings) {
        if (std::find(spellings_.begin(), spellings_.end(), spelling) == spellings_.end()) {
            spellings_.push_back(std::move(spelling));
        }
    }
    return *this;
}

Redactor& Redactor::secretsOf(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        const std::string field = lowered(name);
        if (field == "authorization" || field == "proxy-authorization") {
            secret(value);
            const std::size_t space = value.find(' ');
            if (space == std::string::npos) {
                continue;
            }
            const std::string credentials = value.substr(space + 1);
            secret(credentials);
            if (lowered(value.substr(0, space)) == "basic") {
                if (const auto decoded = base64Decoded(credentials)) {
                    secret(*decoded);
                    if (const std::size_t colon = decoded->find(':'); colon != std::string::npos) {
                        secret(decoded->substr(colon + 1));
                    }
                }
            }
        } else if (namesSecret(field)) {
            secret(value);
        }
    }
    if (const std::size_t query = request.url.find('?'); query != std::string::npos) {
        const std::size_t fragment = request.url.find('#', query);
        addFormSecrets(*this, std::string_view(request.url).substr(query + 1, fragment - query - 1));
    }
    const auto type = request.header("Content-Type");
    const std::string contentType = lowered(type.value_or(""));
    if (contentType.starts_with("application/x-www-form-urlencoded")) {
        addFormSecrets(*this, request.body);
    } else if (const auto body = outsideJson::parse(request.body)) {
        addJsonSecrets(*this, *body, 0);
    }
    return *this;
}

std::string Redactor::line(std::string_view outside) const {
    std::string text = unicodeText::repaired(outside);
    replaceAll(text, mark, "\xEF\xBF\xBD"); // U+FFFD: the text's own copies of the mark
    hideKnown(text, spellings_);
    if (text.size() > window) {
        text.resize(codePointStart(text, window));
    }
    text = hideLookAlikes(hideFields(oneLine(text)));
    // Neighbouring hidden pieces read as one.
    for (const std::string twice = std::string(mark) + std::string(mark);
         text.find(twice) != std::string::npos;) {
        replaceAll(text, twice, mark);
    }
    replaceAll(text, mark, hidden);
    const std::string cut = unicodeText::firstCharacters(text, longest);
    return cut.size() < text.size() ? cut + "\u2026" : cut;
}

} // namespace harbinet
