// Thrown inside a sync run when it must stop writing at once: the application is quitting,
// or the source was removed while the run was under way. It is not a failure of the source:
// the run records nothing (no back-off, no last error, no sync state) and reports nothing.
#pragma once

#include <stdexcept>

namespace harbinet {

class SyncStopped : public std::runtime_error {
public:
    enum class Reason { cancelled, sourceRemoved };

    explicit SyncStopped(Reason reason)
        : std::runtime_error(reason == Reason::cancelled ? "sync cancelled" : "source removed"),
          reason_(reason) {}

    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

} // namespace harbinet
