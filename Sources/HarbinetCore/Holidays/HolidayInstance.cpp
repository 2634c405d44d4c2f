// Name matching over ICU's character properties, so that accented, Japanese and other
// non-ASCII holiday names compare like their ASCII neighbours.
#include "Holidays/HolidayInstance.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace harbinet {

namespace {

// Runs an ICU string function that writes into a buffer, growing the buffer once when the
// first try reports it too small. Gives an empty result on any other ICU error.
template <typename Fill> std::u16string icuString(Fill fill, std::size_t firstCapacity) {
    std::u16string out(firstCapacity, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = fill(out.data(), static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = fill(out.data(), static_cast<int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status)) {
        return {};
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

} // namespace

std::string HolidayInstance::normalize(std::string_view name) {
    if (name.empty()) {
        return {};
    }
    const auto utf16 = icuString(
        [&](UChar* dest, int32_t capacity, UErrorCode* status) {
            int32_t length = 0;
            u_strFromUTF8WithSub(dest, capacity, &length, name.data(), static_cast<int32_t>(name.size()),
                                 0xFFFD, nullptr, status);
            return length;
        },
        name.size() + 1);

    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) {
        return {};
    }
    const auto composed = icuString(
        [&](UChar* dest, int32_t capacity, UErrorCode* st) {
            return unorm2_normalize(nfc, utf16.data(), static_cast<int32_t>(utf16.size()), dest, capacity,
                                    st);
        },
        utf16.size() + 1);
    const auto lower = icuString(
        [&](UChar* dest, int32_t capacity, UErrorCode* st) {
            return u_strToLower(dest, capacity, composed.data(), static_cast<int32_t>(composed.size()), "",
                                st);
        },
        composed.size() + 8);

    std::string out;
    out.reserve(name.size());
    const auto length = static_cast<int32_t>(lower.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(lower.data(), i, length, c);
        const bool keep = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                          u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        if (!keep) {
            continue;
        }
        // Encode the code point as UTF-8 (it is a valid scalar: lone surrogates are not
        // alphabetic and have no numeric type).
        const auto u = static_cast<char32_t>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

} // namespace harbinet
