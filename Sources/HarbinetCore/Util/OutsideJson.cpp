// The depth limit rides on nlohmann's callback parser: the callback sees every array and
// object as it opens, with the number of containers already around it, and its refusal makes
// the parser skip that container instead of building it. The rest of the text is still read
// (so malformed input after the deep part is reported the same way), but nothing below the
// limit is ever built, and the whole text then reads as not valid.
#include "Util/OutsideJson.h"

namespace harbinet::outsideJson {

std::optional<nlohmann::json> parse(std::string_view text, std::size_t depthLimit) {
    using Json = nlohmann::json;
    bool tooDeep = false;
    const Json::parser_callback_t limitDepth = [&tooDeep, depthLimit](int enclosing,
                                                                      Json::parse_event_t event, Json&) {
        const bool opens =
            event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && static_cast<std::size_t>(enclosing) >= depthLimit) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    Json value = Json::parse(text.begin(), text.end(), limitDepth, /*allow_exceptions=*/false);
    if (tooDeep || value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

} // namespace harbinet::outsideJson
