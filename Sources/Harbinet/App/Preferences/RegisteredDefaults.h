// The default value of every preference that has one, as declared in PreferenceKeys.h.
//
// These values are registered in memory at every start (and again after the user resets
// all settings); they are never written to the settings file, a value the user stored
// always wins over them, and removing a stored value makes the default visible again.
#pragma once

#include <span>
#include <string_view>
#include <variant>

namespace harbinet {

// A registered default: a Boolean, an integer, a real or a text.
using DefaultValue = std::variant<bool, int, double, std::string_view>;

struct RegisteredDefault {
    std::string_view key;
    DefaultValue value;
};

namespace registeredDefaults {

// All fifty registered defaults, keyed by their stored names, in declaration order.
std::span<const RegisteredDefault> all();

// The registered default of `key`, or null when the key has none.
const DefaultValue* find(std::string_view key);

} // namespace registeredDefaults
} // namespace harbinet
