// Watches a display program from outside while it runs on an X server, for
// bench/desktop.sh. It starts the program itself (so "launch" is the moment
// of fork), follows every drawing operation on the screen through the X
// Damage extension (the show presents once per stroke, so one operation is
// one stroke), reads CPU times and peak memory from /proc, and clicks with
// XTest. Results are printed as "key value" lines.
//
//   quirandel-desktop-probe show SERVER_PID -- PROGRAM [ARGS...]
//       launch, title card on screen, the first figure (strokes, pace, CPU),
//       peak RSS, then a click and the time until the process has ended.
//   quirandel-desktop-probe launch SERVER_PID -- PROGRAM [ARGS...]
//       launch and title card on screen only, with the CPU and peak RSS
//       so far, then a click among the first strokes and the time until the
//       process has ended.
//   quirandel-desktop-probe peer SERVER_PID SECONDS -- PROGRAM [ARGS...]
//       launch, first pixels, then CPU over SECONDS after one second of
//       warm-up, peak RSS; ended with SIGTERM.
//   quirandel-desktop-probe pace SERVER_PID SECONDS -- PROGRAM [ARGS...]
//       launch and title card, the first figure's pause from its strokes
//       over two seconds from one second after the title card's clear,
//       then, no longer watching, CPU over SECONDS and the strokes that
//       makes, the program's wake-ups and peak RSS; ended with SIGTERM. As
//       quirandel-wayland-probe's figure mode on Wayland, which cannot
//       watch for free.
//   quirandel-desktop-probe saver SERVER_PID -- PROGRAM --root [ARGS...]
//       the display program: launch and title card on the root window,
//       with the CPU and peak RSS so far, then SIGTERM at once (in the
//       title card's pause) and the time until the process has ended.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/probe_process.h"

namespace {

// The rest between two figures; a gap this long between drawing operations
// can only be that rest.
constexpr double kRestSeconds = 1.0;
constexpr double kLaunchTimeoutSeconds = 20;
constexpr double kFigureTimeoutSeconds = 90;
// Click this long after the next figure has started: well inside a pause.
constexpr double kClickDelaySeconds = 0.2;

using namespace quirandel::probe;

struct CpuSample {
    double time = 0;
    double program = 0;
    double server = 0;
};

class Watcher {
  public:
    Watcher() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) Fail("cannot open the display");
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error)) Fail("no Damage extension");
        root_ = DefaultRootWindow(display_);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, root_, &attributes);
        width_ = attributes.width;
        height_ = attributes.height;
        // Raw rectangles: one event per operation, however small.
        damage_ = XDamageCreate(display_, root_, XDamageReportRawRectangles);
        // What the server reports of the time before the program starts is
        // none of its drawing.
        XSync(display_, True);
    }
    ~Watcher() { XCloseDisplay(display_); }

    // No more damage reports: the server's work for them ends.
    void Unwatch() {
        XDamageDestroy(display_, damage_);
        XSync(display_, True);
    }

    struct Operation {
        double time;
        bool fullScreen;
    };

    // The next drawing operation, or nothing when `until` passes first.
    std::optional<Operation> Next(double until) {
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != damageEvent_ + XDamageNotify) continue;
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                // Several rectangles of one operation: count the last.
                if (damage.more) continue;
                const bool full = damage.area.width >= width_ && damage.area.height >= height_;
                return Operation{Now(), full};
            }
            const double left = until - Now();
            if (left <= 0) return std::nullopt;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, int(left * 1000) + 1);
        }
    }

    // Whether any pixel of the title card's gold (255, 200, 0) shows in the
    // band where its middle line is drawn. Fully covered glyph pixels are
    // exactly that colour.
    bool GoldShows() {
        const int x = width_ / 2 - 400;
        const int y = height_ / 2 - 70;
        const int w = 900;
        const int h = 100;
        XImage* image = XGetImage(display_, root_, x, y, w, h, AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        bool found = false;
        for (int row = 0; row < h && !found; ++row) {
            for (int col = 0; col < w; ++col) {
                if ((XGetPixel(image, col, row) & 0xFFFFFF) == 0xFFC800) {
                    found = true;
                    break;
                }
            }
        }
        XDestroyImage(image);
        return found;
    }

    void Click() {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }

  private:
    Display* display_ = nullptr;
    Window root_ = 0;
    Damage damage_ = 0;
    int damageEvent_ = 0;
    int width_ = 0;
    int height_ = 0;
};

