// Clocks, pauses and the seed on POSIX.
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/system.h"

namespace quirandel {

LocalTime LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    LocalTime time;
    // tm counts years from 1900 and months from 0; the seconds keep their fraction, so second 12
    // with 500000000 ns gives 12.5.
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec + now.tv_nsec / 1e9;
    return time;
}

std::int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An absolute deadline on the monotonic clock, as MonotonicNanoseconds gives it, so a signal that
// wakes the sleep only repeats the wait for the same instant.
void SleepUntil(std::int64_t nanoseconds) {
    const timespec due{time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

std::uint64_t SeedFromClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto nanoseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                             static_cast<std::uint64_t>(now.tv_nsec);
    // The process id in the high bits tells apart copies started in the same nanosecond.
    return nanoseconds ^ (static_cast<std::uint64_t>(getpid()) << 32);
}

}  // namespace quirandel
