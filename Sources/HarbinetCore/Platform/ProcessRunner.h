// Runs one program to its end and collects what it writes: the stand-in for the platform's task
// launcher.
//
// The program is started with posix_spawn from an absolute path and an argument vector, never
// through a shell, so no argument is ever parsed as shell syntax. It inherits the caller's
// standard input, environment and working directory, and no other descriptor. Its standard
// output and standard error are two pipes drained together with poll(), so a child that fills
// one pipe while the runner waits on the other cannot deadlock. The child leads a process group
// of its own; at the deadline, or when the abort hook fires, the whole group is killed (a script
// interpreter's own children included). The call blocks the calling thread until the child has
// been reaped; it is safe to call from several threads at once.
#pragma once

#include "Platform/ProcessResult.h"

#include <chrono>
#include <string>
#include <vector>

namespace harbinet {

class ProcessAbort;

namespace processRunner {

// Starts `executable` (an absolute path) with `arguments` (argv[1...]; argv[0] is the path).
// Throws std::invalid_argument for a relative path and std::system_error when the program can't
// be started (missing, not executable, too long an argument list).
ProcessResult run(const std::string& executable, const std::vector<std::string>& arguments,
                  std::chrono::milliseconds timeout, const ProcessAbort* abort = nullptr);

} // namespace processRunner
} // namespace harbinet
