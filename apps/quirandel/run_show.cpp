/*
 * Runs the show on any backend: a raster runtime wraps the backend and the captions, Form1 is
 * built on it, and Run drives it to its end, any exception becoming status 1.
 */
#include "apps/quirandel/run_show.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "platform/raster/runtime.h"
#include "show/form1.h"

namespace quirandel {

int RunShow(Backend& backend, std::unique_ptr<TextRenderer> text) {
    try {
        // The runtime gets only a pointer; text, declared outside the try, outlives it.
        RasterRuntime runtime(backend, text.get());
        Form1 form(runtime, runtime);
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

int RunShow(Backend& backend) {
    return RunShow(backend, MakeSystemTextRenderer());
}

}  // namespace quirandel
