// How the store reads list columns and result rows; shared by the store's implementation files.
#include "Store/StoredText.h"

namespace harbinet::storedText {
namespace {

// Turns stored list text into pieces and back: splitCategories and splitDays give split their
// separator and trim rule, and join puts pieces together without escaping, so a piece must not
// contain the separator itself.
template <class Trim> std::vector<std::string> split(std::string_view text, char separator, Trim trim) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        // With no separator left, find gives npos and min turns it into the text's end; begin then
        // passes the size and the loop stops. For "a,,b" the ends are 1, 2 and 4, and the empty
        // middle piece is dropped.
        const auto end = std::min(text.find(separator, begin), text.size());
        const auto piece = trim(text.substr(begin, end - begin));
        if (!piece.empty()) {
            pieces.emplace_back(piece);
        }
        begin = end + 1;
    }
    return pieces;
}

} // namespace

std::vector<std::string> splitCategories(std::string_view text) {
    return split(text, '\t', [](std::string_view piece) { return piece; });
}

std::string join(std::span<const std::string> pieces, char separator) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            text += separator;
        }
        text += pieces[i];
    }
    return text;
}

std::vector<std::string> splitDays(std::string_view text) {
    return split(text, ',', [](std::string_view piece) {
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) {
            piece.remove_suffix(1);
        }
        return piece;
    });
}

} // namespace harbinet::storedText
