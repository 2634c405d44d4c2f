// Secrets kept in a map in memory, for runs and tests that must not touch the user's keyring.
#include "Secrets/MemorySecretStore.h"

#include <utility>

namespace harbinet {

MemorySecretStore::MemorySecretStore(std::map<std::string, std::string> values)
    : values_(std::move(values)) {}

std::optional<std::string> MemorySecretStore::get(const std::string& key) const {
    const std::lock_guard guard(lock_);
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool MemorySecretStore::set(const std::optional<std::string>& value, const std::string& key) {
    const std::lock_guard guard(lock_);
    if (refusing_) {
        return false;
    }
    if (value) {
        values_.insert_or_assign(key, *value);
    } else {
        values_.erase(key);
    }
    return true;
}

void MemorySecretStore::refuseWrites(bool refuse) {
    const std::lock_guard guard(lock_);
    refusing_ = refuse;
}

} // namespace harbinet
