#include "platform/wayland/wayland_backend.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/prefault.h"
#include "platform/posix/user_music.h"
#include "platform/sdl/music_player.h"
#include "platform/system/system.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/x11/x11_key_characters.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace quirandel {
namespace {

constexpr const char* kTitle = "QUIRANDEL";
constexpr const char* kAppId = "quirandel";
// Round trips to wait for a surface's first configure.
constexpr int kConfigureRoundTrips = 20;

void Complain(const char* what) {
    std::fprintf(stderr, "quirandel: %s\n", what);
}

// The pixels of one wl_buffer, mapped from a memory file of their own.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0;
    int height = 0;

    ~ShmBuffer() {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (pixels != nullptr) munmap(pixels, bytes);
    }
};

// A black buffer of `width` x `height` (memory files start zeroed), or null;
// `drawnIn`: mapped ahead for the run time to draw every pixel of.
std::unique_ptr<ShmBuffer> MakeBuffer(wl_shm* shm, int width, int height, bool drawnIn = false) {
    auto result = std::make_unique<ShmBuffer>();
    result->width = width;
    result->height = height;
    result->bytes = std::size_t(width) * std::size_t(height) * 4;
    const int fd = memfd_create("quirandel-screen", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, off_t(result->bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    void* map = mmap(nullptr, result->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    result->pixels = static_cast<std::uint32_t*>(map);
    if (drawnIn) PrefaultForWriting(map, result->bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(result->bytes));
    result->buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return result;
}

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// The socket WAYLAND_DISPLAY names, as libwayland finds it; empty when
// there is none to find.
std::string NamedSocket() {
    if (!Named("WAYLAND_DISPLAY")) return {};
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display[0] == '/') return display;
    if (!Named("XDG_RUNTIME_DIR")) return {};
    return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + display;
}

// Why the compositor WAYLAND_DISPLAY names could not be reached, `error`
// being what the connection failed with.
std::string CompositorFailure(int error) {
    const std::string socket = NamedSocket();
    if (socket.empty())
        return "WAYLAND_DISPLAY is set, but XDG_RUNTIME_DIR, where its socket is, is not";
    return "cannot connect to the Wayland compositor at " + socket + ": " + std::strerror(error);
}

// Whether libwayland has a socket to try: connecting without one makes it
// print a line of its own on stderr, where the program says one of its own.
bool SocketNamed() {
    if (Named("WAYLAND_SOCKET")) return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display != nullptr && display[0] == '/') return true;
    return Named("XDG_RUNTIME_DIR");
}

}  // namespace

struct WaylandOutput {
    WaylandState* state = nullptr;
    std::uint32_t name = 0;  // the registry's
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    int scale = 1;
    int modeWidth = 0;          // physical pixels
    int modeHeight = 0;         // physical pixels
    int refreshMilliHertz = 0;  // 0: not told
    int x = 0;                  // logical position in the compositor's layout
    int y = 0;

    ~WaylandOutput() {
        if (xdgOutput != nullptr) zxdg_output_v1_destroy(xdgOutput);
        if (output != nullptr) wl_output_release(output);
    }
};

// One surface on one output: the show's or a black cover.
struct WaylandSurface {
    WaylandState* state = nullptr;
    WaylandOutput* output = nullptr;
    bool show = false;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    bool configured = false;
    int width = 0;  // surface coordinates, as configured
    int height = 0;
    int pendingWidth = 0;  // a toplevel's size until its surface's configure
    int pendingHeight = 0;
    std::unique_ptr<ShmBuffer> cover;  // covers only
    bool closed = false;               // by the compositor; a cover's is dropped

    ~WaylandSurface() {
        if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
        if (xdgSurface != nullptr) xdg_surface_destroy(xdgSurface);
        if (layer != nullptr) zwlr_layer_surface_v1_destroy(layer);
        if (surface != nullptr) wl_surface_destroy(surface);
    }
};

struct WaylandState {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> outputs;

    std::unique_ptr<WaylandSurface> show;
    std::vector<std::unique_ptr<WaylandSurface>> covers;
    ScreenInfo screen;
    int scale = 1;
    std::unique_ptr<ShmBuffer> buffer;  // the run time draws in it
    // The buffer before the output changed size, until the run time has
    // carried its picture over.
    std::unique_ptr<ShmBuffer> retired;
    bool resized = false;          // the show's surface was given a new size
    bool presented = false;        // the picture is in the buffer
    PixelRect damage;              // changed since the last commit
    wl_callback* frame = nullptr;  // the compositor has not drawn the last commit
    std::int64_t lastCommit = 0;   // monotonic nanoseconds
    bool shown = false;
    bool pointerHidden = false;
    std::uint32_t pointerSerial = 0;
    bool pointerInside = false;
    wl_surface* pointerOver = nullptr;  // the last entered, while inside
    // DesktopSettings::pointerTravel, measured from where the pointer was
    // first seen over the show or a cover, in the layout's coordinates: a
    // client cannot ask where the pointer is before it comes over one.
    std::optional<int> pointerTravel;
    std::optional<std::pair<double, double>> pointerOrigin;
    bool pointerMovedAway = false;

    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keys = nullptr;

