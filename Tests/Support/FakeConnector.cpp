#include "FakeConnector.h"

#include <utility>

namespace harbinet::test {

FakeConnector::FakeConnector(SourceKind kind, bool canWrite)
    : kind_(kind), canWrite_(canWrite), list_([] { return std::vector<RemoteCalendar>{}; }),
      pull_([](const SyncState& state, const std::vector<SourceCalendar>&) {
          PullResult result;
          result.newState = state;
          return result;
      }),
      push_([](const std::vector<CalendarEvent>& events, const Lookup&) {
          std::vector<PushResult> results;
          for (const auto& event : events) {
              if (event.autoid) {
                  results.push_back(
                      PushResult{*event.autoid, std::nullopt, std::nullopt, false, std::nullopt});
              }
          }
          return results;
      }) {}

std::vector<RemoteCalendar> FakeConnector::listCalendars() {
    ListHandler handler;
    {
        std::lock_guard lock(mutex_);
        calls_.emplace_back("listCalendars");
        handler = list_;
    }
    return handler();
}

PullResult FakeConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& included) {
    PullHandler handler;
    {
        std::lock_guard lock(mutex_);
        calls_.emplace_back("pull");
        pulls_.push_back(PullCall{state, included});
        handler = pull_;
    }
    return handler(state, included);
}

std::vector<PushResult> FakeConnector::push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                            const Lookup& base) {
    std::vector<std::optional<CalendarEvent>> bases;
    for (const auto& event : events) {
        bases.push_back(base ? base(event.id()) : std::nullopt);
    }
    PushHandler handler;
    {
        std::lock_guard lock(mutex_);
        calls_.emplace_back("push");
        pushes_.push_back(events);
        pushBases_.push_back(std::move(bases));
        handler = push_;
    }
    return handler(events, lookup);
}

void FakeConnector::signOut() {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("signOut");
    ++signOuts_;
}

void FakeConnector::setCalendars(std::vector<RemoteCalendar> calendars) {
    onListCalendars([calendars = std::move(calendars)] { return calendars; });
}

void FakeConnector::setPullResult(PullResult result) {
    onPull([result = std::move(result)](const SyncState&, const std::vector<SourceCalendar>&) {
        return result;
    });
}

void FakeConnector::setPushResults(std::vector<PushResult> results) {
    onPush(
        [results = std::move(results)](const std::vector<CalendarEvent>&, const Lookup&) { return results; });
}

void FakeConnector::onListCalendars(ListHandler handler) {
    std::lock_guard lock(mutex_);
    list_ = std::move(handler);
}

void FakeConnector::onPull(PullHandler handler) {
    std::lock_guard lock(mutex_);
    pull_ = std::move(handler);
}

void FakeConnector::onPush(PushHandler handler) {
    std::lock_guard lock(mutex_);
    push_ = std::move(handler);
}

void FakeConnector::failListCalendars(SyncError error) {
    onListCalendars([error]() -> std::vector<RemoteCalendar> { throw error; });
}

void FakeConnector::failPull(SyncError error) {
    onPull([error](const SyncState&, const std::vector<SourceCalendar>&) -> PullResult { throw error; });
}

void FakeConnector::failPush(SyncError error) {
    onPush([error](const std::vector<CalendarEvent>&, const Lookup&) -> std::vector<PushResult> {
        throw error;
    });
}

std::vector<std::string> FakeConnector::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FakeConnector::PullCall> FakeConnector::pulls() const {
    std::lock_guard lock(mutex_);
    return pulls_;
}

std::vector<std::vector<std::optional<CalendarEvent>>> FakeConnector::pushBases() const {
    std::lock_guard lock(mutex_);
    return pushBases_;
}

std::vector<std::vector<CalendarEvent>> FakeConnector::pushes() const {
    std::lock_guard lock(mutex_);
    return pushes_;
}

int FakeConnector::signOutCount() const {
    std::lock_guard lock(mutex_);
    return signOuts_;
}

} // namespace harbinet::test
