// The create key: SHA-256 over the row's identity, written in base32hex.
#include "Sync/Contract/CreateKey.h"

#include "Util/CryptoApi.h"

#include <array>
#include <cstdint>

namespace harbinet::createKey {

namespace {

std::array<unsigned char, 32> digestOf(const CalendarEvent& event) {
    const std::string identity = "harbinet-create\n" + event.sourceId + "\n" + std::to_string(event.id()) +
                                 "\n" + std::to_string(millisSinceEpoch(event.createDate));
    std::array<unsigned char, 32> digest{};
    cryptoApi().sha256(reinterpret_cast<const unsigned char*>(identity.data()), identity.size(),
                       digest.data());
    return digest;
}

} // namespace

std::string of(const CalendarEvent& event) {
    const auto digest = digestOf(event);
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

std::string uuid(const CalendarEvent& event) {
    auto digest = digestOf(event);
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x80); // version 8
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80); // the RFC variant
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

} // namespace harbinet::createKey
