// What the backends and programs need of the operating system besides a
// window: the program's folder, file lookups, local time, a monotonic clock,
// a seed and pauses to a deadline. One implementation per system is linked:
// platform/posix/ or platform/win32/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/raster/backend.h"

namespace quirandel {

// The folder of the running executable, with '/' between its parts, without
// a trailing '/' unless it is the root ("/", "C:/"); nothing when it cannot
// be read.
std::optional<std::string> FolderOfProgram();

// Whether `path` names a regular file, without ever opening it: a missing
// path, a folder or anything that is not an ordinary file is NoFile; Failed
// when the lookup itself fails (no permission, a name too long, a loop of
// links...).
FileLookup LookUpPath(const std::string& path);

// Local calendar time, with the fraction of a second.
LocalTime LocalNow();

// Nanoseconds on a clock that only moves forward, unmoved by clock changes.
std::int64_t MonotonicNanoseconds();

// Blocks until the monotonic clock reaches `nanoseconds`.
void SleepUntil(std::int64_t nanoseconds);

// A seed that differs between runs: the wall clock mixed with the process.
std::uint64_t SeedFromClock();

}  // namespace quirandel
