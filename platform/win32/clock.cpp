// Clocks, pauses and the seed on Windows. Pauses sleep to within a
// millisecond of their end only while the timer period is 1 ms
// (TimerPeriod, held by the desktop backend); the pause schedule then
// absorbs what a sleep overshoots.
#include <windows.h>

#include "platform/system/system.h"

namespace quirandel {

namespace {

std::int64_t CounterFrequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

}  // namespace

LocalTime LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    LocalTime time;
    time.year = now.wYear;
    time.month = now.wMonth;
    time.day = now.wDay;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond + now.wMilliseconds / 1000.0;
    return time;
}

std::int64_t MonotonicNanoseconds() {
    const std::int64_t frequency = CounterFrequency();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // In two parts, so the product cannot overflow.
    const std::int64_t seconds = counter.QuadPart / frequency;
    const std::int64_t rest = counter.QuadPart % frequency;
    return seconds * 1000000000 + rest * 1000000000 / frequency;
}

void SleepUntil(std::int64_t nanoseconds) {
    for (std::int64_t now = MonotonicNanoseconds(); now < nanoseconds;
         now = MonotonicNanoseconds()) {
        Sleep(DWORD((nanoseconds - now + 999999) / 1000000));
    }
}

std::uint64_t SeedFromClock() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t ticks = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return ticks ^ (std::uint64_t(GetCurrentProcessId()) << 32);
}

}  // namespace quirandel
