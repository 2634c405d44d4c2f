// Modal messages the application model shows the user (a refused or failed change, the
// update button's question and answers). A contract so the model's rules run headless in tests with a
// recording fake.
#pragma once

#include <string>

namespace harbinet {

class UserAlerts {
public:
    virtual ~UserAlerts() = default;
    UserAlerts(const UserAlerts&) = delete;
    UserAlerts& operator=(const UserAlerts&) = delete;

    // A modal alert with one OK button. Both texts may come from outside (a server's or the
    // database's message) and are shown as plain text.
    virtual void show(const std::string& message, const std::string& informative) = 0;
    // The same with an information icon, for news that is not a failure.
    virtual void inform(const std::string& message, const std::string& informative) = 0;
    // A modal question with two buttons, `accept` the default; true when it was chosen.
    virtual bool ask(const std::string& message, const std::string& informative, const std::string& accept,
                     const std::string& reject) = 0;

protected:
    UserAlerts() = default;
};

} // namespace harbinet
