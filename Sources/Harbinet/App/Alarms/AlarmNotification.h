// One alarm notification as the scheduler hands it to the notification centre.
#pragma once

#include <string>

namespace harbinet {

struct AlarmNotification {
    // "<event id>|<occurrence start in whole seconds since 1970>"; action answers carry it back.
    std::string requestId;
    std::string title; // plain text
    std::string body;  // plain text
    bool sound = false;
    friend bool operator==(const AlarmNotification&, const AlarmNotification&) = default;
};

} // namespace harbinet
