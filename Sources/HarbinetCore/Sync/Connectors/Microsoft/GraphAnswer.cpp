// Lenient JSON reading for the Graph connector.
#include "Sync/Connectors/Microsoft/GraphAnswer.h"

namespace harbinet::graphAnswer {

nlohmann::json object(std::string_view body) {
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

const std::string* text(const nlohmann::json& value, const char* key) {
    if (!value.is_object()) {
        return nullptr;
    }
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

const nlohmann::json& items(const nlohmann::json& page) {
    static const nlohmann::json none = nlohmann::json::array();
    if (!page.is_object()) {
        return none;
    }
    const auto it = page.find("value");
    return it != page.end() && it->is_array() ? *it : none;
}

} // namespace harbinet::graphAnswer
