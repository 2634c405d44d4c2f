// Secret stores: the contract (replace, delete, UTF-8, per-source keys) holds for the in-memory
// store and for the real Secret Service, and a refused or impossible keyring access loses nothing.
#include "Secrets/KeychainSecretStore.h"
#include "Secrets/MemorySecretStore.h"
#include "Secrets/SecretKeys.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace harbinet {
namespace {

// The keyring tests must never write into a developer's own keyring, and CI must not skip them:
// outside the private session of Tests/Support/with-secret-service.sh they fail.
bool insidePrivateKeyring() {
    // getenv returns null for an unset variable, and building a std::string from null is
    // undefined, so the pointer is tested first. A value other than exactly "1" counts as outside.
    const char* flag = std::getenv("HARBINET_TEST_KEYRING");
    return flag != nullptr && std::string(flag) == "1";
}

// A macro and not a function, because ASSERT_TRUE returns from the function it is expanded in.
// Inside a helper it would leave just the helper, and the test would go on to touch the keyring.
#define REQUIRE_PRIVATE_KEYRING()                                                                            \
    ASSERT_TRUE(insidePrivateKeyring())                                                                      \
        << "run through Tests/Support/with-secret-service.sh (ctest does): a private Secret Service is "     \
           "required and the user's own keyring must not be touched"

// One parameter of the contract suite. It carries a factory instead of a finished store, so that
// nothing is constructed until SetUp has checked the keyring.
struct StoreMaker {
    const char* name;
    bool needsKeyring;
    std::function<std::unique_ptr<SecretStore>()> make;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the store's name in
// messages. Without it the parameter would be shown as raw bytes.
void PrintTo(const StoreMaker& maker, std::ostream* os) {
    *os << maker.name;
}

class SecretStoreContract : public ::testing::TestWithParam<StoreMaker> {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can dereference
    // store without checking it for null.
    void SetUp() override {
        if (GetParam().needsKeyring) {
            REQUIRE_PRIVATE_KEYRING();
        }
        // The store object is new for each test, but what the Keychain store writes outlives the
        // object. That is why the tests use separate key prefixes such as s1, s2 and s3; a new
        // test needs a prefix of its own.
        store = GetParam().make();
    }
    std::unique_ptr<SecretStore> store;
};

TEST_P(SecretStoreContract, SecondSetReplacesTheFirstAndNoneDeletes) {
    // This holds for the keyring only while no other test leaves a value under this key.
    EXPECT_EQ(store->get("s1.refresh"), std::nullopt);
    store->set("first", "s1.refresh");
    store->set("second", "s1.refresh");
    EXPECT_EQ(store->get("s1.refresh"), "second");
    store->set(std::nullopt, "s1.refresh");
    EXPECT_EQ(store->get("s1.refresh"), std::nullopt);
    // Deleting a key that has no value is silent and leaves it absent.
    store->set(std::nullopt, "s1.refresh");
    EXPECT_EQ(store->get("s1.refresh"), std::nullopt);
}

TEST_P(SecretStoreContract, ValuesRoundTripByteForByte) {
    const std::string values[] = {
        "Grüße, 東京 🗓️ café", // non-ASCII, four-byte sequences
        "",                              // an empty value is a value, not a deletion
        std::string(64 * 1024, 'x'),     // a long token
    };
    // The values share one key, so each round also replaces the one before. The empty value must
    // therefore come back as an empty text, neither as nullopt nor as the earlier text.
    for (const auto& value : values) {
        store->set(value, "s2.token");
        EXPECT_EQ(store->get("s2.token"), value) << "value of " << value.size() << " bytes";
    }
}

TEST_P(SecretStoreContract, KeysAreExactAndIndependent) {
    store->set("a", "s3.user");
    store->set("b", "s3.user2");
    store->set("c", "S3.user");
    EXPECT_EQ(store->get("s3.user"), "a");
    EXPECT_EQ(store->get("s3.user2"), "b");
    EXPECT_EQ(store->get("S3.user"), "c");
    // "s3.use" is a prefix of two stored keys and must still find nothing, so lookup may not match
    // by prefix. The S3 key above shows that letter case counts too.
    EXPECT_EQ(store->get("s3.use"), std::nullopt);
}

TEST_P(SecretStoreContract, ForgettingASourceDeletesItsElevenKeysOnly) {
    for (const auto field : secretKeys::fields) {
        // The values name both the source group (v or w) and the field, so a mix-up between
        // sources or between fields shows up in the comparison below.
        store->set("v-" + std::string(field), secretKeys::key("gone", field));
        store->set("w-" + std::string(field), secretKeys::key("kept", field));
    }
    store->set("device-uuid", std::string(secretKeys::kestruneDeviceId));
    // This key starts with the forgotten source's name but its field is not in secretKeys::fields.
    // It must survive, so forgetSource has to work from the field list and not delete by prefix.
    store->set("look-alike", "gone.other");

    secretKeys::forgetSource(*store, "gone");

    for (const auto field : secretKeys::fields) {
        EXPECT_EQ(store->get(secretKeys::key("gone", field)), std::nullopt) << field;
        EXPECT_EQ(store->get(secretKeys::key("kept", field)), "w-" + std::string(field)) << field;
    }
    EXPECT_EQ(store->get(std::string(secretKeys::kestruneDeviceId)), "device-uuid");
    EXPECT_EQ(store->get("gone.other"), "look-alike");
}

// The last argument turns each store's name into the suffix of the test name. GoogleTest accepts
// letters, digits and underscores there, so a new StoreMaker name must keep to them.
INSTANTIATE_TEST_SUITE_P(
    Stores, SecretStoreContract,
    ::testing::Values(StoreMaker{"Memory", false, [] { return std::make_unique<MemorySecretStore>(); }},
                      StoreMaker{"Keychain", true, [] { return std::make_unique<KeychainSecretStore>(); }}),
    [](const ::testing::TestParamInfo<StoreMaker>& info) { return std::string(info.param.name); });

// Locks and unlocks the private keyring's default collection behind the store's back, the way a
// desktop locks it on idle, so a test can make the service refuse a write.
class KeyringControl {
public:
    KeyringControl() {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        check(error, "session bus");
        GVariant* alias =
            call("org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"), "(o)");
        const gchar* path = nullptr;
        // "&o" lends a pointer into alias without copying, so the path is copied into collection_
        // before alias is released.
        g_variant_get(alias, "(&o)", &path);
        collection_ = path;
        g_variant_unref(alias);
    }
    ~KeyringControl() { g_object_unref(bus_); }
    // The destructor gives back one reference to the bus. A copy would give back the same
    // reference a second time.
    KeyringControl(const KeyringControl&) = delete;
    KeyringControl& operator=(const KeyringControl&) = delete;

