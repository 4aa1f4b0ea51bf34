// What logind says on the system bus when a session is to lock or the
// system to sleep, said for the tests on a bus of their own (there is no
// logind where they run): takes logind's name on the bus named by
// DBUS_SYSTEM_BUS_ADDRESS and sends one signal.
//
//   test_logind_signals Lock PID    the session of process PID is to lock
//   test_logind_signals Sleep       PrepareForSleep(true)
//   test_logind_signals Wake        PrepareForSleep(false)
//
// The session is the one logind has for PID, else XDG_SESSION_ID, as the
// program finds its own. Prints "sent" and exits 0 once the signal is out.
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string SessionOf(pid_t pid) {
    char* session = nullptr;
    if (sd_pid_get_session(pid, &session) >= 0) {
        std::string name = session;
        std::free(session);
        return name;
    }
    const char* named = std::getenv("XDG_SESSION_ID");
    return named != nullptr ? named : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string what = argv[1];
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0 || sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) {
        std::puts("no bus");
        return 1;
    }
    int sent = -1;
    if (what == "Lock" && argc > 2) {
        char* path = nullptr;
        const std::string session = SessionOf(pid_t(std::atoi(argv[2])));
        if (sd_bus_path_encode("/org/freedesktop/login1/session", session.c_str(), &path) >= 0) {
            sent = sd_bus_emit_signal(bus, path, "org.freedesktop.login1.Session", "Lock", "");
            std::free(path);
        }
    } else if (what == "Sleep" || what == "Wake") {
        sent = sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                  "PrepareForSleep", "b", what == "Sleep" ? 1 : 0);
    }
    sd_bus_flush(bus);
    sd_bus_flush_close_unref(bus);
    std::puts(sent >= 0 ? "sent" : "not sent");
    return sent >= 0 ? 0 : 1;
}
