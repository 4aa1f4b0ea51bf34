// What the Wayland tests need of a client of their own, as sway's headless
// seat has no input devices and Debian has no small full-screen client:
//   wayland_test_client click X Y WIDTH HEIGHT
//     a virtual pointer moved to (X, Y) of a WIDTH x HEIGHT layout, then a
//     left click;
//   wayland_test_client move X Y WIDTH HEIGHT
//     the same without the click: a pointer that comes, moves and goes;
//   wayland_test_client fullscreen
//     a white full-screen window that prints "shown" once it is, "key" for
//     every key it gets and "at X Y" wherever the pointer enters or moves
//     over it, until it is killed. It holds a virtual pointer all along so
//     the seat keeps a pointer when no click is under way.
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

// The full-screen window watches the seat from its first capabilities on.
bool watchSeat = false;
void WatchSeat(wl_seat* seat);

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto& globals = *static_cast<Globals*>(data);
    const std::string what = interface;
    if (what == wl_compositor_interface.name) {
        globals.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (what == wl_shm_interface.name) {
        globals.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (what == wl_seat_interface.name && globals.seat == nullptr) {
        globals.seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        if (watchSeat) WatchSeat(globals.seat);
    } else if (what == xdg_wm_base_interface.name) {
        globals.wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    } else if (what == zwlr_virtual_pointer_manager_v1_interface.name) {
        globals.pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

int Click(wl_display* display, const Globals& globals, int x, int y, int width, int height,
          bool press) {
    if (globals.pointers == nullptr) {
        std::fprintf(stderr, "no virtual pointers here\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    // Clients that get a pointer only now take it before the click.
    wl_display_roundtrip(display);
    usleep(300000);
    zwlr_virtual_pointer_v1_motion_absolute(pointer, 0, uint32_t(x), uint32_t(y), uint32_t(width),
                                            uint32_t(height));
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    // A moment between the move and the press, as a hand takes.
    usleep(100000);
    if (!press) {
        zwlr_virtual_pointer_v1_destroy(pointer);
        wl_display_roundtrip(display);
        return 0;
    }
    zwlr_virtual_pointer_v1_button(pointer, 1, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    usleep(50000);
    zwlr_virtual_pointer_v1_button(pointer, 2, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    return 0;
}

// What a run that ends leaves of its own, so a sanitized build finds no leak.
void Release(wl_display* display, wl_registry* registry, const Globals& globals) {
    if (globals.pointers != nullptr) zwlr_virtual_pointer_manager_v1_destroy(globals.pointers);
    if (globals.wmBase != nullptr) xdg_wm_base_destroy(globals.wmBase);
    if (globals.seat != nullptr) wl_seat_release(globals.seat);
    if (globals.shm != nullptr) wl_shm_destroy(globals.shm);
    if (globals.compositor != nullptr) wl_compositor_destroy(globals.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
}

// --- the full-screen window ---------------------------------------------------

struct Window {
    const Globals* globals = nullptr;
    wl_surface* surface = nullptr;
    int width = 0;
    int height = 0;
    bool drawn = false;
    int drawnWidth = 0;  // of the buffer last attached
    int drawnHeight = 0;
};

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Draw(Window& window) {
    const int width = window.width > 0 ? window.width : 640;
    const int height = window.height > 0 ? window.height : 480;
    const std::size_t bytes = std::size_t(width) * height * 4;
    const int fd = memfd_create("white", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) std::exit(1);
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) std::exit(1);
    std::memset(pixels, 0xFF, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(window.globals->shm, fd, int32_t(bytes));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(window.surface, buffer, 0, 0);
    wl_surface_damage_buffer(window.surface, 0, 0, width, height);
    wl_surface_commit(window.surface);
    window.drawn = true;
    window.drawnWidth = width;
    window.drawnHeight = height;
}

void OnPing(void*, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnXdgConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    auto& window = *static_cast<Window*>(data);
    // Full screen comes with a size of its own, maybe after a first one.
    if (!window.drawn || window.width != window.drawnWidth || window.height != window.drawnHeight)
        Draw(window);
}
const xdg_surface_listener kXdgSurfaceListener = {OnXdgConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto& window = *static_cast<Window*>(data);
    if (width > 0 && height > 0) {
        window.width = width;
        window.height = height;
    }
}
void OnToplevelClose(void*, xdg_toplevel*) {}
void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnToplevelBounds, OnToplevelCapabilities};

void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) {
    close(fd);
}
void OnKeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void OnKeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) Say("key");
}
void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

void SayWhere(wl_fixed_t x, wl_fixed_t y) {
    Say("at " + std::to_string(wl_fixed_to_int(x)) + " " + std::to_string(wl_fixed_to_int(y)));
}
void OnPointerEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    SayWhere(x, y);
}
void OnPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void OnPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    SayWhere(x, y);
}
void OnPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void OnPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void OnPointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener kPointerListener = {
    OnPointerEnter,        OnPointerLeave,       OnPointerMotion,     OnPointerButton,
    OnPointerAxis,         OnPointerFrame,       OnPointerAxisSource, OnPointerAxisStop,
    OnPointerAxisDiscrete, OnPointerAxisValue120};

void OnSeatCapabilities(void*, wl_seat* seat, uint32_t capabilities) {
    static bool pointer = false;
    static bool keyboard = false;
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0 && !pointer) {
        pointer = true;
        wl_pointer_add_listener(wl_seat_get_pointer(seat), &kPointerListener, nullptr);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && !keyboard) {
        keyboard = true;
        wl_keyboard_add_listener(wl_seat_get_keyboard(seat), &kKeyboardListener, nullptr);
    }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

void WatchSeat(wl_seat* seat) {
    wl_seat_add_listener(seat, &kSeatListener, nullptr);
}

int Fullscreen(wl_display* display, const Globals& globals) {
    if (globals.wmBase == nullptr || globals.seat == nullptr || globals.pointers == nullptr)
        return 1;
    xdg_wm_base_add_listener(globals.wmBase, &kWmBaseListener, nullptr);
    zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers, globals.seat);
    Window window;
    window.globals = &globals;
    window.surface = wl_compositor_create_surface(globals.compositor);
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(globals.wmBase, window.surface);
    xdg_surface_add_listener(surface, &kXdgSurfaceListener, &window);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &window);
    xdg_toplevel_set_title(toplevel, "white");
    xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(window.surface);
    while (wl_display_dispatch(display) >= 0) {
        static bool said = false;
        if (!said && window.drawn && window.width > 0) {
            Say("shown");
            said = true;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    Globals globals;
    const std::string mode = argc > 1 ? argv[1] : "";
    watchSeat = mode == "fullscreen";
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.compositor == nullptr || globals.shm == nullptr) {
        Release(display, registry, globals);
        return 1;
    }
    if ((mode == "click" || mode == "move") && argc == 6) {
        const int status = Click(display, globals, std::atoi(argv[2]), std::atoi(argv[3]),
                                 std::atoi(argv[4]), std::atoi(argv[5]), mode == "click");
        Release(display, registry, globals);
        return status;
    }
    if (mode == "fullscreen") return Fullscreen(display, globals);
    std::fprintf(stderr, "usage: wayland_test_client click|move X Y WIDTH HEIGHT | fullscreen\n");
    return 2;
}
