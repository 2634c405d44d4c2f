// The credentials of one Kestrune source and where they live in the secret store.
//
// The service's protocol authenticates with the MD5 digest of the password instead of the
// password itself. That digest is as good as the password to anyone who has it, so it is kept
// only in the secret store ("<source id>.hash"), sent only over https (KestruneSession) and
// never logged or shown; the clear password is digested at once and kept nowhere. The user name
// sits beside it ("<source id>.user"), and one device id ("kestrune.deviceId"), made once,
// tells the service which rows this computer wrote; every Kestrune source shares it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

class SecretStore;

struct KestruneAuth {
    std::string username;     // the account's e-mail address, spaces and tabs trimmed at both ends
    std::string passwordHash; // MD5 of the password's UTF-8 bytes, 32 lower-case hex digits
    std::string deviceId;     // this computer's id at the service, an upper-case UUID

    // Trims spaces and tabs (not line breaks) from both ends of `username`.
    static KestruneAuth make(std::string_view username, std::string passwordHash, std::string deviceId);

    // The MD5 digest of the text's UTF-8 bytes as 32 lower-case hex digits.
    static std::string md5(std::string_view text);
    // The stored credentials of the source with the shared device id, or none when its user
    // name or digest is missing (an empty stored text counts as present).
    static std::optional<KestruneAuth> load(SecretStore& secrets, std::string_view sourceId);
    // The shared device id; made and stored on first use.
    static std::string sharedDeviceId(SecretStore& secrets);
    // Stores the trimmed user name and the digest of `password` (not trimmed) for the source;
    // throws SyncError::keyringUnavailable() when the keyring refuses either.
    static void save(std::string_view username, std::string_view password, SecretStore& secrets,
                     std::string_view sourceId);

    friend bool operator==(const KestruneAuth&, const KestruneAuth&) = default;
};

} // namespace harbinet
