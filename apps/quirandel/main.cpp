// The desktop program: takes over the screen with the show until a click or
// a character key gives it back. Reads no command line.
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/raster/runtime.h"
#include "platform/text/text_renderer.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/posix/standard_descriptors.h"
#include "show/form1.h"

namespace {

int RunShow() {
    std::unique_ptr<quirandel::SdlBackend> backend = quirandel::SdlBackend::Open();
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
    quirandel::OpenClosedStandardDescriptors();
    return RunShow();
}
