// A named colour that events are tagged with.
#include "Records/Category.h"

#include "Util/ColorHex.h"

namespace harbinet {

Argb Category::argb() const {
    return colorHex::argb(color).value_or(0xFF4A90D9u);
}

} // namespace harbinet
