// JSON reading for the Graph connector.
#include "Sync/Connectors/Microsoft/GraphAnswer.h"

#include "Sync/Contract/ServiceAnswer.h"
#include "Util/OutsideJson.h"

namespace harbinet::graphAnswer {

namespace {
constexpr const char* service = "Microsoft";
}

nlohmann::json page(std::string_view body) {
    return serviceAnswer::read(body, service);
}

std::optional<nlohmann::json> object(std::string_view body) {
    auto parsed = outsideJson::parse(body);
    return parsed && parsed->is_object() ? std::move(parsed) : std::nullopt;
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
    const auto it = page.find("value");
    if (it == page.end()) {
        return none;
    }
    if (!it->is_array()) {
        throw serviceAnswer::unreadable(service);
    }
    return *it;
}

const nlohmann::json& requiredItems(const nlohmann::json& page) {
    if (!page.contains("value")) {
        throw serviceAnswer::unreadable(service);
    }
    return items(page);
}

} // namespace harbinet::graphAnswer
