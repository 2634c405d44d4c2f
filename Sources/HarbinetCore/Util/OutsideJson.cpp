// Two passes, both linear in the size of the text. The first walks the bytes once, skipping
// the insides of strings (a quote ends a string unless a backslash escapes it), and counts
// how deep the brackets outside strings nest; a text that goes deeper than the limit is
// refused before anything is built. The second is nlohmann's own parser, which keeps its
// stack on the heap. On a valid text the first pass counts exactly the nesting nlohmann sees;
// on a malformed one it may count anything, but nlohmann then refuses the text anyway, and
// both refusals read the same: not valid.
//
// nlohmann's callback parser is not used for the limit: a callback makes it check every
// finished value against its parent again, which costs time quadratic in a list's length.
#include "Util/OutsideJson.h"

namespace harbinet::outsideJson {
namespace {

// The arrays and objects of `text` nest no more than `depthLimit` levels deep, counting only
// brackets outside strings. Exact for valid JSON; says nothing about whether it is valid.
bool nestsWithin(std::string_view text, std::size_t depthLimit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > depthLimit) {
                return false;
            }
            break;
        case ']':
        case '}':
            // More closers than openers: malformed, which the parser reports.
            if (depth > 0) {
                --depth;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

std::optional<nlohmann::json> parse(std::string_view text, std::size_t depthLimit) {
    if (!nestsWithin(text, depthLimit)) {
        return std::nullopt;
    }
    nlohmann::json value =
        nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return std::optional<nlohmann::json>(std::move(value));
}

} // namespace harbinet::outsideJson
