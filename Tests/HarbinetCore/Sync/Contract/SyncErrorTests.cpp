// SyncError: the exact text of every case and equality by case and text.
#include "Sync/Contract/RemoteEvent.h"
#include "Sync/Contract/SyncError.h"

#include <gtest/gtest.h>
#include <string>

namespace harbinet {
namespace {

TEST(SyncErrorTest, TextOfEveryCase) {
    const struct {
        SyncError error;
        std::string text;
        SyncError::Kind kind;
    } cases[] = {
        {SyncError::notConfigured("Set a client id."), "Set a client id.", SyncError::Kind::notConfigured},
        {SyncError::unauthorized("Sign-in expired."), "Sign-in expired.", SyncError::Kind::unauthorized},
        {SyncError::server("Google: quota exceeded"), "Google: quota exceeded", SyncError::Kind::server},
        {SyncError::subscriptionRequired("Renew it."), "Renew it.", SyncError::Kind::subscriptionRequired},
        {SyncError::accessDenied("Allow access."), "Allow access.", SyncError::Kind::accessDenied},
        {SyncError::server(""), "", SyncError::Kind::server},
        {SyncError::notSignedIn(), "Sign in to sync.", SyncError::Kind::notSignedIn},
        {SyncError::readOnly(), "This calendar can't be changed from Harbinet.", SyncError::Kind::readOnly},
        {SyncError::keyringUnavailable(),
         "The desktop's keyring isn't available, so Harbinet can't keep this sign-in: install and start a "
         "Secret Service (GNOME Keyring or KWallet), then sign in again.",
         SyncError::Kind::notConfigured},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.text);
        EXPECT_STREQ(c.error.what(), c.text.c_str());
        EXPECT_EQ(c.error.kind(), c.kind);
    }
}

TEST(SyncErrorTest, EqualOnlyWithTheSameCaseAndText) {
    EXPECT_EQ(SyncError::server("x"), SyncError::server("x"));
    EXPECT_NE(SyncError::server("x"), SyncError::server("y"));
    EXPECT_NE(SyncError::server("x"), SyncError::unauthorized("x"));
    EXPECT_EQ(SyncError::notSignedIn(), SyncError::notSignedIn());
    EXPECT_NE(SyncError::server("Sign in to sync."), SyncError::notSignedIn());
}

TEST(SyncErrorTest, ThrownAndCaughtAsAStandardErrorKeepsItsText) {
    try {
        throw SyncError::readOnly();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "This calendar can't be changed from Harbinet.");
    }
}

TEST(RemoteEventTest, ANewChangeIsNoCancelledOccurrence) {
    const RemoteEvent change{CalendarEvent{}, std::string("master"), std::nullopt, false};
    EXPECT_FALSE(change.cancelledInstance.has_value());
}

} // namespace
} // namespace harbinet
