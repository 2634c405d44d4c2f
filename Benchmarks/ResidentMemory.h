// The resident memory of this process, for the benchmarks that report it as a counter.
#pragma once

#include <fstream>
#include <string>

namespace harbinet::benchData {

// Resident memory of this process in MiB, from /proc (0 where it cannot be read).
inline double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

} // namespace harbinet::benchData
