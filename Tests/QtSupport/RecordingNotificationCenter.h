// A notification centre that records what it is asked to show and lets a test choose actions.
#pragma once

#include "App/Alarms/NotificationCenter.h"

#include <string>
#include <vector>

namespace harbinet::test {

class RecordingNotificationCenter final : public NotificationCenter {
public:
    bool isAvailable() const override { return available; }
    bool offersActions() const override { return actions; }
    void post(const AlarmNotification& notification) override { posted.push_back(notification); }
    void setActionHandler(ActionHandler h) override { handler = std::move(h); }

    // The user chose `action` on the notification `requestId`.
    void choose(const std::string& requestId, const std::string& action) {
        if (handler) {
            handler(requestId, action);
        }
    }

    bool available = true;
    bool actions = true;
    std::vector<AlarmNotification> posted;
    ActionHandler handler;
};

} // namespace harbinet::test
