// What the two-way sync suites of the connectors share: a store in a temporary folder, the sync
// engine over it, one source, a loopback server for the service's mock, and the steps those
// suites take again and again (a sync that must not fail, an event found by its subject, a
// local edit saved as the editor saves it). A clock of the test's own stamps the local edits and,
// handed to a mock, the service's changes, so a test says which side changed last.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/Source.h"
#include "Store/CalendarStore.h"
#include "Support/MockHttpServer.h"
#include "Support/TempDir.h"
#include "Sync/Engine/SyncEngine.h"
#include "Util/Instant.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace harbinet::test {

class TwoWaySyncFixture : public ::testing::Test {
protected:
    // Saves `source` in a new store. The test clock starts a minute after the real time, so a
    // service whose pull reads changes "since the last pull" (by the real clock) sees them all.
    explicit TwoWaySyncFixture(const Source& source);

    // One sync; fails the test when the source then has an error.
    void runSync();
    // The source's first stored event with the subject, deleted ones too.
    std::optional<CalendarEvent> bySubject(const std::string& subject);
    // Changes the stored event with the subject and saves it dirty, stamped by the test clock,
    // as the editor saves an edit. Fails the test when there is no such event.
    void editLocally(const std::string& subject, const std::function<void(CalendarEvent&)>& change);
    // The source's message after the last sync.
    std::optional<std::string> lastError();
    // The source's events that Restore Deleted offers.
    std::vector<CalendarEvent> restorable();

    // The test clock: each call to tick() moves it a minute on; now() reads it. Thread-safe, so
    // a mock may stamp with it from the server's thread.
    Instant tick();
    Instant now() const;
    std::function<Instant()> clock() const;

    const std::string sid;
    TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    MockHttpServer server;

private:
    std::atomic<std::int64_t> clockMillis_;
};

} // namespace harbinet::test
