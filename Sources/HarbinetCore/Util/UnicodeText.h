// UTF-8 text from outside (answer bodies, script output, notes), repaired and trimmed the same
// way everywhere.
#pragma once

#include <string>
#include <string_view>

namespace harbinet::unicodeText {

// `bytes` read as UTF-8, every ill-formed or cut-off sequence replaced by U+FFFD.
std::string repaired(std::string_view bytes);

// `text` without Unicode white space (line breaks, tabs and no-break spaces included) at either
// end; the bytes in between are kept as they are. Trimming stops at an ill-formed sequence.
std::string trimmed(std::string_view text);

} // namespace harbinet::unicodeText
