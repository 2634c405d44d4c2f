// Percent-encoding, query parsing and base64url (see UrlEncoding.h).
#include "Util/UrlEncoding.h"

#include "Util/CryptoApi.h"

#include <algorithm>

namespace harbinet::urlEncoding {
namespace {

// Spells text for URLs and forms and reads it back. Form values, query components and path
// segments go through percentEncoded() and differ in what else they keep, apart from a segment of
// dots alone. In the other direction parseQuery() splits at the separators before formDecode() and
// percentDecode() undo the escapes, so an encoded "&" or "=" stays part of its name or value.
// base64url() stands apart and adapts the crypto library's base64.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// What a query component may carry unencoded besides the unreserved characters.
constexpr std::string_view querySafe = ":/,?@!$'()*;";

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    // Negative for a character that is no hex digit, which percentDecode() uses as its test.
    return -1;
}

} // namespace

std::string percentEncoded(std::string_view text, std::string_view alsoKept) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // As a signed char a byte above 0x7F would be negative, and so would the index c >> 4.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) || alsoKept.find(ch) != std::string_view::npos) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::string formValue(std::string_view value) {
    return percentEncoded(value);
}

std::string formBody(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body += '&';
        }
        body += name;
        body += '=';
        body += formValue(value);
    }
    return body;
}

std::string queryComponent(std::string_view text) {
    return percentEncoded(text, querySafe);
}

std::string pathSegment(std::string_view id) {
    // The dot is unreserved, so percentEncoded() would leave ".." unchanged. Here it becomes
    // "%2E%2E", while "a.b" takes the ordinary way.
    if (!id.empty() && id.find_first_not_of('.') == std::string_view::npos) {
        std::string encoded;
        for (std::size_t i = 0; i < id.size(); ++i) {
            encoded += "%2E";
        }
        return encoded;
    }
    return percentEncoded(id);
}

std::string queryText(const std::vector<QueryItem>& items) {
    std::string query;
    for (const auto& item : items) {
        if (!query.empty()) {
            query += '&';
        }
        query += queryComponent(item.name);
        // An item without a value is its name alone, and an empty value still gets its "=", so
        // parseQuery() can tell the two apart.
        if (item.value) {
            query += '=';
            query += queryComponent(*item.value);
        }
    }
    return query;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, "A", while a final
        // "%4" is copied. Decoded output is not read again, so "%2541" becomes "%41".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string formDecode(std::string_view text) {
    std::string spaced(text);
    // This must come before the escapes are undone; afterwards a "+" that was sent as "%2B" would
    // turn into a space too.
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return percentDecode(spaced);
}

std::vector<QueryItem> parseQuery(std::string_view query) {
    std::vector<QueryItem> items;
    std::size_t start = 0;
    // The last piece ends at query.size(), which puts `start` one past it and ends the loop. An
    // empty query makes one pass with an empty piece.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            // Only the first "=" separates: "a=b=c" is the name "a" with the value "b=c".
            const auto equals = piece.find('=');
            if (equals == std::string_view::npos) {
                items.push_back({formDecode(piece), std::nullopt});
            } else {
                items.push_back({formDecode(piece.substr(0, equals)), formDecode(piece.substr(equals + 1))});
            }
        }
        start = end + 1;
    }
    return items;
}

std::optional<std::string> firstValue(const std::vector<QueryItem>& items, std::string_view name) {
    for (const auto& item : items) {
        if (item.name == name) {
            return item.value;
        }
    }
    return std::nullopt;
}

std::string base64url(const unsigned char* bytes, std::size_t count) {
    // Four characters for each started group of three bytes, and one spare byte: 16 bytes need 4 *
    // 6 + 1 = 25.
    std::string text(4 * ((count + 2) / 3) + 1, '\0');
    const int written = cryptoApi().encodeBase64(reinterpret_cast<unsigned char*>(text.data()), bytes,
                                                 static_cast<int>(count));
    // Cuts the buffer to what was written; a negative result leaves an empty string.
    text.resize(static_cast<std::size_t>(std::max(written, 0)));
    for (auto& c : text) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    text.erase(std::remove(text.begin(), text.end(), '='), text.end());
    return text;
}

} // namespace harbinet::urlEncoding
