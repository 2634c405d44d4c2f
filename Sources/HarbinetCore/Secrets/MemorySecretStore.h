// Secrets kept in a map in memory, for runs and tests that must not touch the user's keyring.
#pragma once

#include "Secrets/SecretStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace harbinet {

class MemorySecretStore final : public SecretStore {
public:
    explicit MemorySecretStore(std::map<std::string, std::string> values = {});
    MemorySecretStore(const MemorySecretStore&) = delete;
    MemorySecretStore& operator=(const MemorySecretStore&) = delete;

    std::optional<std::string> get(const std::string& key) const override;
    void set(const std::optional<std::string>& value, const std::string& key) override;

private:
    std::map<std::string, std::string> values_;
    mutable std::mutex lock_; // held only for the map access
};

} // namespace harbinet
