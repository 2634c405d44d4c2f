// Kestrune credentials: the password digest, what the secret store holds for a source, and the
// one device id every Kestrune source shares.
#include "Secrets/MemorySecretStore.h"
#include "Sync/Connectors/Kestrune/KestruneAuth.h"

#include <gtest/gtest.h>
#include <regex>

namespace harbinet {
namespace {

using Secrets = std::map<std::string, std::string>;

TEST(KestruneAuth, Md5IsLowerCaseHexOfTheUtf8Bytes) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},               // RFC 1321 test suite
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},            // RFC 1321 test suite
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"}, // RFC 1321 test suite
        {"\xC3\xA9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},       // "é" as its two UTF-8 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KestruneAuth::md5(c.text), c.digest) << c.text;
    }
}

// Blanks, here a space and a tab, are cut from both ends of the user name, while both spaces
// around "pw" count towards the digest.
TEST(KestruneAuth, SaveTrimsTheUserNameButDigestsThePasswordAsTyped) {
    MemorySecretStore secrets;
    KestruneAuth::save(" me@example.org\t", " pw ", secrets, "k1");
    EXPECT_EQ(secrets.get("k1.user"), "me@example.org");
    EXPECT_EQ(secrets.get("k1.hash"), KestruneAuth::md5(" pw "));
    // The check above would also hold if md5 itself trimmed its input; this one rules that out.
    EXPECT_NE(secrets.get("k1.hash"), KestruneAuth::md5("pw"));
    EXPECT_FALSE(secrets.get("k1.password")) << "the clear password is never stored";

    // load hands back the stored digest as it is. Digesting it a second time would break the
    // comparison with md5(" pw ") below.
    const auto loaded = KestruneAuth::load(secrets, "k1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->username, "me@example.org");
    EXPECT_EQ(loaded->passwordHash, KestruneAuth::md5(" pw "));
    // Line breaks are not blanks: they stay.
    EXPECT_EQ(KestruneAuth::make("\t a\n ", "h", "d").username, "a\n");
}

TEST(KestruneAuth, LoadNeedsBothItemsAndCountsEmptyTextsAsPresent) {
    MemorySecretStore onlyUser(Secrets{{"k1.user", "me"}});
    EXPECT_FALSE(KestruneAuth::load(onlyUser, "k1"));
    MemorySecretStore onlyHash(Secrets{{"k1.hash", "h"}});
    EXPECT_FALSE(KestruneAuth::load(onlyHash, "k1"));
    // The failed load must leave the store as it was: the device id is made once both items have
    // been found, not before.
    EXPECT_FALSE(onlyHash.get("kestrune.deviceId"))
        << "no device id is made for a source without credentials";

    // Presence is decided by the key being in the store, not by its text, so two empty strings
    // still load.
    MemorySecretStore empty(Secrets{{"k1.user", ""}, {"k1.hash", ""}});
    const auto loaded = KestruneAuth::load(empty, "k1");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->username, "");
    EXPECT_EQ(loaded->passwordHash, "");
}

TEST(KestruneAuth, OneDeviceIdIsMadeOnceAndSharedByEverySource) {
    // Two sources with credentials of their own in one store that has no device id yet, so the
    // first load has to make and save it.
    MemorySecretStore secrets(Secrets{{"a.user", "a"}, {"a.hash", "x"}, {"b.user", "b"}, {"b.hash", "y"}});
    const auto first = KestruneAuth::load(secrets, "a");
    ASSERT_TRUE(first);
    // The form is an upper-case version 4 UUID: the third group starts with 4 and the fourth with
    // 8, 9, A or B. regex_match must cover the whole text, so braces or stray blanks would fail.
    EXPECT_TRUE(std::regex_match(
        first->deviceId, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << first->deviceId;
    EXPECT_EQ(secrets.get("kestrune.deviceId"), first->deviceId);
    EXPECT_EQ(KestruneAuth::load(secrets, "b")->deviceId, first->deviceId);
    EXPECT_EQ(KestruneAuth::load(secrets, "a")->deviceId, first->deviceId);

    // sharedDeviceId works on a store without credentials and makes an id there too.
    MemorySecretStore other;
    EXPECT_NE(KestruneAuth::sharedDeviceId(other), first->deviceId) << "a new installation gets its own id";
}

} // namespace
} // namespace harbinet
