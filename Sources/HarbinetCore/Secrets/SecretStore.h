// The contract every holder of credentials goes through: text values under text keys.
//
// Keys are "<source id>.<field>" (see SecretKeys.h). Callers hold a store by this interface so
// the desktop keyring and the in-memory store used by tests are interchangeable. Nothing here
// throws: a value that cannot be read is none, and callers take none as "not signed in"; a
// write that cannot be made says so by its result, and a sign-in that must keep the value fails
// (SyncError::keyringUnavailable) rather than look signed in with nothing kept.
#pragma once

#include <optional>
#include <string>

namespace harbinet {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The value stored under `key`, or none.
    virtual std::optional<std::string> get(const std::string& key) const = 0;
    // Stores `value` under `key`, replacing any earlier value; none deletes the key. False when
    // the store refused (no keyring to write to): the earlier value, if any, is left as it was.
    virtual bool set(const std::optional<std::string>& value, const std::string& key) = 0;

protected:
    SecretStore() = default;
    SecretStore(const SecretStore&) = default;
    SecretStore& operator=(const SecretStore&) = default;
};

} // namespace harbinet
