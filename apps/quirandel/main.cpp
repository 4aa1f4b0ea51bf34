// The desktop program. Without arguments it takes over the screen with the
// show until a click or a character key gives it back; on Linux, with any,
// it is a display program for screen-saver hosts (command_line.h); on
// Windows it takes the switches of a screen saver (windows_modes.h). The
// backend is the system's own: on Linux libwayland-client on Wayland, Xlib
// on X11 and SDL2 for anything else, Win32 on Windows.
//
// On Linux this file builds two programs. quirandel links no SDL: on
// Wayland it draws through libwayland-client, on X11 through Xlib, and for
// any other desktop it starts quirandel-sdl from its own folder, which runs
// the same show on SDL2.
// Loading SDL and the libraries it brings (sound servers, codecs, Wayland)
// would cost every start on X11 tens of milliseconds and some megabytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/quirandel/run_show.h"
#include "platform/text/text_renderer.h"
#include "quirandel_version.h"

#ifdef _WIN32
#include "apps/quirandel/windows_modes.h"
#else
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/address_space.h"

#include "apps/quirandel/command_line.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/system/system.h"
#endif
#ifdef QUIRANDEL_SDL_DESKTOP
#include "platform/sdl/sdl_backend.h"
#endif
#ifdef QUIRANDEL_HAVE_X11_DESKTOP
#include "platform/x11/desktop_backend.h"
#include "platform/x11/display_failure.h"
#endif
#ifdef QUIRANDEL_HAVE_X11_WINDOWS
#include "platform/x11/window_backend.h"
#endif
#ifdef QUIRANDEL_HAVE_WAYLAND_DESKTOP
#include "platform/wayland/wayland_backend.h"
#endif

