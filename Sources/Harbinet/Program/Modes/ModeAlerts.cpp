// Alerts as lines on the error stream. See ModeAlerts.h.
#include "Program/Modes/ModeAlerts.h"

namespace harbinet {

void ModeAlerts::show(const std::string& message, const std::string& informative) {
    err_ << message;
    if (!informative.empty()) {
        err_ << " " << informative;
    }
    err_ << std::endl;
}

void ModeAlerts::inform(const std::string& message, const std::string& informative) {
    show(message, informative);
}

bool ModeAlerts::ask(const std::string& message, const std::string& informative, const std::string&,
                     const std::string&) {
    show(message, informative);
    return false;
}

} // namespace harbinet
