// The key space of the secret store: "<source id>.<field>" for each credential of a source,
// plus the one installation-wide key of the relay service's device id.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace harbinet {

class SecretStore;

namespace secretKeys {

// Every field a source may keep a credential under, in the order sources are cleared.
inline constexpr std::array<std::string_view, 11> fields{"user",      "hash",       "refresh",     "account",
                                                         "token",     "actUrl",     "actDb",       "password",
                                                         "tokenHost", "api_domain", "instance_url"};

// The device id the relay service knows this installation by; shared by all its sources and
// never deleted with one of them.
inline constexpr std::string_view kestruneDeviceId = "kestrune.deviceId";

// "<source id>.<field>", e.g. key("s", "token") is "s.token".
std::string key(std::string_view sourceId, std::string_view field);

// Deletes all eleven keys of the source, whether they were set or not.
void forgetSource(SecretStore& store, std::string_view sourceId);

} // namespace secretKeys
} // namespace harbinet