    void lock() {
        const gchar* paths[] = {collection_.c_str()};
        // The reply lists what was locked and a prompt path. Neither is needed, but the reply is
        // owned here and has to be released.
        g_variant_unref(call("org.freedesktop.Secret.Service", "Lock",
                             g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)"));
    }

    // The daemon's own unlock-with-password call: the public Unlock needs a prompt window.
    void unlock(const std::string& password) {
        // A "plain" session passes secrets over the bus unencrypted, so the password bytes can be
        // sent below without a key exchange.
        GVariant* opened = call("org.freedesktop.Secret.Service", "OpenSession",
                                g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
        GVariant* output = nullptr;
        const gchar* session = nullptr;
        // "v" hands out a new reference in output, while "&o" points into opened. So both are
        // released at the end, and opened must live until the session path has been packed into
        // master.
        g_variant_get(opened, "(v&o)", &output, &session);
        // The array has no elements because a plain session has no cipher parameters to pass.
        GVariant* params = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
        GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1);
        GVariant* master = g_variant_new("(o@ay@ays)", session, params, value, "text/plain");
        g_variant_unref(call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                             "UnlockWithMasterPassword",
                             g_variant_new("(o@(oayays))", collection_.c_str(), master), "()"));
        g_variant_unref(output);
        g_variant_unref(opened);
    }

private:
    // Takes over the error and frees it. It reports with ADD_FAILURE because the constructor calls
    // it, and the ASSERT macros, which return from their function, cannot be used in a
    // constructor.
    static void check(GError* error, const char* what) {
        if (error != nullptr) {
            ADD_FAILURE() << what << ": " << error->message;
            g_error_free(error);
        }
    }
    // Makes one blocking call with a limit of 10,000 ms, or ten seconds. The floating args are
    // consumed by the call, and a reply of another type than replyType arrives as an error.
    GVariant* call(const char* interface, const char* method, GVariant* args, const char* replyType) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method, args,
            G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        check(error, method);
        // The caller gets a reference of its own in both cases and must unref it. On failure that
        // is an empty tuple, with its floating reference sunk so that it can be released like a
        // real reply.
        return reply != nullptr ? reply : g_variant_ref_sink(g_variant_new_tuple(nullptr, 0));
    }