    std::vector<InputEvent> input;
    bool closeRequested = false;
    // The show's overlay lost the keyboard, and then got it back: made
    // again after the dispatch (RestackBeneathNewer).
    bool keyboardLeft = false;
    bool restack = false;
    // The layer shell left unused, as on a compositor without it.
    bool toplevelOnly = false;

    ~WaylandState() {
        covers.clear();
        show.reset();
        buffer.reset();
        retired.reset();
        if (frame != nullptr) wl_callback_destroy(frame);
        if (keys != nullptr) xkb_state_unref(keys);
        if (keymap != nullptr) xkb_keymap_unref(keymap);
        if (xkb != nullptr) xkb_context_unref(xkb);
        if (pointer != nullptr) wl_pointer_release(pointer);
        if (keyboard != nullptr) wl_keyboard_release(keyboard);
        outputs.clear();
        // The connection frees nothing of the client's own objects.
        if (outputManager != nullptr) zxdg_output_manager_v1_destroy(outputManager);
        if (layerShell != nullptr) zwlr_layer_shell_v1_destroy(layerShell);
        if (wmBase != nullptr) xdg_wm_base_destroy(wmBase);
        if (seat != nullptr) wl_seat_release(seat);
        if (shm != nullptr) wl_shm_destroy(shm);
        if (compositor != nullptr) wl_compositor_destroy(compositor);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display != nullptr) wl_display_disconnect(display);
    }

    void Push(InputEvent::Kind kind, int character = 0) {
        InputEvent event;
        event.kind = kind;
        event.character = character;
        input.push_back(event);
    }
};

namespace {

// --- outputs -----------------------------------------------------------------

void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {}

void OnOutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                  int32_t refresh) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<WaylandOutput*>(data);
    output->modeWidth = width;
    output->modeHeight = height;
    output->refreshMilliHertz = refresh;
}

void OnOutputDone(void* data, wl_output*);

void OnOutputScale(void* data, wl_output*, int32_t factor) {
    static_cast<WaylandOutput*>(data)->scale = std::max(1, factor);
}

void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone,
                                            OnOutputScale,    OnOutputName, OnOutputDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* output = static_cast<WaylandOutput*>(data);
    output->x = x;
    output->y = y;
}
void OnLogicalSize(void*, zxdg_output_v1*, int32_t, int32_t) {}
void OnXdgOutputDone(void*, zxdg_output_v1*) {}
void OnXdgOutputName(void*, zxdg_output_v1*, const char*) {}
void OnXdgOutputDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {
    OnLogicalPosition, OnLogicalSize, OnXdgOutputDone, OnXdgOutputName, OnXdgOutputDescription};

void WatchLayout(WaylandState& state, WaylandOutput& output) {
    if (state.outputManager == nullptr || output.xdgOutput != nullptr) return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(state.outputManager, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

// --- the pointer -------------------------------------------------------------

void HideCursor(WaylandState& state) {
    if (state.pointer != nullptr && state.pointerInside && state.pointerHidden)
        wl_pointer_set_cursor(state.pointer, state.pointerSerial, nullptr, 0, 0);
}

const WaylandSurface* SurfaceOf(const WaylandState& state, const wl_surface* surface) {
    if (surface == nullptr) return nullptr;
    if (state.show != nullptr && state.show->surface == surface) return state.show.get();
    for (const auto& cover : state.covers) {
        if (cover->surface == surface) return cover.get();
    }
    return nullptr;
}

// A screen saver ends once the pointer has moved away; a jitter of a pixel
// or two does not count. Distances are in the physical pixels of the
// output the pointer is over, as the show's are.
void WatchPointerTravel(WaylandState& state, wl_fixed_t surfaceX, wl_fixed_t surfaceY) {
    if (!state.pointerTravel || state.pointerMovedAway || !state.shown) return;
    const WaylandSurface* over = SurfaceOf(state, state.pointerOver);
    if (over == nullptr) return;
    const WaylandOutput* output = over->output;
    const double x = (output != nullptr ? output->x : 0) + wl_fixed_to_double(surfaceX);
    const double y = (output != nullptr ? output->y : 0) + wl_fixed_to_double(surfaceY);
    if (!state.pointerOrigin) {
        state.pointerOrigin = std::make_pair(x, y);
        return;
    }
    const int scale = output != nullptr ? output->scale : 1;
    const double travel = std::max(std::abs(x - state.pointerOrigin->first),
                                   std::abs(y - state.pointerOrigin->second)) *
                          scale;
    if (travel <= *state.pointerTravel) return;
    state.pointerMovedAway = true;
    state.Push(InputEvent::Kind::PointerMoved);
}

void OnPointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
    auto& state = *static_cast<WaylandState*>(data);
    state.pointerSerial = serial;
    state.pointerInside = true;
    state.pointerOver = surface;
    HideCursor(state);
    WatchPointerTravel(state, x, y);
}

void OnPointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    auto& state = *static_cast<WaylandState*>(data);
    state.pointerInside = false;
    state.pointerOver = nullptr;
}

void OnPointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    WatchPointerTravel(*static_cast<WaylandState*>(data), x, y);
}

void OnPointerButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t buttonState) {
    if (buttonState != WL_POINTER_BUTTON_STATE_PRESSED) return;
    static_cast<WaylandState*>(data)->Push(InputEvent::Kind::Click);
}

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

// --- the keyboard ------------------------------------------------------------

void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto& state = *static_cast<WaylandState*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || state.xkb == nullptr) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    xkb_keymap* keymap =
        xkb_keymap_new_from_string(state.xkb, static_cast<const char*>(text),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr) return;
    if (state.keys != nullptr) xkb_state_unref(state.keys);
    if (state.keymap != nullptr) xkb_keymap_unref(state.keymap);
    state.keymap = keymap;
    state.keys = xkb_state_new(keymap);
}

bool IsShowOverlay(const WaylandState& state, const wl_surface* surface) {
    return surface != nullptr && state.show != nullptr && state.show->surface == surface &&
           state.show->layer != nullptr;
}

// Sway gives the keyboard, and the top, to the oldest exclusive overlay: a
// locker that comes during the show takes the keyboard with its input
// inhibitor, and gives it back to the show as soon as its own overlay is
// made. Keyboard focus lost, then given back means another exclusive
// overlay came: the show's is made again, the newest, beneath it.
void OnKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
    auto& state = *static_cast<WaylandState*>(data);
    if (!IsShowOverlay(state, surface)) return;
    if (state.keyboardLeft) state.restack = true;
    state.keyboardLeft = false;
}

void OnKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
    auto& state = *static_cast<WaylandState*>(data);
    if (IsShowOverlay(state, surface)) state.keyboardLeft = true;
}

void OnKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t keyState) {
    auto& state = *static_cast<WaylandState*>(data);
    if (keyState != WL_KEYBOARD_KEY_STATE_PRESSED || state.keys == nullptr) return;
    // Evdev codes are 8 below XKB's.
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state.keys, key + 8);
    const bool alt =
        xkb_state_mod_name_is_active(state.keys, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
    // XKB's key symbols are X11's: the same keys type as on X11.
    const std::optional<int> character = CharacterOfKeysym(keysym, alt);
    if (character) state.Push(InputEvent::Kind::Key, *character);
}

void OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                 uint32_t locked, uint32_t group) {
    auto& state = *static_cast<WaylandState*>(data);
    if (state.keys != nullptr)
        xkb_state_update_mask(state.keys, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

// A pointer or keyboard unplugged takes its object with it: the compositor
// sends nothing more to it, so it is released, and the one plugged in
// later is taken afresh.
void OnSeatCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    auto& state = *static_cast<WaylandState*>(data);
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (!pointer && state.pointer != nullptr) {
        wl_pointer_release(state.pointer);
        state.pointer = nullptr;
        state.pointerInside = false;
        state.pointerOver = nullptr;
    }
    if (!keyboard && state.keyboard != nullptr) {
        wl_keyboard_release(state.keyboard);
        state.keyboard = nullptr;
    }
    if (pointer && state.pointer == nullptr) {
        state.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(state.pointer, &kPointerListener, &state);
    }
    if (keyboard && state.keyboard == nullptr) {
        state.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(state.keyboard, &kKeyboardListener, &state);
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnSeatCapabilities, OnSeatName};

// --- the shells --------------------------------------------------------------

void OnPing(void*, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

// A cover is black from its first configure on, in its output's pixels,
// and made again when its size or the output's scale changes.
void FillCover(WaylandSurface& cover) {
    WaylandState& state = *cover.state;
    const int scale = cover.output != nullptr ? cover.output->scale : 1;
    if (!cover.configured || cover.width <= 0 || cover.height <= 0) return;
    const int width = cover.width * scale;
    const int height = cover.height * scale;
    if (cover.cover != nullptr && cover.cover->width == width && cover.cover->height == height)
        return;
    cover.cover = MakeBuffer(state.shm, width, height);
    if (cover.cover == nullptr) return;
    wl_surface_set_buffer_scale(cover.surface, scale);
    wl_surface_attach(cover.surface, cover.cover->buffer, 0, 0);
    wl_surface_damage_buffer(cover.surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(cover.surface);
}

void Configured(WaylandSurface& surface, int width, int height) {
    const bool resized = surface.configured && width > 0 && height > 0 &&
                         (width != surface.width || height != surface.height);
    if (!surface.configured || resized) {
        surface.width = width;
        surface.height = height;
    }
    surface.configured = true;
    // The show follows a new size at the run time's next pump.
    if (surface.show && resized) surface.state->resized = true;
    if (!surface.show) FillCover(surface);
}

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                      uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    Configured(*static_cast<WaylandSurface*>(data), int(width), int(height));
}

// Taken after the dispatch: a cover closed as its output goes is dropped;
// the show's surface moves to another output when its own went, and
// otherwise its closing ends the show.
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
    static_cast<WaylandSurface*>(data)->closed = true;
}

const zwlr_layer_surface_v1_listener kLayerListener = {OnLayerConfigure, OnLayerClosed};

// A toplevel's size comes with its configure, the surface's after it.
void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto& surface = *static_cast<WaylandSurface*>(data);
    if (surface.configured) {
        // A new size for the show, taken at its surface's configure.
        if (width > 0 && height > 0) {
            surface.pendingWidth = width;
            surface.pendingHeight = height;
        }
        return;
    }
    const int scale = surface.output != nullptr ? surface.output->scale : 1;
    // No size suggested: the output's.
    if ((width <= 0 || height <= 0) && surface.output != nullptr) {
        width = surface.output->modeWidth / scale;
        height = surface.output->modeHeight / scale;
    }
    surface.width = width;
    surface.height = height;
}

void OnToplevelClose(void* data, xdg_toplevel*) {
    static_cast<WaylandSurface*>(data)->state->closeRequested = true;
}

void OnToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnToplevelBounds, OnToplevelCapabilities};

void OnXdgSurfaceConfigure(void* data, xdg_surface* xdgSurface, uint32_t serial) {
    xdg_surface_ack_configure(xdgSurface, serial);
    auto& surface = *static_cast<WaylandSurface*>(data);
    Configured(surface, surface.pendingWidth > 0 ? surface.pendingWidth : surface.width,
               surface.pendingHeight > 0 ? surface.pendingHeight : surface.height);
}

const xdg_surface_listener kXdgSurfaceListener = {OnXdgSurfaceConfigure};

