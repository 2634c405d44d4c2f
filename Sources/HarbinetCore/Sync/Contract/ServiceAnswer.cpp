// One reading of answer bodies for every connector.
#include "Sync/Contract/ServiceAnswer.h"

#include "Util/OutsideJson.h"

#include <string>

namespace harbinet::serviceAnswer {

SyncError unreadable(std::string_view service) {
    return SyncError::server(std::string(service) + " sent an answer Harbinet couldn't read.");
}

nlohmann::json read(std::string_view body, std::string_view service, nlohmann::json::value_t kind) {
    std::optional<nlohmann::json> value = outsideJson::parse(body);
    if (!value || value->type() != kind) {
        throw unreadable(service);
    }
    return std::move(*value);
}

} // namespace harbinet::serviceAnswer
