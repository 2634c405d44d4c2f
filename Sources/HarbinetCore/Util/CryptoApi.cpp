// libcrypto's functions, loaded on first use; see CryptoApi.h.
#include "Util/CryptoApi.h"

#include "Util/SharedLibrary.h"

namespace harbinet {

const CryptoApi& cryptoApi() {
    // The initializer runs once, with concurrent first callers waiting for it; if it throws, the
    // static stays uninitialised and the next call runs it again.
    static const CryptoApi api = [] {
        // Static too, so the library object outlives the lambda whose function pointers are handed
        // out.
        static const SharedLibrary library("libcrypto.so.3");
        CryptoApi a{};
        a.randomBytes = library.function<decltype(a.randomBytes)>("RAND_bytes");
        a.sha256 = library.function<decltype(a.sha256)>("SHA256");
        a.digest = library.function<decltype(a.digest)>("EVP_Digest");
        a.md5 = library.function<decltype(a.md5)>("EVP_md5");
        a.encodeBase64 = library.function<decltype(a.encodeBase64)>("EVP_EncodeBlock");
        a.constantTimeCompare = library.function<decltype(a.constantTimeCompare)>("CRYPTO_memcmp");
        return a;
    }();
    return api;
}

} // namespace harbinet
