// One SQLite value: a bind parameter or a column read back from a row.
#include "Store/SQLValue.h"

#include "Util/DecimalText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace harbinet {

std::optional<std::int64_t> SQLValue::int64() const {
    switch (kind()) {
    case Kind::integer:
        return intValue();
    case Kind::real: {
        const double d = std::trunc(doubleValue());
        // 2^63 is exactly representable; every double below it in magnitude fits.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    case Kind::text:
        return parseDecimalInt64(textValue());
    case Kind::null:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> SQLValue::string() const {
    switch (kind()) {
    case Kind::integer:
        return std::to_string(intValue());
    case Kind::real: {
        char buffer[512];
        const double value = doubleValue();
        // Plain decimal notation between 1e-4 and 2^53, where every whole number is exact, so
        // 100000 reads "100000.0" rather than the shorter "1e+05"; beyond that the shortest form.
        const double magnitude = std::fabs(value);
        const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
        const auto result =
            plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                  : std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, result.ptr);
        if (text.find_first_not_of("-0123456789") == std::string::npos) {
            text += ".0";
        }
        return text;
    }
    case Kind::text:
        return textValue();
    case Kind::null:
        break;
    }
    return std::nullopt;
}

} // namespace harbinet
