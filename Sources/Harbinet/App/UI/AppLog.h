// The application's logger: the spdlog logger "app" when the application registered one (a
// rotating file plus stderr, see AppLogFile.h), else spdlog's default logger (tests).
#pragma once

#include <memory>
#include <spdlog/spdlog.h>

namespace harbinet {

inline std::shared_ptr<spdlog::logger> appLog() {
    if (auto log = spdlog::get("app")) {
        return log;
    }
    return spdlog::default_logger();
}

} // namespace harbinet
