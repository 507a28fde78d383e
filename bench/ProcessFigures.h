#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>

// What the large benchmarks report of their own process. Linux only.
namespace sw::bench {

// VmRSS or VmHWM of this process, in MiB.
inline double statusMiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field) + 1)) / 1024.0;
    }
    return 0;
}

// CPU seconds of the whole process so far, every thread's.
inline double processCpuSeconds()
{
    rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts a new peak: VmHWM drops to the current RSS.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace sw::bench
