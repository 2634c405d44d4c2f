// The functions of OpenSSL's libcrypto this program calls (random bytes, digests, Base64 and a
// constant-time comparison), taken from the library the first time one is needed (see
// SharedLibrary).
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace harbinet {

struct CryptoApi {
    decltype(&::RAND_bytes) randomBytes;
    decltype(&::SHA256) sha256;
    decltype(&::EVP_Digest) digest;
    decltype(&::EVP_md5) md5;
    decltype(&::EVP_EncodeBlock) encodeBase64;
    decltype(&::CRYPTO_memcmp) constantTimeCompare;
};

// Loads libcrypto on the first call (from any thread); throws SharedLibrary::Missing when it
// cannot, and again on the next call.
const CryptoApi& cryptoApi();

} // namespace harbinet
