// Reading Graph's JSON answers: a list or page that is not a JSON object, or whose "value" is
// not a list, fails with Microsoft's plain error; within it, a member of another type than
// expected counts as missing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::graphAnswer {

// The body of a list, a page or the account: a JSON object, else Microsoft's plain error.
nlohmann::json page(std::string_view body);

// The body as a JSON object, or none (not JSON, empty, an array): a save's answer, which the
// push judges itself.
std::optional<nlohmann::json> object(std::string_view body);

// The text under `key` of `value` when `value` is an object and that member is text, else null.
const std::string* text(const nlohmann::json& value, const char* key);

// The page's "value" array: empty when it is missing, Microsoft's plain error when it is not
// an array.
const nlohmann::json& items(const nlohmann::json& page);

// The "value" array of a list Graph always sends with one (OData's JSON format writes every
// collection as an object with "value", an empty array when there is nothing): the calendars
// and the categories. Without it the answer is not Graph's, and Microsoft's plain error
// follows rather than a list of none that would drop every calendar of the source.
const nlohmann::json& requiredItems(const nlohmann::json& page);

} // namespace harbinet::graphAnswer
