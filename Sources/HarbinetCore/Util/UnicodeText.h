// UTF-8 text from outside (answer bodies, script output, notes), repaired and trimmed the same
// way everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harbinet::unicodeText {

// `bytes` read as UTF-8, every ill-formed or cut-off sequence replaced by U+FFFD.
std::string repaired(std::string_view bytes);

// `text` without Unicode white space (line breaks, tabs and no-break spaces included) at either
// end; the bytes in between are kept as they are. Trimming stops at an ill-formed sequence.
std::string trimmed(std::string_view text);

// The first `count` characters of `text` as a reader counts them (grapheme clusters: "e" with
// a combining accent, or a flag, is one); all of it when it is no longer. `text` is UTF-8.
std::string firstCharacters(std::string_view text, std::size_t count);

} // namespace harbinet::unicodeText
