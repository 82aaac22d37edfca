// What the benchmarks read of their own process's memory.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace bench {

// A number of kilobytes from /proc/self/status ("VmHWM", the peak resident memory since the
// program started or since the peak was last reset; "VmRSS", the resident memory now); -1 when
// the system does not say.
inline long statusKb(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    const std::string start = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(start))
            return std::stol(line.substr(start.size()));
    return -1;
}

} // namespace bench
