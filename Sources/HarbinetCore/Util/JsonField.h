// Typed reads of one member of a JSON object that came from outside (read through
// outsideJson::parse): the member's value when `object` is an object holding `key` with a value
// of the asked kind, else none. A value of another kind is never converted: a number is no
// text, the text "true" no Boolean, 1.0 no integer; a field of the wrong kind reads as absent
// instead of throwing, so one odd field never fails a whole answer.
//
//   jsonField<std::string>   a JSON string
//   jsonField<bool>          true or false
//   jsonField<std::int64_t>  a JSON integer; one above the range is the largest value
//   jsonField<int>           a JSON integer clamped into the range of int
//
// Readers that take a field of any kind as text (the CRMs' loosely typed records) are
// CRM::text and kestruneText::str. Pure functions, safe from any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace harbinet {

// `object[key]`, or null when `object` is no object or has no such member.
inline const nlohmann::json* jsonMember(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

template <typename T> std::optional<T> jsonField(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = jsonMember(object, key);
    if constexpr (std::is_same_v<T, std::string>) {
        return value != nullptr && value->is_string() ? std::optional<T>(value->get<std::string>())
                                                      : std::nullopt;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value != nullptr && value->is_boolean() ? std::optional<T>(value->get<bool>()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, int>) {
        if (value == nullptr || !value->is_number_integer()) {
            return std::nullopt;
        }
        constexpr std::int64_t lowest = std::numeric_limits<T>::min();
        constexpr std::int64_t highest = std::numeric_limits<T>::max();
        if (value->is_number_unsigned()) {
            return static_cast<T>(std::min<std::uint64_t>(value->get<std::uint64_t>(), highest));
        }
        return static_cast<T>(std::clamp(value->get<std::int64_t>(), lowest, highest));
    } else {
        static_assert(std::is_same_v<T, std::string>, "jsonField reads text, Booleans and integers");
    }
}

} // namespace harbinet
