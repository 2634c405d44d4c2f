// A scripted CalendarConnector for the sync engine's tests. Each operation runs a handler the
// test set (a handler may block, throw or call the lookup from another thread) and every call
// is recorded. Defaults: no calendars; a pull that changes nothing and hands the state back;
// a push that answers every event with a local id by a result that only clears its dirty flag.
// Thread-safe; handlers run outside the fake's lock.
#pragma once

#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/SyncError.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace harbinet::test {

class FakeConnector final : public CalendarConnector {
public:
    using ListHandler = std::function<std::vector<RemoteCalendar>()>;
    using PullHandler = std::function<PullResult(const SyncState&, const std::vector<SourceCalendar>&)>;
    using PushHandler =
        std::function<std::vector<PushResult>(const std::vector<CalendarEvent>&, const Lookup&)>;

    struct PullCall {
        SyncState state;
        std::vector<SourceCalendar> included;
    };

    explicit FakeConnector(SourceKind kind = SourceKind::google, bool canWrite = true);

    SourceKind kind() const override { return kind_; }
    bool canWrite() const override { return canWrite_; }
    std::vector<RemoteCalendar> listCalendars() override;
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    void signOut() override;

    // Scripts.
    void setCalendars(std::vector<RemoteCalendar> calendars);
    void setPullResult(PullResult result);
    void setPushResults(std::vector<PushResult> results);
    void onListCalendars(ListHandler handler);
    void onPull(PullHandler handler);
    void onPush(PushHandler handler);
    void failListCalendars(SyncError error);
    void failPull(SyncError error);
    void failPush(SyncError error);

    // Records: operation names in call order ("listCalendars", "pull", "push", "signOut").
    std::vector<std::string> calls() const;
    std::vector<PullCall> pulls() const;
    std::vector<std::vector<CalendarEvent>> pushes() const;
    // For each push, the base the engine gave for each of its events, in order.
    std::vector<std::vector<std::optional<CalendarEvent>>> pushBases() const;
    int signOutCount() const;

private:
    const SourceKind kind_;
    const bool canWrite_;

    mutable std::mutex mutex_;
    ListHandler list_;
    PullHandler pull_;
    PushHandler push_;
    std::vector<std::string> calls_;
    std::vector<PullCall> pulls_;
    std::vector<std::vector<CalendarEvent>> pushes_;
    std::vector<std::vector<std::optional<CalendarEvent>>> pushBases_;
    int signOuts_ = 0;
};

} // namespace harbinet::test