namespace {

#ifndef _WIN32
#ifdef QUIRANDEL_SDL_DESKTOP
constexpr const char* kProgramName = "quirandel-sdl";
#else
constexpr const char* kProgramName = "quirandel";
#endif

// Captions. Made before the backend: the renderer reads the font
// configuration meanwhile.
std::unique_ptr<quirandel::TextRenderer> Captions() {
    return quirandel::MakeSystemTextRenderer();
}

using quirandel::RunShow;

using quirandel::DesktopSettings;

#ifdef QUIRANDEL_SDL_DESKTOP
int RunOnDesktop(const DesktopSettings& settings) {
    std::unique_ptr<quirandel::TextRenderer> text = Captions();
    std::unique_ptr<quirandel::SdlBackend> backend = quirandel::SdlBackend::Open(settings);
    if (!backend) return 1;  // it has said why
    return RunShow(*backend, std::move(text));
}
#else
constexpr const char* kNoDesktop =
    "no desktop display to draw on (is DISPLAY or WAYLAND_DISPLAY set?)";
constexpr const char* kSdlProgram = "quirandel-sdl";
constexpr const char* kSaverOption = "--saver";

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// The show on SDL2, for a desktop that is not X11: quirandel-sdl from this
// program's folder, in place of this process, in the same mode.
int RunOnSdl(const DesktopSettings& settings) {
    // Without any desktop named, SDL has nothing to offer either.
    if (!Named("SDL_VIDEODRIVER") && !Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "quirandel: %s\n", kNoDesktop);
        return 1;
    }
    const std::optional<std::string> folder = quirandel::FolderOfProgram();
    const std::string program = folder.value_or(".") + "/" + kSdlProgram;
    char* argv[] = {const_cast<char*>(program.c_str()),
                    settings.pointerTravel ? const_cast<char*>(kSaverOption) : nullptr, nullptr};
    execv(program.c_str(), argv);
    std::fprintf(stderr, "quirandel: cannot start %s for this desktop: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
}

// Which window system the show is drawn through. QUIRANDEL_BACKEND=wayland,
// x11 or sdl forces one; otherwise a Wayland session (WAYLAND_DISPLAY)
// gets the native Wayland backend and any other X11, unless SDL is asked
// for a video driver other than X11 by name.
enum class Choice { Wayland, X11, Sdl };

struct BackendChoice {
    Choice choice = Choice::X11;
    bool forced = false;
};

BackendChoice ChooseBackend() {
    const char* forced = std::getenv("QUIRANDEL_BACKEND");
    if (forced != nullptr && forced[0] != '\0') {
        if (std::strcmp(forced, "wayland") == 0) return {Choice::Wayland, true};
        if (std::strcmp(forced, "x11") == 0) return {Choice::X11, true};
        if (std::strcmp(forced, "sdl") == 0) return {Choice::Sdl, true};
        std::fprintf(stderr,
                     "quirandel: QUIRANDEL_BACKEND=%s is none of wayland, x11 and sdl; "
                     "choosing as without it\n",
                     forced);
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && driver[0] != '\0' && std::strcmp(driver, "x11") != 0)
        return {Choice::Sdl, false};
    if (Named("WAYLAND_DISPLAY")) return {Choice::Wayland, false};
    return {Choice::X11, false};
}

// The show on `DesktopBackend`; nothing when it finds no display server
// to connect to, so another window system may do, with `noDisplayReason`
// saying why.
template <typename DesktopBackend>
std::optional<int> RunOnDisplayServer(const DesktopSettings& settings,
                                      std::string& noDisplayReason) {
    std::unique_ptr<quirandel::TextRenderer> text = Captions();
    typename DesktopBackend::Failure failure{};
    std::unique_ptr<DesktopBackend> backend =
        DesktopBackend::Open(failure, noDisplayReason, settings);
    if (backend) return RunShow(*backend, std::move(text));
    if (failure != DesktopBackend::Failure::NoDisplay) return 1;  // it has said why
    return std::nullopt;
}

#ifdef QUIRANDEL_HAVE_WAYLAND_DESKTOP
// The show on the native Wayland backend; nothing when there is no
// compositor to connect to and another window system may do.
std::optional<int> RunOnWayland(bool forced, const DesktopSettings& settings) {
    std::string reason;
    const std::optional<int> status =
        RunOnDisplayServer<quirandel::WaylandBackend>(settings, reason);
    if (status) return status;
    // A session that names a compositor and no X server has nothing else to
    // draw on: the failure is said, with what failed, rather than left to a
    // guess that no display is set.
    if (Named("WAYLAND_DISPLAY") && !Named("DISPLAY")) {
        std::fprintf(stderr, "quirandel: %s\n", reason.c_str());
        return 1;
    }
    if (forced) {
        std::fprintf(stderr, "quirandel: no Wayland compositor to connect to\n");
        return 1;
    }
    return std::nullopt;
}
#else
std::optional<int> RunOnWayland(bool forced, const DesktopSettings&) {
    if (forced) {
        std::fprintf(stderr, "quirandel: this build has no Wayland backend\n");
        return 1;
    }
    return std::nullopt;  // SDL draws on Wayland instead
}
#endif

#ifdef QUIRANDEL_HAVE_X11_DESKTOP
std::optional<int> RunOnX11(const DesktopSettings& settings, std::string& noDisplayReason) {
    return RunOnDisplayServer<quirandel::X11DesktopBackend>(settings, noDisplayReason);
}

// Why the X display in DISPLAY could not be opened: as found when it
// failed, or now when it was not tried.
std::string X11Failure(const std::string& found) {
    return found.empty() ? quirandel::XDisplayFailure(nullptr) : found;
}
#else
std::optional<int> RunOnX11(const DesktopSettings&, std::string&) {
    return std::nullopt;
}

std::string X11Failure(const std::string&) {
    return "this build cannot draw on X11";
}
#endif

int RunOnDesktop(const DesktopSettings& settings) {
    const BackendChoice chosen = ChooseBackend();
    if (chosen.choice == Choice::Sdl) return RunOnSdl(settings);
    if (chosen.choice == Choice::Wayland) {
        if (std::optional<int> status = RunOnWayland(chosen.forced, settings)) return *status;
        // No compositor there: an X server (XWayland) may still be.
    }
    std::string x11Reason;
    if (Named("DISPLAY")) {
        if (std::optional<int> status = RunOnX11(settings, x11Reason)) return *status;
    }
    const bool forcedX11 = chosen.forced && chosen.choice == Choice::X11;
    // No X server there: a Wayland session may still be, through SDL.
    if (forcedX11 || !Named("WAYLAND_DISPLAY")) {
        const std::string why = Named("DISPLAY") || forcedX11 ? X11Failure(x11Reason) : kNoDesktop;
        std::fprintf(stderr, "quirandel: %s\n", why.c_str());
        return 1;
    }
    return RunOnSdl(settings);
}
#endif  // QUIRANDEL_SDL_DESKTOP

// The show as a screen saver: a move of the pointer ends it too.
DesktopSettings SaverSettings() {
    DesktopSettings settings;
    settings.pointerTravel = quirandel::kScreenSaverPointerTravel;
    return settings;
}

#ifdef QUIRANDEL_HAVE_X11_WINDOWS
quirandel::X11WindowSettings WindowSettings(const quirandel::DisplayProgramOptions& options) {
    using Target = quirandel::DisplayProgramOptions::Target;
    quirandel::X11WindowSettings settings;
    switch (options.target) {
        case Target::OwnWindow:
            settings.target = quirandel::X11WindowSettings::Target::OwnWindow;
            break;
        case Target::Root:
            settings.target = quirandel::X11WindowSettings::Target::Root;
            break;
        case Target::Window:
            settings.target = quirandel::X11WindowSettings::Target::Window;
            break;
    }
    settings.window = options.window;
    settings.display = options.display;
    settings.music = options.music;
    return settings;
}

int RunAsDisplayProgram(const quirandel::DisplayProgramOptions& options) {
    std::unique_ptr<quirandel::TextRenderer> text = Captions();
    std::unique_ptr<quirandel::X11WindowBackend> backend =
        quirandel::X11WindowBackend::Open(WindowSettings(options));
    if (!backend) return 1;  // it has said why
    return RunShow(*backend, std::move(text));
}
#else
int RunAsDisplayProgram(const quirandel::DisplayProgramOptions&) {
    std::fprintf(stderr, "quirandel: this build cannot draw into X11 windows\n");
    return 1;
}
#endif

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}
#endif

}  // namespace

