// The desktop program. Without arguments it takes over the screen with the
// show until a click or a character key gives it back; on Linux, with any,
// it is a display program for screen-saver hosts (command_line.h); on
// Windows it takes the switches of a screen saver (windows_modes.h). The
// backend is the system's own: SDL2 on Linux, Win32 on Windows.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "apps/quirandel/windows_modes.h"
#else
#include "apps/quirandel/command_line.h"
#include "apps/quirandel/run_show.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/sdl/sdl_backend.h"
#endif
#ifdef QUIRANDEL_HAVE_X11_WINDOWS
#include "platform/x11/window_backend.h"
#endif

#ifndef _WIN32
namespace {

int RunOnDesktop() {
    std::unique_ptr<quirandel::SdlBackend> backend = quirandel::SdlBackend::Open();
    if (!backend) return 1;  // it has said why
    return quirandel::RunShow(*backend);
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
    std::unique_ptr<quirandel::X11WindowBackend> backend =
        quirandel::X11WindowBackend::Open(WindowSettings(options));
    if (!backend) return 1;  // it has said why
    return quirandel::RunShow(*backend);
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

}  // namespace
#endif

#ifdef _WIN32
int main(int argc, char** argv) {
    // Switches are plain ASCII: the code page's arguments carry them whole.
    return quirandel::RunWindowsProgram(
        std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}
#else
int main(int argc, char** argv) {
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
            return RunOnDesktop();
        case quirandel::CommandLine::Mode::Help:
            std::fputs(quirandel::Usage().c_str(), stdout);
            return 0;
        case quirandel::CommandLine::Mode::DisplayProgram:
            return RunAsDisplayProgram(line.options);
    }
    return 1;
}
#endif
