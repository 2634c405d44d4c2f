#include "Util/DayKey.h"

#include <cstdio>

namespace harbinet {

std::string DayKey::text() const {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08d", static_cast<int>(value));
    return buffer;
}

} // namespace harbinet
