// A CRM record's yes-or-no field, read only when the service sent a JSON Boolean.
//
// A text such as "true" or a number is not taken for a flag: the services send Booleans for
// these fields, and anything else is an answer the connector does not understand, which reads
// as absent (each caller says what absent means for its field).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace harbinet::CRM {

// `object[key]` when `object` is an object and that member is a JSON Boolean; none otherwise.
inline std::optional<bool> flag(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) {
        return std::nullopt;
    }
    return it->get<bool>();
}

} // namespace harbinet::CRM
