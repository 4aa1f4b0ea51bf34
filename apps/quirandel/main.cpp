// The desktop program: takes over the screen with the show until a click or
// a character key gives it back. Reads no command line. The backend is the
// system's own: SDL2 on Linux, Win32 on Windows.
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/raster/runtime.h"
#include "platform/text/text_renderer.h"
#include "show/form1.h"

#ifdef _WIN32
#include "platform/win32/win32_backend.h"
using DesktopBackend = quirandel::Win32Backend;
#else
#include "platform/posix/standard_descriptors.h"
#include "platform/sdl/sdl_backend.h"
using DesktopBackend = quirandel::SdlBackend;
#endif

namespace {

int RunShow() {
    std::unique_ptr<DesktopBackend> backend = DesktopBackend::Open();
    if (!backend) return 1;  // it has said why
    try {
        std::unique_ptr<quirandel::TextRenderer> text = quirandel::MakeSystemTextRenderer();
        quirandel::RasterRuntime runtime(*backend, text.get());
        quirandel::Form1 form(runtime, runtime);
        runtime.Run(form);
        return 0;
    } catch (const std::exception& error) {
        // The backend's teardown gives the desktop and the pointer back.
        std::fprintf(stderr, "quirandel: the show stopped unexpectedly: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "quirandel: the show stopped unexpectedly\n");
    }
    return 1;
}

}  // namespace

int main() {
#ifndef _WIN32
    quirandel::OpenClosedStandardDescriptors();
#endif
    return RunShow();
}