    GDBusConnection* bus_ = nullptr;
    std::string collection_;
};

TEST(KeychainSecretStoreTest, RefusedWriteKeepsThePreviousValue) {
    REQUIRE_PRIVATE_KEYRING();
    const char* password = std::getenv("HARBINET_TEST_KEYRING_PASSWORD");
    ASSERT_NE(password, nullptr);
    KeychainSecretStore store;
    store.set("old-refresh-token", "s9.refresh");

    KeyringControl keyring;
    // The old value has to be written before this, while the collection still accepts items. The
    // lock is held by the service, not by this object, so it lasts until unlock is called.
    keyring.lock();
    store.set("new-refresh-token", "s9.refresh"); // the locked collection refuses the item
    EXPECT_EQ(store.get("s9.refresh"), std::nullopt) << "a locked keyring reads as not signed in";
    keyring.unlock(password);

    EXPECT_EQ(store.get("s9.refresh"), "old-refresh-token");
    // The same write as before now succeeds, which shows that the lock caused the refusal and that
    // the store still works after one.
    store.set("new-refresh-token", "s9.refresh");
    EXPECT_EQ(store.get("s9.refresh"), "new-refresh-token");
}

TEST(KeychainSecretStoreDeathTest, WithoutASecretServiceReadsGiveNoneAndNothingIsWrittenElsewhere) {
    REQUIRE_PRIVATE_KEYRING();
    // In this style the child runs the test binary anew instead of continuing a fork, so it does
    // not inherit a bus connection the parent already opened. The child runs this test from its
    // start and must pass the keyring check as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process whose session bus does not exist: the store must neither fail loudly nor
    // keep the value anywhere else, so the value written is not there to read back.
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/harbinet-no-bus", 1);
            KeychainSecretStore store;
            store.set("secret", "s8.password");
            std::exit(store.get("s8.password") == std::nullopt ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SecretKeysTest, KeyJoinsSourceAndFieldWithAFullStop) {
    EXPECT_EQ(secretKeys::key("s", "token"), "s.token");
    // Source and field are joined as they stand: capitals, the hyphen and the underscore all stay.
    EXPECT_EQ(secretKeys::key("1F2E-aa", "instance_url"), "1F2E-aa.instance_url");
    // Fatal, because front and back on an empty list would be undefined. The count also makes
    // adding or removing a field a deliberate change here.
    ASSERT_EQ(secretKeys::fields.size(), 11u);
    EXPECT_EQ(secretKeys::fields.front(), "user");
    EXPECT_EQ(secretKeys::fields.back(), "instance_url");
}

TEST(MemorySecretStoreTest, StartsFromTheGivenMap) {
    // The map uses full keys, with source and field already joined, the same form that get and set
    // take.
    MemorySecretStore store(std::map<std::string, std::string>{{"s.user", "ann"}});
    EXPECT_EQ(store.get("s.user"), "ann");
    EXPECT_EQ(store.get("s.hash"), std::nullopt);
    // An entry from the initial map can be deleted just like one written through set.
    store.set(std::nullopt, "s.user");
    EXPECT_EQ(store.get("s.user"), std::nullopt);
}

} // namespace
} // namespace harbinet
