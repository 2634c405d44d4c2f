// Secrets kept in a map in memory, for runs and tests that must not touch the user's keyring.
// It can also stand for a desktop without a Secret Service, whose every write fails.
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
    bool set(const std::optional<std::string>& value, const std::string& key) override;

    // From now on every write (and deletion) fails and changes nothing, as without a keyring.
    void refuseWrites(bool refuse);

private:
    std::map<std::string, std::string> values_;
    bool refusing_ = false;
    mutable std::mutex lock_; // held only for the map access and the flag
};

} // namespace harbinet
