// The reading of Google's answers: a list or page that is not a JSON object (or whose "items"
// is not a list) fails with Google's plain error; within it, a member of another type than
// expected counts as missing.
#pragma once

#include "Sync/Contract/ServiceAnswer.h"
#include "Util/OutsideJson.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::googleJson {

inline constexpr const char* service = "Google";

// The body of a list or a page: a JSON object, else Google's plain error.
inline nlohmann::json page(std::string_view body) {
    return serviceAnswer::read(body, service);
}

// The body as a JSON object, or none (not JSON, empty, an array): a save's answer, which the
// push judges itself.
inline std::optional<nlohmann::json> parseObject(std::string_view body) {
    auto value = outsideJson::parse(body);
    return value && value->is_object() ? std::move(value) : std::nullopt;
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

// The page's "items": a missing list reads as empty, anything else than a list fails.
inline const nlohmann::json& itemsOf(const nlohmann::json& page) {
    static const nlohmann::json empty = nlohmann::json::array();
    const auto it = page.find("items");
    if (it == page.end()) {
        return empty;
    }
    if (!it->is_array()) {
        throw serviceAnswer::unreadable(service);
    }
    return *it;
}

// The "items" of a list that always has some (the calendar list holds the primary calendar
// at least): an answer without them is not Google's and fails, rather than reading as a list
// of none that would drop every calendar of the source.
inline const nlohmann::json& requiredItemsOf(const nlohmann::json& page) {
    if (!page.contains("items")) {
        throw serviceAnswer::unreadable(service);
    }
    return itemsOf(page);
}

} // namespace harbinet::googleJson
