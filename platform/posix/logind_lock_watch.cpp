#include "platform/posix/logind_lock_watch.h"

#if QUIRANDEL_HAVE_SD_BUS
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#endif

namespace quirandel {

#if QUIRANDEL_HAVE_SD_BUS
namespace {

// How long after Lock, or after waking, a locker has to take the input
// before the show takes it back.
constexpr std::int64_t kLockerArrivesNs = 5'000'000'000;

constexpr const char* kLogind = "org.freedesktop.login1";

class SdBusLockWatch final : public LogindLockWatch {
  public:
    explicit SdBusLockWatch(sd_bus* bus) : bus_(bus) {}
    ~SdBusLockWatch() override {
        sd_bus_slot_unref(lock_);
        sd_bus_slot_unref(unlock_);
        sd_bus_slot_unref(sleep_);
        // Not flushed: nothing of ours is worth waiting for a bus.
        sd_bus_close_unref(bus_);
    }
    SdBusLockWatch(const SdBusLockWatch&) = delete;
    SdBusLockWatch& operator=(const SdBusLockWatch&) = delete;

    bool Watch(const char* sessionPath) {
        if (sessionPath != nullptr &&
            (sd_bus_match_signal_async(bus_, &lock_, kLogind, sessionPath,
                                       "org.freedesktop.login1.Session", "Lock", OnLock, nullptr,
                                       this) < 0 ||
             sd_bus_match_signal_async(bus_, &unlock_, kLogind, sessionPath,
                                       "org.freedesktop.login1.Session", "Unlock", OnUnlock,
                                       nullptr, this) < 0)) {
            return false;
        }
        return sd_bus_match_signal_async(bus_, &sleep_, kLogind, "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "PrepareForSleep",
                                         OnSleep, nullptr, this) >= 0;
    }

    void Poll(std::int64_t nowNs) override {
        if (bus_ == nullptr) return;
        now_ = nowNs;
        for (int round = 0; round < 64; ++round) {
            const int processed = sd_bus_process(bus_, nullptr);
            if (processed == 0) return;
            if (processed < 0) {
                // The bus went away: there is nothing more to hear.
                sd_bus_close(bus_);
                return;
            }
        }
    }

    bool LockWanted(std::int64_t nowNs) const override {
        if (sleeping_) return true;
        return since_ && nowNs - *since_ < kLockerArrivesNs;
    }

  private:
    static int OnLock(sd_bus_message*, void* self, sd_bus_error*) {
        auto* watch = static_cast<SdBusLockWatch*>(self);
        watch->since_ = watch->now_;
        return 0;
    }
    static int OnUnlock(sd_bus_message*, void* self, sd_bus_error*) {
        static_cast<SdBusLockWatch*>(self)->since_.reset();
        return 0;
    }
    static int OnSleep(sd_bus_message* message, void* self, sd_bus_error*) {
        auto* watch = static_cast<SdBusLockWatch*>(self);
        int going = 0;
        if (sd_bus_message_read(message, "b", &going) < 0) return 0;
        watch->sleeping_ = going != 0;
        // Lockers that lock on sleep do it before the system sleeps; on
        // waking they are still being shown.
        watch->since_ = watch->now_;
        return 0;
    }

    sd_bus* bus_;
    sd_bus_slot* lock_ = nullptr;
    sd_bus_slot* unlock_ = nullptr;
    sd_bus_slot* sleep_ = nullptr;
    std::int64_t now_ = 0;
    bool sleeping_ = false;
    std::optional<std::int64_t> since_;
};

// This process's session as logind names it, or the one the session's
// environment names.
char* SessionPath() {
    char* session = nullptr;
    if (sd_pid_get_session(getpid(), &session) < 0) {
        const char* named = std::getenv("XDG_SESSION_ID");
        if (named == nullptr || *named == '\0') return nullptr;
        session = strdup(named);
    }
    char* path = nullptr;
    if (session != nullptr &&
        sd_bus_path_encode("/org/freedesktop/login1/session", session, &path) < 0) {
        path = nullptr;
    }
    std::free(session);
    return path;
}

}  // namespace

std::unique_ptr<LogindLockWatch> LogindLockWatch::Open() {
    // Connecting to a bus that is not there fails at once.
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return nullptr;
    auto watch = std::make_unique<SdBusLockWatch>(bus);
    char* path = SessionPath();
    const bool watching = watch->Watch(path);
    std::free(path);
    if (!watching) return nullptr;
    return watch;
}

#else

std::unique_ptr<LogindLockWatch> LogindLockWatch::Open() {
    return nullptr;
}

#endif

}  // namespace quirandel