// An overlay over the whole output, or a full-screen toplevel on it; the
// show's alone takes the keyboard. Committed without a buffer: the
// compositor answers with its size.
std::unique_ptr<WaylandSurface> MakeSurface(WaylandState& state, WaylandOutput* output, bool show) {
    auto result = std::make_unique<WaylandSurface>();
    result->state = &state;
    result->output = output;
    result->show = show;
    result->surface = wl_compositor_create_surface(state.compositor);
    wl_output* place = output != nullptr ? output->output : nullptr;
    if (state.layerShell != nullptr) {
        result->layer = zwlr_layer_shell_v1_get_layer_surface(
            state.layerShell, result->surface, place, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, kAppId);
        zwlr_layer_surface_v1_set_anchor(result->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(result->layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            result->layer, show ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        zwlr_layer_surface_v1_add_listener(result->layer, &kLayerListener, result.get());
    } else {
        result->xdgSurface = xdg_wm_base_get_xdg_surface(state.wmBase, result->surface);
        xdg_surface_add_listener(result->xdgSurface, &kXdgSurfaceListener, result.get());
        result->toplevel = xdg_surface_get_toplevel(result->xdgSurface);
        xdg_toplevel_add_listener(result->toplevel, &kToplevelListener, result.get());
        xdg_toplevel_set_title(result->toplevel, kTitle);
        xdg_toplevel_set_app_id(result->toplevel, kAppId);
        xdg_toplevel_set_fullscreen(result->toplevel, place);
    }
    wl_surface_commit(result->surface);
    return result;
}

// An output's settings told in full: one plugged in during the show is
// covered at once; a cover follows its output's scale, and the show does
// at the run time's next pump, as it follows a new size.
void OnOutputDone(void* data, wl_output*) {
    auto& output = *static_cast<WaylandOutput*>(data);
    WaylandState& state = *output.state;
    if (state.show != nullptr && state.show->output == &output) {
        if (output.scale != state.scale) state.resized = true;
        return;
    }
    if (!state.shown) return;
    for (auto& cover : state.covers) {
        if (cover->output == &output) {
            FillCover(*cover);
            return;
        }
    }
    state.covers.push_back(MakeSurface(state, &output, false));
}

// --- the registry ------------------------------------------------------------

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto& state = *static_cast<WaylandState*>(data);
    const std::string what = interface;
    if (what == wl_compositor_interface.name && version >= 4) {
        state.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (what == wl_shm_interface.name) {
        state.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (what == wl_seat_interface.name && state.seat == nullptr && version >= 5) {
        state.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
        wl_seat_add_listener(state.seat, &kSeatListener, &state);
    } else if (what == wl_output_interface.name && version >= 3) {
        auto output = std::make_unique<WaylandOutput>();
        output->state = &state;
        output->name = name;
        output->output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 3));
        wl_output_add_listener(output->output, &kOutputListener, output.get());
        WatchLayout(state, *output);
        state.outputs.push_back(std::move(output));
    } else if (what == xdg_wm_base_interface.name) {
        state.wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(state.wmBase, &kWmBaseListener, &state);
    } else if (what == zwlr_layer_shell_v1_interface.name && !state.toplevelOnly) {
        state.layerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
            registry, name, &zwlr_layer_shell_v1_interface, std::min<uint32_t>(version, 4)));
    } else if (what == zxdg_output_manager_v1_interface.name && version >= 2) {
        state.outputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2));
        for (auto& output : state.outputs)
            WatchLayout(state, *output);
    }
}

// An output unplugged takes its cover with it; the show's surface, if it
// was there, goes on without an output of its own (the compositor moves a
// toplevel elsewhere and closes a layer surface).
void OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto& state = *static_cast<WaylandState*>(data);
    const auto gone = std::find_if(state.outputs.begin(), state.outputs.end(),
                                   [&](const auto& output) { return output->name == name; });
    if (gone == state.outputs.end()) return;
    WaylandOutput* output = gone->get();
    std::erase_if(state.covers, [&](const auto& cover) { return cover->output == output; });
    if (state.show != nullptr && state.show->output == output) state.show->output = nullptr;
    state.outputs.erase(gone);
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

bool WaitForConfigure(WaylandState& state, const WaylandSurface& surface) {
    for (int i = 0; i < kConfigureRoundTrips && !surface.configured && !state.closeRequested; ++i) {
        if (wl_display_roundtrip(state.display) < 0) return false;
    }
    return surface.configured && surface.width > 0 && surface.height > 0;
}

void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
    auto& state = *static_cast<WaylandState*>(data);
    wl_callback_destroy(callback);
    if (state.frame == callback) state.frame = nullptr;
}

const wl_callback_listener kFrameListener = {OnFrameDone};

// Commits that follow each other closer than this wait for the compositor's
// frame callback: half a frame more than the output's frame, so the
// compositor has had a frame to draw the last. The show's strokes come
// 30 ms or more apart, slower than any output draws: a callback for each
// would only wake the show once more a stroke.
std::int64_t PacedBelowNanoseconds(const WaylandState& state) {
    const WaylandOutput* output = state.show != nullptr ? state.show->output : nullptr;
    const int milliHertz =
        output != nullptr && output->refreshMilliHertz > 0 ? output->refreshMilliHertz : 60000;
    return std::int64_t(1.5e12 / milliHertz);
}

// Nothing below the show needs drawing where it is.
void StateOpaque(WaylandState& state) {
    wl_region* opaque = wl_compositor_create_region(state.compositor);
    wl_region_add(opaque, 0, 0, state.show->width, state.show->height);
    wl_surface_set_opaque_region(state.show->surface, opaque);
    wl_region_destroy(opaque);
}

// The show's surface, made again, takes the whole picture with its next
// commit; a frame callback of the old one is waited for no more.
void TakeNewShowSurface(WaylandState& state) {
    if (state.frame != nullptr) {
        wl_callback_destroy(state.frame);
        state.frame = nullptr;
    }
    wl_surface_set_buffer_scale(state.show->surface, state.scale);
    StateOpaque(state);
    state.damage = PixelRect{0, 0, state.screen.width, state.screen.height};
}

