// The key space of the secret store: "<source id>.<field>" for each credential of a source, plus
// the one installation-wide key of the relay service's device id.
#include "Secrets/SecretKeys.h"

#include "Secrets/SecretStore.h"

#include <optional>

namespace harbinet::secretKeys {

std::string key(std::string_view sourceId, std::string_view field) {
    std::string result;
    result.reserve(sourceId.size() + 1 + field.size());
    result.append(sourceId).append(".").append(field);
    return result;
}

void forgetSource(SecretStore& store, std::string_view sourceId) {
    for (const auto field : fields) {
        store.set(std::nullopt, key(sourceId, field));
    }
}

} // namespace harbinet::secretKeys
