// Strict decimal integers, as stored numbers, build numbers and drag payloads spell them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace harbinet {

// An optional '+' or '-' followed by at least one ASCII digit and nothing else (no blanks, no
// fraction); none for anything else or a value outside the signed 64-bit range.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

} // namespace harbinet
