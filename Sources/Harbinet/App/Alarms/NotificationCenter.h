// Where alarm notifications are shown: the desktop's notification service in the application,
// a recording fake in tests.
//
// The service shows a notification at once and cannot hold one back for a later time, so the
// alarm scheduler keeps the times itself and posts each notification when it is due.
#pragma once

#include "App/Alarms/AlarmNotification.h"

#include <functional>
#include <string>

namespace harbinet {

class NotificationCenter {
public:
    // The action identifiers handed to the action handler.
    static constexpr char snoozeAction[] = "SNOOZE";
    static constexpr char dismissAction[] = "DISMISS";
    static constexpr char openAction[] = "OPEN"; // also a click on the notification itself

    // Called on the GUI thread with the request id of a notification this centre posted and
    // the action the user chose on it.
    using ActionHandler = std::function<void(const std::string& requestId, const std::string& action)>;

    virtual ~NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Whether a notification service is there to show anything.
    virtual bool isAvailable() const = 0;
    // Whether the service shows the Snooze, Dismiss and Open buttons. Without them the Alarms
    // window is the way to snooze and dismiss.
    virtual bool offersActions() const = 0;
    // Shows the notification now. Its texts are plain text; the centre escapes them as far as
    // its service would read them as markup.
    virtual void post(const AlarmNotification& notification) = 0;
    virtual void setActionHandler(ActionHandler handler) = 0;

protected:
    NotificationCenter() = default;
};

} // namespace harbinet
