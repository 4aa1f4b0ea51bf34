// The services of platform/system/system.h in a browser: the page's folder
// and files on its server, the browser's clocks and random source, pauses
// that let the page run meanwhile.
#include <emscripten.h>

#include <cmath>
#include <string>

#include "platform/system/system.h"
#include "platform/web/browser.h"

namespace quirandel {

std::optional<std::string> FolderOfProgram() {
    std::string folder(64, '\0');
    int length = quirandel_web_program_folder(folder.data(), int(folder.size()) + 1);
    if (length < 0) return std::nullopt;
    if (std::size_t(length) > folder.size()) {
        folder.resize(std::size_t(length));
        length = quirandel_web_program_folder(folder.data(), length + 1);
    }
    folder.resize(std::size_t(length));
    return folder;
}

FileLookup LookUpPath(const std::string& path) {
    switch (quirandel_web_look_up(path.c_str())) {
        case 0:
            return FileLookup::RegularFile;
        case 1:
            return FileLookup::NoFile;
        default:
            return FileLookup::Failed;
    }
}

LocalTime LocalNow() {
    double fields[6] = {};
    quirandel_web_local_time(fields);
    LocalTime now;
    now.year = int(fields[0]);
    now.month = int(fields[1]);
    now.day = int(fields[2]);
    now.hour = int(fields[3]);
    now.minute = int(fields[4]);
    now.second = fields[5];
    return now;
}

std::int64_t MonotonicNanoseconds() {
    return std::int64_t(std::llround(quirandel_web_monotonic_ms() * 1e6));
}

// The show's code waits here as if blocked; the browser goes on drawing and
// handling input meanwhile.
void SleepUntil(std::int64_t nanoseconds) {
    const std::int64_t left = nanoseconds - MonotonicNanoseconds();
    if (left <= 0) return;
    emscripten_sleep(unsigned((left + 999999) / 1000000));
}

// From the browser's random source: the clock would give two tabs started
// together the same figures.
std::uint64_t SeedFromClock() {
    std::uint32_t words[2] = {};
    quirandel_web_random_seed(words);
    return std::uint64_t(words[1]) << 32 | words[0];
}

}  // namespace quirandel
