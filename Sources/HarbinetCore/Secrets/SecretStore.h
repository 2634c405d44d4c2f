// The contract every holder of credentials goes through: text values under text keys.
//
// Keys are "<source id>.<field>" (see SecretKeys.h). Callers hold a store by this interface so
// the desktop keyring and the in-memory store used by tests are interchangeable. Nothing here
// throws: a value that cannot be read is none, and callers take none as "not signed in".
#pragma once

#include <optional>
#include <string>

namespace harbinet {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The value stored under `key`, or none.
    virtual std::optional<std::string> get(const std::string& key) const = 0;
    // Stores `value` under `key`, replacing any earlier value; none deletes the key.
    virtual void set(const std::optional<std::string>& value, const std::string& key) = 0;

protected:
    SecretStore() = default;
    SecretStore(const SecretStore&) = default;
    SecretStore& operator=(const SecretStore&) = default;
};

} // namespace harbinet
