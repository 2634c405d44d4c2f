// The stop switch: a non-blocking pipe whose read end turns readable when stop() writes a
// byte. poll() on it is the whole wait, so no thread ever spins or sleeps blind.
#include "Platform/StopSignal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace harbinet {

StopSignal::StopSignal() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "Can't create the stop pipe");
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
}

StopSignal::~StopSignal() {
    ::close(readEnd_);
    ::close(writeEnd_);
}

void StopSignal::stop() {
    const char byte = 1;
    // A full pipe is already readable, so a failed write changes nothing.
    [[maybe_unused]] const auto written = ::write(writeEnd_, &byte, 1);
}

bool StopSignal::stopped() const {
    pollfd fd{readEnd_, POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}

bool StopSignal::sleepFor(Milliseconds duration) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    while (true) {
        const auto left = std::chrono::ceil<Milliseconds>(deadline - Clock::now());
        // poll() takes an int of milliseconds: long waits go in slices of about 24 days.
        const int slice = static_cast<int>(std::clamp<Milliseconds::rep>(left.count(), 0, 2'000'000'000));
        pollfd fd{readEnd_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, slice);
        if (ready == 1) {
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            // A poll that cannot wait must not turn into a busy loop or a wait that never ends.
            return !stopped();
        }
        if (Clock::now() >= deadline) {
            return !stopped();
        }
    }
}

StopSignal& StopSignal::application() {
    // Never destroyed: waits on worker threads may still reach it while statics are torn down.
    static auto* signal = new StopSignal();
    return *signal;
}

} // namespace harbinet
