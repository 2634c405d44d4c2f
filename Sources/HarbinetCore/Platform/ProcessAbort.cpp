// A one-way switch that ends every child process a runner is waiting on, for application quit.
#include "Platform/ProcessAbort.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>

namespace harbinet {

ProcessAbort::ProcessAbort() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "Can't create the abort pipe");
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
}

ProcessAbort::~ProcessAbort() {
    ::close(readEnd_);
    ::close(writeEnd_);
}

void ProcessAbort::abort() {
    const char byte = 1;
    // A full pipe (many aborts) is already readable, so a failed write changes nothing.
    [[maybe_unused]] const auto written = ::write(writeEnd_, &byte, 1);
}

bool ProcessAbort::aborted() const {
    pollfd fd{readEnd_, POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}

} // namespace harbinet
