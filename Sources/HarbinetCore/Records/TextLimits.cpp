// The whole-character cut of UTF-8 text. A UTF-8 sequence is one lead byte followed by at
// most three continuation bytes (10xxxxxx), so backing off past continuation bytes, at most
// three of them, finds the start of the character that would have been split.
#include "Records/TextLimits.h"

namespace harbinet::textLimits {

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string_view cut(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    // text[end] is the first byte left out: while it continues a sequence, that sequence began
    // inside the kept part and must go too.
    for (int backed = 0; backed < 3 && end > 0 && isContinuationByte(text[end]); ++backed) {
        --end;
    }
    return text.substr(0, end);
}

void cutInPlace(std::string& text, std::size_t maxBytes) {
    text.resize(cut(text, maxBytes).size());
}

} // namespace harbinet::textLimits
