// The show in a web page: started by the page's start click (and again by
// its "watch again" click), each time a fresh show on the page's canvas
// until a click or a character key ends it.
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/raster/runtime.h"
#include "platform/text/text_renderer.h"
#include "platform/web/web_backend.h"
#include "show/form1.h"

int main() {
    quirandel::WebBackend backend;
    try {
        std::unique_ptr<quirandel::TextRenderer> text = quirandel::MakeSystemTextRenderer();
        quirandel::RasterRuntime runtime(backend, text.get());
        quirandel::Form1 form(runtime, runtime);
        runtime.Run(form);
        return 0;
    } catch (const std::exception& error) {
        // The backend's destructor gives the page back.
        std::fprintf(stderr, "quirandel: the show stopped unexpectedly: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "quirandel: the show stopped unexpectedly\n");
    }
    return 1;
}
