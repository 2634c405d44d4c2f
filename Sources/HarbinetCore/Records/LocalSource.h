// The id of the source on this computer: every database holds it, no removal deletes it, and
// an event or index row whose source is not stored belongs to it.
#pragma once

#include <string_view>

namespace harbinet {

inline constexpr std::string_view localSourceId = "local";

} // namespace harbinet
