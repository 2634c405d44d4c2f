// Where the start-up time goes. With HBT_TRACE_STARTUP=1 in the environment every phase mark
// writes one line "startup <ms since process start> <phase>" to stderr; without it a mark costs
// one cached check. The clock starts at the kernel's start time of the process, so the dynamic
// linker's work before `main` is counted too.
#pragma once

namespace harbinet::startupTrace {

// Milliseconds from the kernel's start of this process to now.
double millisecondsSinceProcessStart();

// The resident memory of this process in KiB (VmRSS), 0 when it cannot be read.
long long residentKilobytes();

// Writes the phase line when tracing is on.
void mark(const char* phase);

} // namespace harbinet::startupTrace
