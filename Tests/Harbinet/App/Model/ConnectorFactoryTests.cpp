// The factory builds a source's connector only when its credentials are stored: for an OAuth
// source, its refresh token. A signed-out source is not synced, so it never fails.
#include "App/Model/ConnectorFactory.h"
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

namespace harbinet::test {
namespace {

// The id "s1" is the prefix of each secret key in the cases below, as in "s1.refresh". The two
// must stay the same, or the stored secrets would not belong to this source.
Source sourceOf(SourceKind kind) {
    Source source;
    source.id = "s1";
    source.kind = kind;
    return source;
}

TEST(ConnectorFactory, CredentialSourcesGetAConnectorOnlyWithEveryStoredSecret) {
    struct Case {
        SourceKind kind;
        std::map<std::string, std::string> secrets;
        // Whether make() must return a connector rather than null.
        bool built;
    };
    // The rows that expect null vary what is missing: no secret at all, a token that is stored but
    // empty, three of the four actCloud entries, or an account name without its refresh token.
    const Case cases[] = {
        {SourceKind::kestrune, {}, false},
        {SourceKind::kestrune, {{"s1.user", "me@example.org"}, {"s1.hash", "0123456789abcdef"}}, true},
        {SourceKind::monday, {}, false},
        {SourceKind::monday, {{"s1.token", ""}}, false},
        {SourceKind::monday, {{"s1.token", "t0ken"}}, true},
        {SourceKind::actCloud,
         {{"s1.actUrl", "https://act.example"}, {"s1.actDb", "db"}, {"s1.user", "me"}},
         false},
        {SourceKind::actCloud,
         {{"s1.actUrl", "https://act.example"}, {"s1.actDb", "db"}, {"s1.user", "me"}, {"s1.password", "pw"}},
         true},
        // Signed out: a sync could only fail with "Sign in to sync.".
        {SourceKind::google, {}, false},
        {SourceKind::microsoft, {}, false},
        {SourceKind::hubspot, {}, false},
        {SourceKind::salesforce, {}, false},
        {SourceKind::zoho, {}, false},
        {SourceKind::google, {{"s1.account", "me@example.org"}}, false},
        {SourceKind::google, {{"s1.refresh", "r"}}, true},
        {SourceKind::microsoft, {{"s1.refresh", "r"}}, true},
        {SourceKind::hubspot, {{"s1.refresh", "r"}}, true},
        {SourceKind::salesforce, {{"s1.refresh", "r"}}, true},
        {SourceKind::zoho, {{"s1.refresh", "r"}}, true},
    };
    TempDir dir;
    CalendarStore store(dir.file("calendar.db"));
    for (const Case& c : cases) {
        // A new secret store and factory for each case keep one row's secrets out of the next;
        // only the calendar store is shared.
        auto secrets = std::make_shared<MemorySecretStore>(c.secrets);
        ConnectorFactory factory(store, secrets, 1001);
        // Any request made while the connector is built fails the test here; the empty response is
        // only there to satisfy the signature.
        factory.setTransport([](const HttpRequest&) -> HttpResponse {
            ADD_FAILURE() << "making a connector sends nothing";
            return {};
        });
        const auto connector = factory.make(sourceOf(c.kind));
        EXPECT_EQ(connector != nullptr, c.built)
            << sourceKind::rawValue(c.kind) << " with " << c.secrets.size();
        // EXPECT_EQ goes on after a failure, so a connector that is null must not be dereferenced
        // here.
        if (connector) {
            EXPECT_EQ(connector->kind(), c.kind);
        }
    }
}

} // namespace
} // namespace harbinet::test
