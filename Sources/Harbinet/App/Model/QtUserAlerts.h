// Modal message boxes with plain-text contents.
#pragma once

#include "App/Model/UserAlerts.h"

namespace harbinet {

class QtUserAlerts final : public UserAlerts {
public:
    QtUserAlerts() = default;
    void show(const std::string& message, const std::string& informative) override;
    void inform(const std::string& message, const std::string& informative) override;
    bool ask(const std::string& message, const std::string& informative, const std::string& accept,
             const std::string& reject) override;
};

} // namespace harbinet
