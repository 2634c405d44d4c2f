// The stored alarm state of one occurrence (event id and occurrence start).
#pragma once

#include "Util/Instant.h"

#include <cstdint>
#include <optional>

namespace harbinet {

struct AlarmRecord {
    enum class State { pending = 0, snoozed = 1, dismissed = 2 };

    std::int64_t id = 0;
    std::int64_t eventId = 0;
    Instant fire{};
    Instant instanceStart{};
    State state = State::pending;
    std::optional<Instant> snoozeUntil;

    // The state of a stored raw value; values other than 0, 1 and 2 give none.
    static std::optional<State> stateFromRaw(std::int64_t raw) {
        if (raw < 0 || raw > 2) {
            return std::nullopt;
        }
        return static_cast<State>(raw);
    }
    static int rawValue(State s) { return static_cast<int>(s); }

    friend bool operator==(const AlarmRecord&, const AlarmRecord&) = default;
};

} // namespace harbinet
