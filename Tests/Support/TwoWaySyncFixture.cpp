// The shared rig of the two-way sync suites.
#include "Support/TwoWaySyncFixture.h"

#include "Support/SyncRuns.h"

namespace harbinet::test {

TwoWaySyncFixture::TwoWaySyncFixture(const Source& source)
    : sid(source.id), store(dir.file("harbinet.db")), engine(store),
      clockMillis_(millisSinceEpoch(currentInstant()) + 60'000) {
    store.saveSource(source);
}

void TwoWaySyncFixture::runSync() {
    syncWithoutError(engine, store, sid);
}

std::optional<CalendarEvent> TwoWaySyncFixture::bySubject(const std::string& subject) {
    return eventBySubject(store, sid, subject);
}

void TwoWaySyncFixture::editLocally(const std::string& subject,
                                    const std::function<void(CalendarEvent&)>& change) {
    auto event = bySubject(subject);
    ASSERT_TRUE(event) << subject;
    change(*event);
    event->dirty = true;
    event->modifiedPC = tick();
    store.save(*event);
}

std::optional<std::string> TwoWaySyncFixture::lastError() {
    const auto source = store.source(sid);
    return source ? source->lastError : std::nullopt;
}

std::vector<CalendarEvent> TwoWaySyncFixture::restorable() {
    std::vector<CalendarEvent> events;
    for (auto& event : store.deletedEvents()) {
        if (event.sourceId == sid) {
            events.push_back(std::move(event));
        }
    }
    return events;
}

Instant TwoWaySyncFixture::tick() {
    return instantFromMillis(clockMillis_ += 60'000);
}

Instant TwoWaySyncFixture::now() const {
    return instantFromMillis(clockMillis_.load());
}

std::function<Instant()> TwoWaySyncFixture::clock() const {
    return [this] { return now(); };
}

} // namespace harbinet::test