void CopyBox(const Canvas& from, ShmBuffer& to, const PixelRect& box) {
    const PixelRect rect = Intersect(box, PixelRect{0, 0, to.width, to.height});
    if (rect.Empty()) return;
    const std::size_t bytes = std::size_t(rect.Width()) * 4;
    for (int y = rect.top; y < rect.bottom; ++y) {
        std::memcpy(to.pixels + std::size_t(y) * to.width + rect.left, from.Row(y) + rect.left,
                    bytes);
    }
}

}  // namespace

WaylandBackend::WaylandBackend()
    : state_(std::make_unique<WaylandState>()),
      lock_(UserLockPath()),
      music_(std::make_shared<MusicPlayer>()) {}

std::unique_ptr<WaylandBackend> WaylandBackend::Open(Failure& failure, std::string& noDisplayReason,
                                                     const DesktopSettings& settings) {
    failure = Failure::NoDisplay;
    std::unique_ptr<WaylandBackend> backend(new WaylandBackend());
    WaylandState& state = *backend->state_;
    state.pointerTravel = settings.pointerTravel;
    if (!SocketNamed()) {
        noDisplayReason = CompositorFailure(ENOENT);
        return nullptr;
    }
    state.display = wl_display_connect(nullptr);
    if (state.display == nullptr) {
        noDisplayReason = CompositorFailure(errno);
        return nullptr;
    }
    failure = Failure::Other;
    const char* shell = std::getenv("QUIRANDEL_WAYLAND_SHELL");
    state.toplevelOnly = shell != nullptr && std::strcmp(shell, "xdg") == 0;
    state.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    state.registry = wl_display_get_registry(state.display);
    wl_registry_add_listener(state.registry, &kRegistryListener, &state);
    // The globals, then what they tell at once (output sizes, scales).
    if (wl_display_roundtrip(state.display) < 0 || wl_display_roundtrip(state.display) < 0) {
        Complain("the Wayland compositor closed the connection");
        return nullptr;
    }
    if (state.compositor == nullptr || state.shm == nullptr ||
        (state.layerShell == nullptr && state.wmBase == nullptr)) {
        Complain("the Wayland compositor offers no surface that can cover the screen");
        return nullptr;
    }
    WaylandOutput* first = state.outputs.empty() ? nullptr : state.outputs.front().get();
    state.show = MakeSurface(state, first, true);
    if (!WaitForConfigure(state, *state.show)) {
        Complain("the Wayland compositor gave the show no place on the screen");
        return nullptr;
    }
    state.scale = first != nullptr ? first->scale : 1;
    state.screen.width = state.show->width * state.scale;
    state.screen.height = state.show->height * state.scale;
    state.screen.bitsPerPixel = 24;
    state.buffer = MakeBuffer(state.shm, state.screen.width, state.screen.height, true);
    if (state.buffer == nullptr) {
        Complain("cannot make shared memory for the screen's pixels");
        return nullptr;
    }
    wl_surface_set_buffer_scale(state.show->surface, state.scale);
    StateOpaque(state);
    return backend;
}

