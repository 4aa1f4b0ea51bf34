// Times a launch on a Wayland compositor from outside, for bench/wayland.py,
// the way quirandel-desktop-probe does on X11: from fork until the title's
// gold is on the output. It follows the output through the compositor's
// screencopy protocol: each copy of a band across the title waits for the
// band to change (copy_with_damage), so every frame the compositor renders
// there is seen, and none is waited for in vain. The time is the frame's
// presentation time, where the compositor gives one on the same clock.
// Results are printed as "key value" lines; the program is then ended with
// SIGTERM.
//
//   quirandel-wayland-probe launch "X,Y WxH" -- PROGRAM [ARGS...]
//       the band, in the first output's logical pixels (grim's -g form).
//   quirandel-wayland-probe figure "X,Y WxH" SERVER_PID SECONDS -- PROGRAM [ARGS...]
//       launch and title card as above; from one second after the title
//       card's pause (3 s), the figure's pause from the strokes of two
//       seconds (frames the compositor drew with something changed: the
//       show commits once a stroke, slower than the output's frames); then
//       over SECONDS the CPU of the program and of the server, the strokes
//       that makes, the program's wake-ups, and its peak RSS.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/probe_process.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace {

using namespace quirandel::probe;

constexpr double kTimeoutSeconds = 30;

struct Globals {
    wl_shm* shm = nullptr;
    wl_output* output = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto& globals = *static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        globals.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && globals.output == nullptr) {
        globals.output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               version >= 2) {
        globals.screencopy = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 2));
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// One copy of the band: its buffer's shape, then ready (with the frame's
// presentation time) or failed.
struct Copy {
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    bool described = false;
    bool ready = false;
    bool failed = false;
    double presented = 0;
};

void OnBuffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width,
              uint32_t height, uint32_t stride) {
    auto& copy = *static_cast<Copy*>(data);
    copy.format = format;
    copy.width = width;
    copy.height = height;
    copy.stride = stride;
    copy.described = true;
}

void OnFlags(void*, zwlr_screencopy_frame_v1*, uint32_t) {}

void OnReady(void* data, zwlr_screencopy_frame_v1*, uint32_t secondsHigh, uint32_t secondsLow,
             uint32_t nanoseconds) {
    auto& copy = *static_cast<Copy*>(data);
    copy.presented = double((uint64_t(secondsHigh) << 32) | secondsLow) + nanoseconds / 1e9;
    copy.ready = true;
}

void OnFailed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Copy*>(data)->failed = true;
}

void OnDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}

const zwlr_screencopy_frame_v1_listener kFrameListener = {OnBuffer, OnFlags, OnReady, OnFailed,
                                                          OnDamage};

// The shared memory every copy lands in.
struct Band {
    wl_buffer* buffer = nullptr;
    uint8_t* pixels = nullptr;
    std::size_t bytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
};

Band MakeBand(wl_shm* shm, const Copy& shape) {
    Band band;
    band.width = shape.width;
    band.height = shape.height;
    band.stride = shape.stride;
    band.bytes = std::size_t(shape.stride) * shape.height;
    const int fd = memfd_create("quirandel-probe", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(band.bytes)) != 0) Fail("cannot make shared memory");
    void* map = mmap(nullptr, band.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) Fail("cannot map shared memory");
    band.pixels = static_cast<uint8_t*>(map);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(band.bytes));
    band.buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(shape.width), int32_t(shape.height),
                                            int32_t(shape.stride), shape.format);
    wl_shm_pool_destroy(pool);
    close(fd);
    return band;
}

// Gold as the captions draw it: the backdrop's blues never have red or
// green that high. 32-bit pixels, blue in the lowest byte (XRGB or ARGB).
bool ShowsGold(const Band& band) {
    for (uint32_t y = 0; y < band.height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(band.pixels + std::size_t(y) * band.stride);
        for (uint32_t x = 0; x < band.width; ++x) {
            const uint32_t red = (row[x] >> 16) & 0xFF;
            const uint32_t green = (row[x] >> 8) & 0xFF;
            const uint32_t blue = row[x] & 0xFF;
            if (red >= 0xC8 && green >= 0x96 && blue <= 0x50) return true;
        }
    }
    return false;
}

