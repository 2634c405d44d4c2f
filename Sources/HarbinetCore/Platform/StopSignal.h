// A one-way switch that ends waits at once, for application quit.
//
// Work that waits on a timer (a retry pause, a sign-in listener) waits on a StopSignal instead
// of sleeping, so a quitting application does not hang on it: stop() may be called from any
// thread, any number of times, and once fired the switch stays fired. Waiters either call
// sleepFor(), or poll descriptor() beside their own descriptors (it becomes readable when the
// switch fires and is never read from, so it stays readable).
#pragma once

#include "Util/Instant.h"

namespace harbinet {

class StopSignal final {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void stop();
    bool stopped() const;
    // Waits `duration` (none when it is not positive). False when the switch fired before or
    // during the wait, which then ends at once; true when the whole time passed.
    bool sleepFor(Milliseconds duration) const;
    int descriptor() const { return readEnd_; }

    // The switch the application fires when it quits; every wait that is not given a switch
    // of its own uses this one. It lives until the process ends.
    static StopSignal& application();

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

} // namespace harbinet
