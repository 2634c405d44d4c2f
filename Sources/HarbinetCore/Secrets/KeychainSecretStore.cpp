// Secrets kept in the user's desktop keyring through the freedesktop Secret Service (libsecret).
#include "Secrets/KeychainSecretStore.h"

#include "Secrets/SecretApi.h"
#include "Util/SharedLibrary.h"

#include <memory>
#include <spdlog/spdlog.h>

namespace harbinet {
namespace {

// The generic schema of the Secret Service specification with our two attributes, so other
// keyring tools find the items by service and account.
const SecretSchema& itemSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.freedesktop.Secret.Generic";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "service";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = "account";
        s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[2].name = nullptr;
        return s;
    }();
    return schema;
}

std::shared_ptr<spdlog::logger> log() {
    if (auto logger = spdlog::get("app")) {
        return logger;
    }
    return spdlog::default_logger();
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secretApi().value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

const std::string& serviceName() {
    static const std::string name(KeychainSecretStore::service);
    return name;
}

// Whether libsecret could be loaded; when it cannot, every read finds nothing and every write
// is dropped, as with a keyring that refuses them, and the log says why.
bool keyringLibrary() {
    try {
        secretApi();
        return true;
    } catch (const SharedLibrary::Missing& missing) {
        log()->warn("The keyring can't be used: {}", missing.what());
        return false;
    }
}

} // namespace

std::optional<std::string> KeychainSecretStore::get(const std::string& key) const {
    if (!keyringLibrary()) {
        return std::nullopt;
    }
    GError* rawError = nullptr;
    ValuePtr value(secretApi().lookup(&itemSchema(), nullptr, &rawError, "service", serviceName().c_str(),
                                      "account", key.c_str(), nullptr));
    const ErrorPtr error(rawError);
    if (error) {
        log()->warn("Can't read the keyring item {}: {}", key, error->message);
        return std::nullopt;
    }
    if (!value) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secretApi().value_get(value.get(), &length);
    if (bytes == nullptr || !g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
        return std::nullopt;
    }
    return std::string(bytes, length);
}

bool KeychainSecretStore::set(const std::optional<std::string>& value, const std::string& key) {
    if (!keyringLibrary()) {
        return false;
    }
    GError* rawError = nullptr;
    if (!value) {
        secretApi().clear(&itemSchema(), nullptr, &rawError, "service", serviceName().c_str(), "account",
                          key.c_str(), nullptr);
        const ErrorPtr error(rawError);
        if (error) {
            log()->warn("Can't delete the keyring item {}: {}", key, error->message);
            return false;
        }
        return true;
    }
    // Storing with the same attributes replaces the existing item's secret in one request, so
    // there is no delete first: a refused write leaves the previous value in place.
    const ValuePtr secret(
        secretApi().value_new(value->data(), static_cast<gssize>(value->size()), "text/plain"));
    const std::string label = "Harbinet " + key;
    const gboolean stored =
        secretApi().store(&itemSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), nullptr,
                          &rawError, "service", serviceName().c_str(), "account", key.c_str(), nullptr);
    const ErrorPtr error(rawError);
    if (error) {
        log()->warn("Can't write the keyring item {}: {}", key, error->message);
        return false;
    }
    return stored != FALSE;
}

} // namespace harbinet
