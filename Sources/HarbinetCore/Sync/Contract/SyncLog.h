// The logger of the sync engine, its merge and the connectors.
//
// The application configures a spdlog logger named "sync" (a rotating file plus stderr) at
// start-up; until it has, and in tests, lines go to spdlog's default logger. The engine never
// registers a logger itself, so the application's own registration cannot collide with it.
// Lines carry source ids, counts and error texts only: never tokens, Authorization headers,
// passwords or answer bodies.
#pragma once

#include <memory>
#include <spdlog/spdlog.h>

namespace harbinet::syncLog {

// The "sync" logger when one is registered, else the default logger.
inline std::shared_ptr<spdlog::logger> logger() {
    if (auto sync = spdlog::get("sync")) {
        return sync;
    }
    return spdlog::default_logger();
}

} // namespace harbinet::syncLog
