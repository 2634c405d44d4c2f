// Version 4 UUIDs over OpenSSL's RAND_bytes.
#include "Util/RandomUuid.h"

#include "Util/CryptoApi.h"

#include <array>
#include <stdexcept>

namespace harbinet {

// Takes all 16 bytes from the secure source in one call, overwrites the version and variant bits
// in place, then spells the bytes in order as hex pairs.
std::string randomUuid() {
    std::array<unsigned char, 16> bytes{};
    if (cryptoApi().randomBytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("The system's secure random source failed.");
    }
    // Only the high half is replaced: 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 9562 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace harbinet
