// How much more memory the process may map under an address-space limit
// (RLIMIT_AS, as `prlimit --as` or `ulimit -v` sets it). Libraries that
// crash when an allocation fails (fontconfig while it reads its
// configuration, the sound libraries as they load) are not started with
// less than they need left: the show goes on without them.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>

namespace quirandel {

// Bytes the process may still map; nothing when there is no limit or the
// mapped size cannot be read.
inline std::optional<std::uint64_t> AddressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (statm == nullptr) return std::nullopt;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    if (!read) return std::nullopt;
    const std::uint64_t mapped = pages * std::uint64_t(sysconf(_SC_PAGESIZE));
    return mapped >= limit.rlim_cur ? 0 : limit.rlim_cur - mapped;
}

// Whether `bytes` more may be mapped.
inline bool AddressSpaceFor(std::uint64_t bytes) {
    const std::optional<std::uint64_t> left = AddressSpaceLeft();
    return !left || *left >= bytes;
}

}  // namespace quirandel
