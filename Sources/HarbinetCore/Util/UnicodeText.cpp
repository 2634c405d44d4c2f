// UTF-8 repair and trimming over ICU. White space is the Unicode White_Space property.
#include "Util/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace harbinet::unicodeText {

// Works on UTF-8 at two levels: repaired() and firstCharacters() pass the text through ICU's
// UTF-16 string, which replaces ill-formed input on the way, while trimmed() only moves two byte
// offsets inward and returns the slice between them.
std::string repaired(std::string_view bytes) {
    std::string text;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
        .toUTF8String(text);
    return text;
}

std::string trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        // U8_NEXT moves `next` past one whole code point and makes c negative when the bytes are
        // ill-formed. `begin` follows only once the character is known to be white space.
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    // Stopping at `begin` makes text of white space alone come out empty.
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            break;
        }
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    const icu::UnicodeString whole =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // ICU counts in 32 bits; a larger count would turn negative in the cast.
    const auto limit = static_cast<int32_t>(std::min<std::size_t>(count, INT32_MAX));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    int32_t cut = whole.length();
    if (U_SUCCESS(status) && clusters) {
        clusters->setText(whole);
        int32_t boundary = clusters->first();
        for (int32_t n = 0; n < limit && boundary != icu::BreakIterator::DONE; ++n) {
            boundary = clusters->next();
        }
        // DONE means the text ran out first, so `cut` keeps the full length: five characters of
        // "abc" are "abc".
        if (boundary != icu::BreakIterator::DONE) {
            cut = boundary;
        }
    } else {
        cut = std::min(cut, whole.moveIndex32(0, limit)); // code points, should ICU lack its data
    }
    std::string result;
    icu::UnicodeString(whole, 0, cut).toUTF8String(result);
    return result;
}

} // namespace harbinet::unicodeText
