// An application model on a temporary database with the alarm scheduler over it, the clock at
// 2024-03-20 13:00 in Berlin, and the windows it opens recorded.
#pragma once

#include "App/Alarms/AlarmScheduler.h"
#include "App/Model/DueAlarms.h"
#include "App/Model/ModelServices.h"
#include "QtSupport/ModelFixture.h"
#include "QtSupport/RecordingNotificationCenter.h"
#include "Support/TestTimes.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace harbinet::test {

using namespace std::chrono_literals;

// A local time in Berlin in March 2024 (CET, UTC+1).
inline Instant local(int day, int hour, int minute = 0) {
    return DayKey::from(2024, 3, day).startIn(berlin()) + std::chrono::hours{hour} +
           std::chrono::minutes{minute};
}

struct AlarmFixture : ModelFixture {
    // The model's clock stands at 2024-03-20 13:00 in Berlin.
    // `notifications`: none for the recording centre.
    explicit AlarmFixture(NotificationCenter* notifications = nullptr) : ModelFixture(local(20, 13)) {
        alarms = std::make_unique<AlarmScheduler>(
            model->services(), model->alarms(), notifications != nullptr ? *notifications : center,
            AlarmScheduler::Windows{[this] { windows.push_back("alarms"); },
                                    [this](const CalendarEvent& event, Instant start) {
                                        windows.push_back("editor " + std::to_string(*event.autoid) + " " +
                                                          std::to_string(millisSinceEpoch(start)));
                                    }});
        alarms->setUp();
    }
    ~AlarmFixture() { alarms.reset(); }

    std::int64_t add(const std::string& subject, Instant start, int alarmMins, bool allDay = false) {
        CalendarEvent event(subject, start, start + 1h, allDay);
        event.alarmMins = alarmMins;
        return *store().save(event).autoid;
    }
    // Rebuilds the index; its end reschedules the alarms, as in the application: the read on a
    // worker, then its result.
    void rebuild() {
        model->services().scheduleRebuild(true);
        model->services().rebuildScheduler().waitIdle();
        scheduler->runPosted();
        model->services().waitForBackgroundWork();
        scheduler->runPosted();
    }
    std::vector<std::string> scheduledIds() const {
        std::vector<std::string> ids;
        for (const auto& entry : alarms->scheduled()) {
            ids.push_back(entry.notification.requestId);
        }
        return ids;
    }
    std::string id(std::int64_t eventId, Instant start) const {
        return AlarmScheduler::requestId(eventId, start);
    }

    RecordingNotificationCenter center;
    std::vector<std::string> windows;
    std::unique_ptr<AlarmScheduler> alarms;
};

} // namespace harbinet::test
