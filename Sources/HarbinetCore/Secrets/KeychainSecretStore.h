// Secrets kept in the user's desktop keyring through the freedesktop Secret Service (libsecret).
//
// One item per key in the default collection, found by the attributes
// {service: "com.quillmoor.harbinet", account: <key>}; the item's secret is the value's UTF-8
// bytes. There is deliberately no plaintext fallback: when no Secret Service answers, reads give
// none (the source reads as not signed in), writes report that they failed, and the reason is
// logged. Values are never logged.
#pragma once

#include "Secrets/SecretStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

class KeychainSecretStore final : public SecretStore {
public:
    static constexpr std::string_view service = "com.quillmoor.harbinet";

    KeychainSecretStore() = default;

    // None when the key has no item, the service refuses the read or the bytes are not UTF-8.
    std::optional<std::string> get(const std::string& key) const override;
    // A value replaces the item in one call to the service, so a refused write keeps the old
    // value; none deletes the item (nothing to delete is not an error). Failures are logged and
    // give false.
    bool set(const std::optional<std::string>& value, const std::string& key) override;
};

} // namespace harbinet
