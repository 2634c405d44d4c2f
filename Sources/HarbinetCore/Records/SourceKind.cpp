// The kinds of place events come from or sync with, stored by their raw value.
#include "Records/SourceKind.h"

namespace harbinet::sourceKind {
namespace {

// One row of the table below. The views point at string literals, which live as long as the
// program, so the accessors can hand them out without copying.
struct KindInfo {
    SourceKind kind;
    std::string_view raw;
    std::string_view displayName;
    std::string_view symbol;
};

// Rows must stand in the enum's declaration order, because info() uses the kind's number as the
// index: google is 2 and finds the third row. A new kind needs its row at the same position and a
// larger array size.
constexpr std::array<KindInfo, 11> kinds{{
    {SourceKind::local, "local", "On This Computer", "laptopcomputer"},
    {SourceKind::eventKit, "eventKit", "Apple Calendar", "calendar"},
    {SourceKind::google, "google", "Google Calendar", "g.circle"},
    {SourceKind::microsoft, "microsoft", "Microsoft 365 / Outlook.com", "envelope.badge"},
    {SourceKind::kestrune, "kestrune", "Kestrune", "cloud"},
    {SourceKind::outlookMac, "outlookMac", "Outlook for Mac", "tray.full"},
    {SourceKind::hubspot, "hubspot", "HubSpot", "h.circle"},
    {SourceKind::salesforce, "salesforce", "Salesforce", "cloud.circle"},
    {SourceKind::zoho, "zoho", "Zoho CRM", "z.circle"},
    {SourceKind::monday, "monday", "monday.com", "square.grid.3x3"},
    {SourceKind::actCloud, "actCloud", "Act! Premium Cloud", "a.circle"},
}};

// There is no bounds check, so `kind` must be one of the declared enumerators.
const KindInfo& info(SourceKind kind) {
    return kinds[static_cast<std::size_t>(kind)];
}

} // namespace

std::string_view rawValue(SourceKind kind) {
    return info(kind).raw;
}
std::string_view displayName(SourceKind kind) {
    return info(kind).displayName;
}
std::string_view symbol(SourceKind kind) {
    return info(kind).symbol;
}

// A text that matches no row gives none.
std::optional<SourceKind> fromRawValue(std::string_view raw) {
    for (const auto& k : kinds) {
        if (k.raw == raw) {
            return k.kind;
        }
    }
    return std::nullopt;
}

} // namespace harbinet::sourceKind
