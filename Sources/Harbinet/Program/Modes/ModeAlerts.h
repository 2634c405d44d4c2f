// The model's alerts while a command-line mode runs: nobody is there to click a message box, so
// each message becomes a line on the error stream and every question is answered no.
#pragma once

#include "App/Model/UserAlerts.h"

#include <ostream>

namespace harbinet {

class ModeAlerts final : public UserAlerts {
public:
    explicit ModeAlerts(std::ostream& err) : err_(err) {}

    void show(const std::string& message, const std::string& informative) override;
    void inform(const std::string& message, const std::string& informative) override;
    bool ask(const std::string& message, const std::string& informative, const std::string& accept,
             const std::string& reject) override;

private:
    std::ostream& err_;
};

} // namespace harbinet