// SIGTERM, with ten seconds to end.
void End(pid_t pid) {
    Terminate(pid, 10);
}

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class Watcher {
  public:
    explicit Watcher(const Box& box) {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) Fail("no Wayland compositor (WAYLAND_DISPLAY)");
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &kRegistryListener, &globals_);
        wl_display_roundtrip(display_);
        if (globals_.shm == nullptr || globals_.output == nullptr || globals_.screencopy == nullptr)
            Fail("the compositor offers no screencopy (version 2) of an output");
        Watch(box);
    }

    // Copies `box` from now on. A first copy gives its shape (and, the first
    // time, starts the compositor's count of damage for this client).
    void Watch(const Box& box) {
        box_ = box;
        if (band_.buffer != nullptr) {
            wl_buffer_destroy(band_.buffer);
            munmap(band_.pixels, band_.bytes);
        }
        Copy first;
        zwlr_screencopy_frame_v1* frame = Capture(first);
        while (!first.described && wl_display_dispatch(display_) >= 0) {
        }
        if (!first.described) Fail("the compositor described no buffer for the band");
        band_ = MakeBand(globals_.shm, first);
        zwlr_screencopy_frame_v1_copy(frame, band_.buffer);
        Await(first, frame, Now() + kTimeoutSeconds);
    }

    // Waits for the band to change, up to `deadline`; true with the band's
    // new pixels in hand and `presented` set.
    bool NextChange(double deadline, double& presented) {
        Copy copy;
        zwlr_screencopy_frame_v1* frame = Capture(copy);
        zwlr_screencopy_frame_v1_copy_with_damage(frame, band_.buffer);
        if (!Await(copy, frame, deadline)) return false;
        presented = copy.presented;
        return true;
    }

    bool ShowsTitle() const { return ShowsGold(band_); }

  private:
    zwlr_screencopy_frame_v1* Capture(Copy& copy) {
        zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
            globals_.screencopy, 0, globals_.output, box_.x, box_.y, box_.width, box_.height);
        zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &copy);
        wl_display_flush(display_);
        return frame;
    }

    bool Await(Copy& copy, zwlr_screencopy_frame_v1* frame, double deadline) {
        while (!copy.ready && !copy.failed && Now() < deadline) {
            if (wl_display_dispatch(display_) < 0) Fail("the compositor went away");
        }
        zwlr_screencopy_frame_v1_destroy(frame);
        if (copy.failed) Fail("the compositor failed a copy of the band");
        return copy.ready;
    }

    Box box_;
    wl_display* display_ = nullptr;
    Globals globals_;
    Band band_;
};

// Starts the program and waits for its title card; prints when it came.
pid_t LaunchToTitle(Watcher& watcher, char** argv, double& launch) {
    launch = Now();
    const pid_t pid = Launch(argv);
    const double deadline = launch + kTimeoutSeconds;
    double presented = 0;
    for (;;) {
        if (!watcher.NextChange(deadline, presented)) {
            End(pid);
            Fail("the title card did not come");
        }
        if (watcher.ShowsTitle()) break;
    }
    const double seen = Now();
    // wlroots presents on the monotonic clock; any other clock is taken
    // as unknown and the time of the copy's arrival stands.
    const bool onOurClock = presented >= launch && presented <= seen;
    std::printf("title_s %.6f\n", (onOurClock ? presented : seen) - launch);
    std::printf("seen_s %.6f\n", seen - launch);
    std::fflush(stdout);
    return pid;
}

int ProbeLaunch(const Box& band, char** argv) {
    Watcher watcher(band);
    double launch = 0;
    End(LaunchToTitle(watcher, argv, launch));
    return 0;
}

constexpr double kTitleCardSeconds = 3;

// Watching makes the compositor draw every frame (each copy asks for one),
// so the strokes are counted in a short window, and the CPU is measured
// after it, unwatched: the pause stays the same for the whole figure.
int ProbeFigure(const Box& band, pid_t server, double seconds, char** argv) {
    Watcher watcher(band);
    double launch = 0;
    const pid_t pid = LaunchToTitle(watcher, argv, launch);
    // Damage anywhere counts: a pixel's copy a frame costs the compositor
    // least.
    watcher.Watch(Box{0, 0, 1, 1});
    const double countFrom = launch + kTitleCardSeconds + 1;
    double presented = 0;
    while (Now() < countFrom) {
        watcher.NextChange(countFrom, presented);
    }
    long counted = 0;
    while (watcher.NextChange(countFrom + kStrokeCountSeconds, presented)) {
        ++counted;
    }
    if (counted == 0) {
        End(pid);
        Fail("no strokes came");
    }
    PrintUnwatchedLoad(pid, server, counted, seconds);
    End(pid);
    return 0;
}

// "X,Y WxH", of a size.
bool ParseBox(const char* text, Box& box) {
    return std::sscanf(text, "%d,%d %dx%d", &box.x, &box.y, &box.width, &box.height) == 4 &&
           box.width > 0 && box.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Box band;
    if (argc >= 5 && std::strcmp(argv[1], "launch") == 0 && std::strcmp(argv[3], "--") == 0 &&
        ParseBox(argv[2], band)) {
        return ProbeLaunch(band, argv + 4);
    }
    if (argc >= 7 && std::strcmp(argv[1], "figure") == 0 && std::strcmp(argv[5], "--") == 0 &&
        ParseBox(argv[2], band)) {
        return ProbeFigure(band, pid_t(std::atol(argv[3])), std::atof(argv[4]), argv + 6);
    }
    std::fprintf(stderr,
                 "usage: quirandel-wayland-probe launch \"X,Y WxH\" -- PROGRAM [ARGS...]\n"
                 "       quirandel-wayland-probe figure \"X,Y WxH\" SERVER_PID SECONDS -- "
                 "PROGRAM [ARGS...]\n");
    return 2;
}
