// Lenient reading of Graph's JSON answers: a body that is not a JSON object reads as an empty
// object, and a member of another type than expected counts as missing.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace harbinet::graphAnswer {

// The body as a JSON object; anything else (not JSON, empty, an array) gives an empty object.
nlohmann::json object(std::string_view body);

// The text under `key` of `value` when `value` is an object and that member is text, else null.
const std::string* text(const nlohmann::json& value, const char* key);

// The page's "value" array, or an empty array when it is missing or not an array.
const nlohmann::json& items(const nlohmann::json& page);

} // namespace harbinet::graphAnswer
