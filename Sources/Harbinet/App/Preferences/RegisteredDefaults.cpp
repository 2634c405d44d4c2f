// The registered defaults, gathered from the key declarations. See RegisteredDefaults.h.
#include "App/Preferences/RegisteredDefaults.h"

#include "App/Preferences/PreferenceKeys.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace harbinet::registeredDefaults {

namespace {

template <class T> constexpr RegisteredDefault entry(const PrefKey<T>& key) {
    if constexpr (std::is_same_v<T, QString>) {
        return {key.name, std::string_view(*key.registeredDefault)};
    } else {
        return {key.name, *key.registeredDefault};
    }
}

constexpr std::size_t registeredCount = std::apply(
    [](const auto*... keys) { return (std::size_t{0} + ... + (keys->registered() ? 1 : 0)); }, pref::allKeys);

// The keys that have a registered default, in declaration order.
constexpr std::array<RegisteredDefault, registeredCount> kDefaults = [] {
    std::array<RegisteredDefault, registeredCount> defaults{};
    std::size_t next = 0;
    const auto add = [&](const auto& key) {
        if constexpr (!std::is_same_v<typename std::decay_t<decltype(key)>::Default, NoRegisteredDefault>) {
            if (key.registered()) {
                defaults[next++] = entry(key);
            }
        }
    };
    std::apply([&](const auto*... keys) { (add(*keys), ...); }, pref::allKeys);
    return defaults;
}();

} // namespace

std::span<const RegisteredDefault> all() {
    return kDefaults;
}

const DefaultValue* find(std::string_view key) {
    for (const auto& d : kDefaults) {
        if (d.key == key) {
            return &d.value;
        }
    }
    return nullptr;
}

} // namespace harbinet::registeredDefaults
