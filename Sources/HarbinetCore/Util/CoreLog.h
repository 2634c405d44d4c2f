// The logger of the calendar core (store, index, holidays): the spdlog logger "app" once the
// application has registered it (a rotating file plus stderr), else spdlog's default logger,
// as in tests. The core never registers a logger itself. Include it only from .cpp files: the
// core links spdlog privately.
#pragma once

#include <memory>
#include <spdlog/spdlog.h>

namespace harbinet::coreLog {

inline std::shared_ptr<spdlog::logger> logger() {
    if (auto app = spdlog::get("app")) {
        return app;
    }
    return spdlog::default_logger();
}

} // namespace harbinet::coreLog
