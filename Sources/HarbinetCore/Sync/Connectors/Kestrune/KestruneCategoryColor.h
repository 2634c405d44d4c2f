// The palette index and colour of one local category, as the Kestrune push names a category's
// colour to the service. The connector's lookup maps a lower-cased category name to one.
#pragma once

#include <map>
#include <string>

namespace harbinet {

struct KestruneCategoryColor {
    int index = 0;   // index into the 25-colour category palette
    std::string hex; // RRGGBB, six hex digits

    friend bool operator==(const KestruneCategoryColor&, const KestruneCategoryColor&) = default;
};

// Lower-cased category name (kestruneText::lowercased) to its colour.
using KestruneColorLookup = std::map<std::string, KestruneCategoryColor>;

} // namespace harbinet
