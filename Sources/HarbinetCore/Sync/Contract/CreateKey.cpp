// The create key: SHA-256 over the row's identity, written in base32hex.
#include "Sync/Contract/CreateKey.h"

#include "Util/CryptoApi.h"

#include <array>
#include <cstdint>

namespace harbinet::createKey {

std::string of(const CalendarEvent& event) {
    const std::string identity = "harbinet-create\n" + event.sourceId + "\n" + std::to_string(event.id()) +
                                 "\n" + std::to_string(millisSinceEpoch(event.createDate));
    std::array<unsigned char, 32> digest{};
    cryptoApi().sha256(reinterpret_cast<const unsigned char*>(identity.data()), identity.size(),
                       digest.data());
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuv";
    constexpr std::size_t length = 26; // 26 x 5 = 130 bits
    std::string key;
    key.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Bits 5i .. 5i+4 of the digest, most significant first; they span at most two bytes.
        const std::size_t bit = i * 5;
        const unsigned pair = (static_cast<unsigned>(digest[bit / 8]) << 8) | digest[bit / 8 + 1];
        key += alphabet[(pair >> (11 - bit % 8)) & 0x1F];
    }
    return key;
}

} // namespace harbinet::createKey
