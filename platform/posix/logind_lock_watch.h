// logind's word that the session is about to lock or the system to sleep:
// the session's Lock (and Unlock) and the manager's PrepareForSleep, read
// from the system bus without waiting and without a thread. Where there is
// no system bus, no logind or no libsystemd at build time, there is simply
// no watch.
#pragma once

#include <cstdint>
#include <memory>

namespace quirandel {

class LogindLockWatch {
  public:
    // Null when the system bus cannot be reached.
    static std::unique_ptr<LogindLockWatch> Open();
    virtual ~LogindLockWatch() = default;
    // Reads what came on the bus; never waits.
    virtual void Poll(std::int64_t nowNs) = 0;
    // Lock came a moment ago (its locker may still be coming), or the
    // system is going to sleep or waking from it.
    virtual bool LockWanted(std::int64_t nowNs) const = 0;
};

}  // namespace quirandel
