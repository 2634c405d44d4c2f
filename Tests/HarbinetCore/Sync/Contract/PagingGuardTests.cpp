#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/SyncError.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(PagingGuard, DistinctCursorsPassUntilThePageLimit) {
    PagingGuard guard("Service", 3);
    guard.nextPage("");
    guard.nextPage("a");
    guard.nextPage("b");
    EXPECT_EQ(guard.pages(), 3u);
    try {
        guard.nextPage("c");
        FAIL() << "a fourth page passed a limit of three";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.kind(), SyncError::Kind::server);
        EXPECT_EQ(error.errorDescription(), "Service kept sending more pages than expected.");
    }
}

TEST(PagingGuard, ARepeatedCursorEndsThePull) {
    PagingGuard guard("Service");
    guard.nextPage("");
    guard.nextPage("token-1");
    try {
        guard.nextPage("token-1");
        FAIL() << "a repeated cursor passed";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.errorDescription(), "Service sent the same page twice.");
    }
}

} // namespace
} // namespace harbinet
