// libsecret's functions, loaded on first use; see SecretApi.h.
#include "Secrets/SecretApi.h"

#include "Util/SharedLibrary.h"

namespace harbinet {

const SecretApi& secretApi() {
    static const SecretApi api = [] {
        static const SharedLibrary library("libsecret-1.so.0");
        SecretApi a{};
        a.lookup = library.function<decltype(a.lookup)>("secret_password_lookup_binary_sync");
        a.store = library.function<decltype(a.store)>("secret_password_store_binary_sync");
        a.clear = library.function<decltype(a.clear)>("secret_password_clear_sync");
        a.value_new = library.function<decltype(a.value_new)>("secret_value_new");
        a.value_get = library.function<decltype(a.value_get)>("secret_value_get");
        a.value_unref = library.function<decltype(a.value_unref)>("secret_value_unref");
        return a;
    }();
    return api;
}

} // namespace harbinet
