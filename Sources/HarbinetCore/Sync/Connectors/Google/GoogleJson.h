// The lenient reading of Google's answers: a body that is not a JSON object reads as an empty
// object, and a member of another type than expected counts as missing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::googleJson {

// The body as a JSON object; anything else (not JSON, empty, an array) is an empty object.
inline nlohmann::json parseObject(std::string_view body) {
    auto value = nlohmann::json::parse(body, nullptr, false);
    return value.is_object() ? value : nlohmann::json::object();
}

// The text under `key`, or null when it is missing or not text.
inline const std::string* textAt(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The text under `key` when it is text and not empty: an empty id or token names nothing.
inline std::optional<std::string> idAt(const nlohmann::json& object, const char* key) {
    const auto* text = textAt(object, key);
    return text != nullptr && !text->empty() ? std::optional<std::string>(*text) : std::nullopt;
}

inline const nlohmann::json& objectAt(const nlohmann::json& object, const char* key) {
    static const nlohmann::json empty = nlohmann::json::object();
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : empty;
}

inline const nlohmann::json& arrayAt(const nlohmann::json& object, const char* key) {
    static const nlohmann::json empty = nlohmann::json::array();
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

} // namespace harbinet::googleJson
