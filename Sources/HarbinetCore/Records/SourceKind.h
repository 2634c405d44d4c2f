// The kinds of place events come from or sync with, stored by their raw value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

enum class SourceKind {
    local,
    eventKit,
    google,
    microsoft,
    kestrune,
    outlookMac,
    hubspot,
    salesforce,
    zoho,
    monday,
    actCloud,
};

namespace sourceKind {

// Every kind in declaration order.
inline constexpr std::array<SourceKind, 11> allCases{
    SourceKind::local,    SourceKind::eventKit,   SourceKind::google,   SourceKind::microsoft,
    SourceKind::kestrune, SourceKind::outlookMac, SourceKind::hubspot,  SourceKind::salesforce,
    SourceKind::zoho,     SourceKind::monday,     SourceKind::actCloud,
};

std::string_view rawValue(SourceKind kind);
// The kind whose raw value is exactly `raw` (letter case counts), or none.
std::optional<SourceKind> fromRawValue(std::string_view raw);
std::string_view displayName(SourceKind kind);
// The name of the symbol image that stands for the kind.
std::string_view symbol(SourceKind kind);

} // namespace sourceKind
} // namespace harbinet