WaylandBackend::~WaylandBackend() {
    const bool audioClosed = music_->Close();
    state_.reset();
    if (audioClosed) return;
    // As on X11: a show that stopped unexpectedly while the sound thread
    // still opens the device ends here, without the exit handlers.
    music_->LeaveOpenerBehind();
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

ScreenInfo WaylandBackend::Screen() {
    return state_->screen;
}

void WaylandBackend::ShowWindow() {
    WaylandState& state = *state_;
    if (state.shown || state.show == nullptr) return;
    state.shown = true;
    state.damage = PixelRect{0, 0, state.screen.width, state.screen.height};
    for (auto& output : state.outputs) {
        if (output.get() != state.show->output)
            state.covers.push_back(MakeSurface(state, output.get(), false));
    }
    Commit();
}

// The output changed size (a new mode): a buffer of the new size; the old
// one is kept until the next call for the run time to carry the picture
// over.
bool WaylandBackend::ScreenChanged() {
    WaylandState& state = *state_;
    state.retired.reset();
    if (!state.resized || state.show == nullptr) return false;
    state.resized = false;
    const WaylandOutput* output = state.show->output;
    if (output != nullptr && output->scale != state.scale) {
        // Taken with the next commit's buffer, whichever it is.
        state.scale = output->scale;
        wl_surface_set_buffer_scale(state.show->surface, state.scale);
        state.damage = PixelRect{0, 0, state.screen.width, state.screen.height};
    }
    const int width = state.show->width * state.scale;
    const int height = state.show->height * state.scale;
    if (width == state.screen.width && height == state.screen.height) return false;
    std::unique_ptr<ShmBuffer> buffer = MakeBuffer(state.shm, width, height, true);
    // Without a new buffer the old one goes on, clipped or with a margin.
    if (buffer == nullptr) return false;
    state.retired = std::move(state.buffer);
    state.buffer = std::move(buffer);
    state.screen.width = width;
    state.screen.height = height;
    StateOpaque(state);
    // The whole of the new buffer goes with the next commit.
    state.damage = PixelRect{0, 0, width, height};
    return true;
}

PixelBuffer WaylandBackend::ScreenBuffer() {
    const ShmBuffer& buffer = *state_->buffer;
    return PixelBuffer{buffer.pixels, buffer.width, buffer.height, buffer.width};
}

void WaylandBackend::Present(const Canvas& screen, const PixelRect& dirty) {
    WaylandState& state = *state_;
    ShmBuffer& buffer = *state.buffer;
    const PixelRect rect =
        Intersect(Intersect(dirty, screen.Bounds()), PixelRect{0, 0, buffer.width, buffer.height});
    state.presented = true;
    if (rect.Empty()) return;
    // The run time draws in the buffer itself; any other canvas is copied in.
    if (screen.Row(0) != buffer.pixels) CopyBox(screen, buffer, rect);
    state.damage = Union(state.damage, rect);
}

void WaylandBackend::Commit() {
    WaylandState& state = *state_;
    if (!state.shown || state.show == nullptr || !state.presented || state.frame != nullptr ||
        state.damage.Empty()) {
        return;
    }
    wl_surface* surface = state.show->surface;
    wl_surface_attach(surface, state.buffer->buffer, 0, 0);
    wl_surface_damage_buffer(surface, state.damage.left, state.damage.top, state.damage.Width(),
                             state.damage.Height());
    const std::int64_t now = MonotonicNanoseconds();
    if (now - state.lastCommit < PacedBelowNanoseconds(state)) {
        state.frame = wl_surface_frame(surface);
        wl_callback_add_listener(state.frame, &kFrameListener, &state);
    }
    state.lastCommit = now;
    wl_surface_commit(surface);
    wl_display_flush(state.display);
    state.damage = PixelRect{};
}

// The compositor gone or the connection broken: nothing more can be shown
// or heard, so the show ends here, saying why.
void WaylandBackend::LoseCompositor() {
    const int error = wl_display_get_error(state_->display);
    std::fprintf(stderr, "quirandel: lost the connection to the Wayland compositor: %s\n",
                 std::strerror(error != 0 ? error : EPIPE));
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

void WaylandBackend::Dispatch(std::int64_t due) {
    WaylandState& state = *state_;
    wl_display* display = state.display;
    if (wl_display_get_error(display) != 0) LoseCompositor();
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) LoseCompositor();
    }
    // A full socket (EAGAIN) is sent at the next dispatch; a broken one
    // shows at the read.
    wl_display_flush(display);
    const std::int64_t left = std::max<std::int64_t>(0, due - MonotonicNanoseconds());
    const timespec timeout{time_t(left / 1000000000), long(left % 1000000000)};
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {signals_.WakeFd(), POLLIN, 0}};
    const int ready = ppoll(fds, signals_.WakeFd() >= 0 ? 2 : 1, &timeout, nullptr);
    // A hang-up is read too: what the compositor sent before it is there,
    // and the read says the connection is over.
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (wl_display_read_events(display) < 0) LoseCompositor();
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) LoseCompositor();
    std::erase_if(state.covers, [](const auto& cover) { return cover->closed; });
    if (state.show != nullptr && state.show->closed) FollowShowClosed();
    if (state.restack) RestackBeneathNewer();
    // A frame drawn lets gathered changes through.
    Commit();
}

// The compositor closes a layer surface whose output goes before it says
// the output is gone: a round trip tells which it was.
void WaylandBackend::FollowShowClosed() {
    WaylandState& state = *state_;
    state.show->closed = false;
    if (wl_display_roundtrip(state.display) < 0) LoseCompositor();
    std::erase_if(state.covers, [](const auto& cover) { return cover->closed; });
    if (state.show->output != nullptr || state.outputs.empty() || !MoveShow()) {
        state.closeRequested = true;
    }
}

// The show's surface made again on the first output left, in place of its
// cover, showing the picture it had; the run time follows a new size at
// its next pump.
bool WaylandBackend::MoveShow() {
    WaylandState& state = *state_;
    WaylandOutput* output = state.outputs.front().get();
    std::erase_if(state.covers, [&](const auto& cover) { return cover->output == output; });
    state.show = MakeSurface(state, output, true);
    if (!WaitForConfigure(state, *state.show)) return false;
    TakeNewShowSurface(state);
    state.resized = true;
    return true;
}

