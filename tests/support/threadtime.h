#pragma once

#include <chrono>
#include <ctime>

// CPU time of the calling thread: the other processes of a busy machine, and a thread that is
// not let run, do not count against what is measured.
inline std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

inline double ms(std::chrono::nanoseconds d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double threadCpuMs()
{
    return ms(threadCpuTime());
}