void Print(const char* key, double value) {
    std::printf("%s %.6f\n", key, value);
}

void Print(const char* key, long value) {
    std::printf("%s %ld\n", key, value);
}

CpuSample Sample(pid_t program, pid_t server) {
    return {Now(), CpuSeconds(program), CpuSeconds(server)};
}

void EndWith(pid_t pid, int signal) {
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Waits from launch until the title card's gold is on the screen.
void AwaitTitle(Watcher& watcher, pid_t pid, double launch) {
    const double deadline = launch + kLaunchTimeoutSeconds;
    for (;;) {
        if (!watcher.Next(std::min(deadline, Now() + 0.05))) {
            if (Exited(pid)) Fail("the program ended before its title card (another copy?)");
            if (Now() > deadline) Fail("no title card on the screen");
            continue;
        }
        if (watcher.GoldShows()) return;
    }
}

// The time of the full-screen operation that clears the title card (an
// exposure may repaint the card in full: the clear is the one after which
// the gold is gone).
double AwaitTitleCleared(Watcher& watcher, double deadline) {
    std::optional<Watcher::Operation> op;
    do {
        op = watcher.Next(deadline);
        if (!op) Fail("the title card was never cleared");
    } while (!op->fullScreen || watcher.GoldShows());
    return op->time;
}

// Clicks and returns the seconds until the process has ended.
double ClickAndAwaitExit(Watcher& watcher, pid_t pid, rusage* usage = nullptr) {
    const double click = Now();
    watcher.Click();
    while (!Exited(pid, usage)) {
        if (Now() - click > 10) {
            EndWith(pid, SIGKILL);
            Fail("the program did not end after a click");
        }
        usleep(500);
    }
    return Now() - click;
}

int ProbeLaunch(pid_t server, char** argv) {
    Watcher watcher;
    const double launch = Now();
    const pid_t pid = Launch(argv);
    AwaitTitle(watcher, pid, launch);
    Print("title_s", Now() - launch);
    Print("cpu_program_s", CpuSeconds(pid));
    Print("cpu_server_s", CpuSeconds(server));
    Print("vmhwm_kb", StatusValue(pid, "VmHWM"));
    AwaitTitleCleared(watcher, Now() + kFigureTimeoutSeconds);
    // Somewhere in the first strokes, at a phase of the pause that varies
    // from run to run.
    const double clickAt = Now() + 0.3 + double(pid % 100) / 1000;
    while (watcher.Next(clickAt)) {
    }
    Print("click_to_exit_s", ClickAndAwaitExit(watcher, pid));
    return 0;
}

int ProbeShow(pid_t server, char** argv) {
    Watcher watcher;
    const double launch = Now();
    const pid_t pid = Launch(argv);
    AwaitTitle(watcher, pid, launch);
    Print("title_s", Now() - launch);

    // The title card's clear, then the first figure up to the clear that
    // starts the next pass.
    const double deadline = Now() + kFigureTimeoutSeconds;
    std::optional<Watcher::Operation> op;
    const double titleCleared = AwaitTitleCleared(watcher, deadline);

    long strokes = 0;
    CpuSample first;
    CpuSample last;
    double nextClear = 0;
    for (;;) {
        op = watcher.Next(deadline);
        if (!op) Fail("the first figure did not end in time");
        if (op->fullScreen) {
            nextClear = op->time;
            break;
        }
        last = Sample(pid, server);
        if (strokes++ == 0) first = last;
    }
    if (strokes < 2) Fail("the first figure drew fewer than two strokes");
    Print("title_cleared_s", titleCleared - launch);
    Print("strokes", strokes);
    Print("first_stroke_s", first.time - launch);
    Print("last_stroke_s", last.time - launch);
    Print("next_clear_s", nextClear - launch);
    Print("figure_cpu_program_s", last.program - first.program);
    Print("figure_cpu_server_s", last.server - first.server);
    Print("rest_gap_s", nextClear - last.time);
    Print("expected_rest_s", kRestSeconds);
    Print("vmhwm_kb", StatusValue(pid, "VmHWM"));
    Print("cpu_total_program_s", CpuSeconds(pid));

    // A click inside a pause of the next figure, then the end of the process.
    while (watcher.Next(nextClear + kClickDelaySeconds)) {
    }
    rusage usage{};
    Print("click_to_exit_s", ClickAndAwaitExit(watcher, pid, &usage));
    Print("maxrss_kb", long(usage.ru_maxrss));
    return 0;
}

int ProbeSaver(pid_t server, char** argv) {
    Watcher watcher;
    const double launch = Now();
    const pid_t pid = Launch(argv);
    AwaitTitle(watcher, pid, launch);
    Print("title_s", Now() - launch);
    Print("cpu_program_s", CpuSeconds(pid));
    Print("cpu_server_s", CpuSeconds(server));
    Print("vmhwm_kb", StatusValue(pid, "VmHWM"));
    const double signalled = Now();
    if (!Terminate(pid, 10)) Fail("the program did not end on SIGTERM");
    Print("signal_to_exit_s", Now() - signalled);
    return 0;
}

int ProbePeer(pid_t server, double seconds, char** argv) {
    Watcher watcher;
    const double launch = Now();
    const pid_t pid = Launch(argv);
    if (!watcher.Next(launch + kLaunchTimeoutSeconds)) Fail("the peer drew nothing");
    Print("first_pixels_s", Now() - launch);
    // Warm-up: the peer's own start-up is not part of its steady cost.
    while (watcher.Next(launch + 1.0)) {
    }
    const CpuSample start = Sample(pid, server);
    long operations = 0;
    while (watcher.Next(start.time + seconds))
        ++operations;
    const CpuSample end = Sample(pid, server);
    if (Exited(pid)) Fail("the peer ended by itself");
    Print("wall_s", end.time - start.time);
    Print("operations", operations);
    Print("cpu_program_s", end.program - start.program);
    Print("cpu_server_s", end.server - start.server);
    Print("vmhwm_kb", StatusValue(pid, "VmHWM"));
    EndWith(pid, SIGTERM);
    return 0;
}

// The figure's pause from its strokes over two seconds, from one second
// after the title card's clear; then its load, unwatched.
int ProbePace(pid_t server, double seconds, char** argv) {
    Watcher watcher;
    const double launch = Now();
    const pid_t pid = Launch(argv);
    AwaitTitle(watcher, pid, launch);
    Print("title_s", Now() - launch);
    const double countFrom = AwaitTitleCleared(watcher, Now() + kFigureTimeoutSeconds) + 1;
    while (watcher.Next(countFrom)) {
    }
    long counted = 0;
    while (watcher.Next(countFrom + kStrokeCountSeconds)) {
        ++counted;
    }
    watcher.Unwatch();
    if (counted == 0) {
        EndWith(pid, SIGKILL);
        Fail("no strokes came");
    }
    PrintUnwatchedLoad(pid, server, counted, seconds);
    EndWith(pid, SIGTERM);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t dashes = 0;
    while (dashes < args.size() && args[dashes] != "--")
        ++dashes;
    if (dashes + 1 >= args.size() || dashes < 2) {
        std::fprintf(stderr,
                     "usage: quirandel-desktop-probe show SERVER_PID -- PROGRAM [ARGS...]\n"
                     "       quirandel-desktop-probe launch SERVER_PID -- PROGRAM [ARGS...]\n"
                     "       quirandel-desktop-probe peer SERVER_PID SECONDS -- PROGRAM "
                     "[ARGS...]\n"
                     "       quirandel-desktop-probe pace SERVER_PID SECONDS -- PROGRAM "
                     "[ARGS...]\n"
                     "       quirandel-desktop-probe saver SERVER_PID -- PROGRAM --root "
                     "[ARGS...]\n");
        return 2;
    }
    char** program = argv + 1 + dashes + 1;
    const pid_t server = pid_t(std::atol(args[1].c_str()));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (args[0] == "show" && dashes == 2) return ProbeShow(server, program);
    if (args[0] == "launch" && dashes == 2) return ProbeLaunch(server, program);
    if (args[0] == "saver" && dashes == 2) return ProbeSaver(server, program);
    if (args[0] == "pace" && dashes == 3)
        return ProbePace(server, std::atof(args[2].c_str()), program);
    if (args[0] == "peer" && dashes == 3)
        return ProbePeer(server, std::atof(args[2].c_str()), program);
    std::fprintf(stderr, "quirandel-desktop-probe: unknown mode %s\n", args[0].c_str());
    return 2;
}