// The show's surfaces made again, each on its output, so that an exclusive
// overlay made since (a locker's) is above them and keeps the keyboard; the
// old ones go once the new show's surface has its picture, so the desktop
// never shows between. Where the new one gets no place, the old stay.
void WaylandBackend::RestackBeneathNewer() {
    WaylandState& state = *state_;
    state.restack = false;
    state.keyboardLeft = false;
    if (!state.shown || state.show == nullptr) return;
    std::unique_ptr<WaylandSurface> old = std::move(state.show);
    std::vector<std::unique_ptr<WaylandSurface>> oldCovers = std::move(state.covers);
    state.covers.clear();
    state.show = MakeSurface(state, old->output, true);
    for (const auto& cover : oldCovers)
        state.covers.push_back(MakeSurface(state, cover->output, false));
    if (!WaitForConfigure(state, *state.show)) {
        if (wl_display_get_error(state.display) != 0) LoseCompositor();
        state.show = std::move(old);
        state.covers = std::move(oldCovers);
        return;
    }
    TakeNewShowSurface(state);
    if (state.show->width != old->width || state.show->height != old->height) state.resized = true;
    Commit();
}

// What was drawn since the last pause goes in one commit: the title card
// with its backdrop, a stroke with its status line. A frame callback that
// came while the show drew is read first.
void WaylandBackend::CommitBeforePause() {
    if (state_->frame != nullptr) {
        Dispatch(0);
    } else {
        Commit();
    }
}

void WaylandBackend::PollInput(std::vector<InputEvent>& events) {
    WaylandState& state = *state_;
    Dispatch(0);
    events.insert(events.end(), state.input.begin(), state.input.end());
    state.input.clear();
    if (state.closeRequested) {
        state.closeRequested = false;
        InputEvent close;
        close.kind = InputEvent::Kind::Close;
        events.push_back(close);
    }
    if (signals_.Received()) {
        InputEvent close;
        close.kind = InputEvent::Kind::Close;
        close.fromSession = true;
        events.push_back(close);
    }
}

// Input that comes meanwhile waits for the next pump; the compositor's events
// are read as they come, so the frame callback lets gathered changes through
// and a seat's new pointer or keyboard is taken at once: a device that came
// and went during a pause would otherwise leave its click unseen.
void WaylandBackend::Wait(int ms) {
    CommitBeforePause();
    if (ms <= 0) return;
    const std::int64_t due = pauses_.Due(MonotonicNanoseconds(), ms);
    while (MonotonicNanoseconds() < due && !signals_.Received())
        Dispatch(due);
}

LocalTime WaylandBackend::Now() {
    return LocalNow();
}

double WaylandBackend::MonotonicSeconds() {
    return MonotonicNanoseconds() / 1e9;
}

std::uint64_t WaylandBackend::RandomSeed() {
    return SeedFromClock();
}

// Shown again only by the surface going away: without a cursor theme the
// client has no default cursor image to set.
void WaylandBackend::ShowPointer(bool visible) {
    state_->pointerHidden = !visible;
    HideCursor(*state_);
}

void WaylandBackend::MovePointer(int x, int y) {
    const WaylandState& state = *state_;
    const WaylandOutput* output = state.show != nullptr ? state.show->output : nullptr;
    const int scale = std::max(1, state.scale);
    pointer_ = std::make_pair((output != nullptr ? output->x : 0) + x / scale,
                              (output != nullptr ? output->y : 0) + y / scale);
}

void WaylandBackend::PlaySound(const std::string& path, bool loop) {
    MusicPlayer::Play(music_, UserMusicFile(path), loop);
}

void WaylandBackend::StopSound() {
    music_->Stop();
}

bool WaylandBackend::AnotherInstanceRuns() {
    return lock_.Acquire() == InstanceLock::Outcome::HeldElsewhere;
}

std::optional<std::string> WaylandBackend::ProgramFolder() {
    return FolderOfProgram();
}

// The only file the show looks up is its music: beside the program, else
// in the user's folder.
FileLookup WaylandBackend::LookUp(const std::string& path) {
    return LookUpPath(UserMusicFile(path));
}

void WaylandBackend::ReleaseSurfaces() {
    WaylandState& state = *state_;
    state.covers.clear();
    state.show.reset();
    state.shown = false;
    wl_display_roundtrip(state.display);
}

// The pointer is put once the surfaces are gone, where a click would land
// on the desktop again.
void WaylandBackend::EndProcess() {
    const bool audioClosed = music_->Close();
    ReleaseSurfaces();
    if (pointer_) CentrePointerThroughSway(pointer_->first, pointer_->second);
    if (!audioClosed) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace quirandel
