// How the store reads list columns and result rows; shared by the store's implementation files.
//
// Categories are stored joined by TAB, day lists by ","; reading drops empty pieces (and, for
// day lists, blanks around each piece). A missing column counts as NULL.
#pragma once

#include "Store/SQLValue.h"
#include "Util/Instant.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet::storedText {

// The pieces of a TAB-joined category list, untrimmed, empty pieces dropped.
std::vector<std::string> splitCategories(std::string_view text);
// `pieces` joined by `separator` (TAB for categories, "," for day lists).
std::string join(std::span<const std::string> pieces, char separator);
inline std::string joinCategories(std::span<const std::string> categories) {
    return join(categories, '\t');
}
// The pieces of a comma-joined day list, each trimmed of spaces and tabs, empty pieces dropped.
std::vector<std::string> splitDays(std::string_view text);

inline std::optional<std::string> textColumn(const SQLRow& row, const char* name) {
    const auto it = row.find(name);
    return it == row.end() ? std::nullopt : it->second.string();
}

inline std::optional<std::int64_t> intColumn(const SQLRow& row, const char* name) {
    const auto it = row.find(name);
    return it == row.end() ? std::nullopt : it->second.int64();
}

inline bool flagColumn(const SQLRow& row, const char* name) {
    return intColumn(row, name).value_or(0) != 0;
}

// A column of milliseconds since the epoch.
inline std::optional<Instant> instantColumn(const SQLRow& row, const char* name) {
    const auto ms = intColumn(row, name);
    return ms ? std::optional<Instant>(instantFromMillis(*ms)) : std::nullopt;
}

} // namespace harbinet::storedText