#ifdef _WIN32
int main() {
    // The wide command line: the code page's arguments would turn
    // characters they cannot hold into look-alikes (a fullwidth s into s).
    return quirandel::RunWindowsProgram(quirandel::ProgramArguments());
}
#else
int main(int argc, char** argv) {
    // Under an address-space limit, each thread's own malloc arena (64 MB
    // reserved) would take much of it: the threads share one.
    if (quirandel::AddressSpaceLeft()) mallopt(M_ARENA_MAX, 1);
    quirandel::OpenClosedStandardDescriptors();
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const quirandel::CommandLine line =
        quirandel::ParseCommandLine(args, Environment("XSCREENSAVER_WINDOW"));
    for (const std::string& note : line.notes)
        std::fprintf(stderr, "quirandel: %s\n", note.c_str());
    if (!line.error.empty()) {
        std::fprintf(stderr, "quirandel: %s\n", line.error.c_str());
        return 1;
    }
    switch (line.mode) {
        case quirandel::CommandLine::Mode::Show:
            return RunOnDesktop({});
        case quirandel::CommandLine::Mode::Saver:
            return RunOnDesktop(SaverSettings());
        case quirandel::CommandLine::Mode::Help:
            std::fputs(quirandel::Usage().c_str(), stdout);
            return 0;
        case quirandel::CommandLine::Mode::Version:
            std::printf("%s %s\n", kProgramName, QUIRANDEL_VERSION_TEXT);
            return 0;
        case quirandel::CommandLine::Mode::DisplayProgram:
            return RunAsDisplayProgram(line.options);
    }
    return 1;
}
#endif
