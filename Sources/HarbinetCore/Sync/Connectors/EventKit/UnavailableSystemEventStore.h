// The calendar store of a system that has none (Linux): access is denied, there are no calendars,
// and writes are refused. The Apple Calendar connector over it fails with its access message, so
// an Apple Calendar source shows why it cannot sync instead of silently staying empty.
#pragma once

#include "Sync/Connectors/EventKit/SystemEventStore.h"

#include <atomic>

namespace harbinet {

class UnavailableSystemEventStore final : public SystemEventStore {
public:
    UnavailableSystemEventStore() = default;

    AuthorizationStatus authorizationStatus() const override { return AuthorizationStatus::denied; }
    bool requestAccess() override { return false; }
    std::vector<SystemCalendar> calendars() const override { return {}; }
    std::optional<std::string> defaultCalendarIdentifier() const override { return std::nullopt; }
    std::vector<SystemEvent> events(Instant, Instant,
                                    const std::optional<std::vector<std::string>>&) const override {
        return {};
    }
    std::optional<SystemEvent> calendarItem(const std::string&) const override { return std::nullopt; }
    std::optional<SystemEvent> event(const std::string&) const override { return std::nullopt; }
    void save(SystemEvent& event, Span span) override;
    void remove(const SystemEvent& event, Span span) override;
    // Nothing ever changes, so observers are never called.
    ObserverId addChangeObserver(ChangeObserver) override { return ++lastObserver_; }
    void removeChangeObserver(ObserverId) override {}

private:
    std::atomic<ObserverId> lastObserver_{0};
};

} // namespace harbinet
