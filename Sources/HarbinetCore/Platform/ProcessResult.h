// How one child process ended and everything it wrote.
#pragma once

#include <string>

namespace harbinet {

struct ProcessResult {
    enum class Ending {
        exited,    // the child called exit; `status` is its exit status
        signalled, // a signal ended the child; `status` is the signal number
        timedOut,  // the runner killed the child's process group at the deadline
        aborted,   // the runner killed the child's process group because the abort hook fired
    };

    Ending ending = Ending::exited;
    int status = 0;
    std::string standardOutput; // raw bytes, not checked for UTF-8
    std::string standardError;  // raw bytes, not checked for UTF-8

    bool succeeded() const { return ending == Ending::exited && status == 0; }

    friend bool operator==(const ProcessResult&, const ProcessResult&) = default;
};

} // namespace harbinet
