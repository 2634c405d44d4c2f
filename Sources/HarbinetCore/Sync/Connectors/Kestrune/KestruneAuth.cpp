// Kestrune credentials: the password digest over OpenSSL and the secret-store keys.
#include "Sync/Connectors/Kestrune/KestruneAuth.h"

#include "Secrets/SecretKeys.h"
#include "Secrets/SecretStore.h"
#include "Sync/Contract/SyncError.h"
#include "Util/CryptoApi.h"
#include "Util/RandomUuid.h"

#include <stdexcept>

namespace harbinet {
namespace {

std::string_view trimmedOfBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text with nothing but blanks gives an empty view. Otherwise both searches must succeed: for
    // " \tann " the first hit is 2 and the last 4, so 4 - 2 + 1 keeps three characters.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

KestruneAuth KestruneAuth::make(std::string_view username, std::string passwordHash, std::string deviceId) {
    return KestruneAuth{std::string(trimmedOfBlanks(username)), std::move(passwordHash), std::move(deviceId)};
}

std::string KestruneAuth::md5(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The buffer holds the largest digest OpenSSL can produce, and `length` comes back as the
    // bytes really written, so only that many are read below.
    if (cryptoApi().digest(text.data(), text.size(), digest, &length, cryptoApi().md5(), nullptr) != 1) {
        throw std::runtime_error("The password digest could not be made.");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte goes first: 0xA7 becomes 'a' (10) and then '7'. Two digits a
        // byte turn the 16 bytes of MD5 into 32 characters.
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0x0F]);
    }
    return hex;
}

std::optional<KestruneAuth> KestruneAuth::load(SecretStore& secrets, std::string_view sourceId) {
    const auto username = secrets.get(secretKeys::key(sourceId, "user"));
    if (!username) {
        return std::nullopt;
    }
    auto hash = secrets.get(secretKeys::key(sourceId, "hash"));
    if (!hash) {
        return std::nullopt;
    }
    // The device id is asked for last because asking may create and store one; a source without
    // credentials returns earlier and leaves the store untouched.
    return make(*username, std::move(*hash), sharedDeviceId(secrets));
}

std::string KestruneAuth::sharedDeviceId(SecretStore& secrets) {
    const std::string key(secretKeys::kestruneDeviceId);
    if (auto stored = secrets.get(key)) {
        return std::move(*stored);
    }
    std::string made = randomUuid();
    secrets.set(made, key);
    return made;
}

void KestruneAuth::save(std::string_view username, std::string_view password, SecretStore& secrets,
                        std::string_view sourceId) {
    // The user name is written first, and a refusal there skips the digest. Trimming here matches
    // `make`, so the stored name equals the one used later.
    if (!secrets.set(std::string(trimmedOfBlanks(username)), secretKeys::key(sourceId, "user")) ||
        !secrets.set(md5(password), secretKeys::key(sourceId, "hash"))) {
        throw SyncError::keyringUnavailable();
    }
}

} // namespace harbinet
