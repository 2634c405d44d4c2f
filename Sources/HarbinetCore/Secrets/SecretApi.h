// The functions of libsecret the keyring store calls, taken from the library the first time a
// secret is read or written (see SharedLibrary).
#pragma once

#include <libsecret/secret.h>

namespace harbinet {

struct SecretApi {
    decltype(&::secret_password_lookup_binary_sync) lookup;
    decltype(&::secret_password_store_binary_sync) store;
    decltype(&::secret_password_clear_sync) clear;
    decltype(&::secret_value_new) value_new;
    decltype(&::secret_value_get) value_get;
    decltype(&::secret_value_unref) value_unref;
};

// Loads libsecret on the first call (from any thread); throws SharedLibrary::Missing when it
// cannot, and again on the next call.
const SecretApi& secretApi();

} // namespace harbinet
