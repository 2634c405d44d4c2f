// The fixed web addresses the settings offer as links (the general tab, the Kestrune source
// pane) and the update check-in names as the product's site.
#pragma once

#include <string_view>

namespace harbinet::HelpLinks {

// The root of the product's web site (general settings).
inline constexpr std::string_view website = "https://harbinet.quillmoor.com/";
// The product's support mail address (general settings).
inline constexpr std::string_view support = "mailto:support@quillmoor.com";
// The maker's page about the Kestrune service (the Kestrune source pane).
inline constexpr std::string_view kestruneInfo = "https://www.quillmoor.com/kestrune/";

} // namespace harbinet::HelpLinks
