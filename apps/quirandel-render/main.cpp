// quirandel-render: runs the show on the virtual backend as fast as the
// machine can and writes what the screen would have shown as PNG frames and,
// on request, a trace of every call the show makes.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "apps/quirandel-render/call_trace.h"
#include "apps/quirandel-render/options.h"
#include "platform/raster/runtime.h"
#include "platform/system/system.h"
#include "platform/text/text_renderer.h"
#include "platform/virtual/png_writer.h"
#include "platform/virtual/tracing_runtime.h"
#include "platform/virtual/virtual_backend.h"
#include "quirandel_version.h"
#include "show/form1.h"

namespace quirandel {
namespace {

namespace fs = std::filesystem;

struct RenderFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Now, to the whole second: a run started from it can be repeated with
// --start.
LocalTime StartNow() {
    LocalTime now = LocalNow();
    now.second = std::floor(now.second);
    return now;
}

std::optional<std::string> ProgramFolder(const RenderOptions& options) {
    if (!options.programDir) return FolderOfProgram();
    std::error_code error;
    const fs::path absolute = fs::absolute(*options.programDir, error);
    return error ? *options.programDir : absolute.generic_string();
}

VirtualScreen ScreenFor(const RenderOptions& options, std::uint64_t seed) {
    VirtualScreen screen;
    screen.width = options.width;
    screen.height = options.height;
    screen.bitsPerPixel = options.bitsPerPixel;
    screen.twipsPerPixel = options.twipsPerPixel;
    screen.start = options.start ? *options.start : StartNow();
    screen.seed = seed;
    screen.programFolder = ProgramFolder(options);
    screen.anotherInstance = options.anotherInstance;
    return screen;
}

// Writes the title frame and one frame per pass (at the show's title-card
// hold and pass rest), and brings the click that ends the last pass.
class FrameCapture {
  public:
    FrameCapture(const RenderOptions& options, VirtualBackend& backend, RasterRuntime& runtime)
        : options_(options), backend_(backend), runtime_(runtime) {}

    void SleepBegins(Long ms) {
        if (ms == kTitleCardHoldMs && !titleSeen_) {
            titleSeen_ = true;
            Save("title.png");
        } else if (ms == kPassRestMs) {
            ++passes_;
            char name[32];
            std::snprintf(name, sizeof name, "pass-%04d.png", passes_);
            Save(name);
            // Arrives during this rest, so the pump after it ends the show.
            if (passes_ == options_.passes) backend_.ClickAt(backend_.NowMs() + 1);
        }
    }

  private:
    void Save(const std::string& name) {
        if (!options_.pngDir) return;
        const fs::path dir(*options_.pngDir);
        std::error_code error;
        fs::create_directories(dir, error);
        if (error) throw RenderFailure("cannot make " + dir.string() + ": " + error.message());
        const std::string problem = WritePng(runtime_.Screen(), (dir / name).string());
        if (!problem.empty()) throw RenderFailure(problem);
    }

    const RenderOptions& options_;
    VirtualBackend& backend_;
    RasterRuntime& runtime_;
    bool titleSeen_ = false;
    int passes_ = 0;
};

// The trace's destination: standard output for "-", else a file of its own.
struct TraceFile {
    std::FILE* file = nullptr;
    bool owned = false;
    ~TraceFile() {
        if (owned) std::fclose(file);
    }
};

void OpenTrace(const std::string& path, TraceFile& trace) {
    if (path == "-") {
#ifdef _WIN32
        // The same bytes as on every other system: no "\r\n" for "\n".
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        trace.file = stdout;
        return;
    }
    // The trace often goes next to the frames, into a folder not made yet.
    const fs::path parent = fs::path(path).parent_path();
    std::error_code error;
    if (!parent.empty()) fs::create_directories(parent, error);
    if (error) throw RenderFailure("cannot make " + parent.string() + ": " + error.message());
    trace.file = std::fopen(path.c_str(), "wb");
    if (trace.file == nullptr) {
        throw RenderFailure("cannot write " + path + ": " + std::system_category().message(errno));
    }
    trace.owned = true;
}

int Render(const RenderOptions& options) {
    const std::uint64_t seed = options.seed ? *options.seed : SeedFromClock();
    std::fprintf(stderr, "seed %llu\n", static_cast<unsigned long long>(seed));

    VirtualBackend backend(ScreenFor(options, seed));
    if (options.clickAtMs) backend.ClickAt(*options.clickAtMs);
    if (options.keyAtMs) backend.KeyAt(*options.keyAtMs, 'a');

    TraceFile traceFile;
    std::unique_ptr<TraceWriter> trace;
    if (options.tracePath) {
        OpenTrace(*options.tracePath, traceFile);
        trace = std::make_unique<TraceWriter>(
            traceFile.file, [&backend] { return backend.NowMs(); }, options.traceFilter);
    }

    const std::unique_ptr<TextRenderer> text = MakeSystemTextRenderer();
    RasterRuntime runtime(backend, text.get());
    TracingRuntime tracer(runtime, runtime, trace.get());
    FrameCapture frames(options, backend, runtime);
    tracer.OnSleep([&frames](Long ms) { frames.SleepBegins(ms); });

    Form1 form(tracer, tracer);
    std::unique_ptr<CallTracer> calls;
    if (trace) {
        calls = std::make_unique<CallTracer>(*trace);
        form.SetEntryObserver(calls.get());
    }
    runtime.Run(form);

    if (trace && !trace->Flush()) {
        throw RenderFailure("cannot write the trace to " + *options.tracePath);
    }
    if (!backend.Ended()) throw RenderFailure("the show stopped without ending");
    return 0;
}

}  // namespace
}  // namespace quirandel

int main(int argc, char** argv) {
    using namespace quirandel;
    const ParsedOptions parsed =
        ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "quirandel-render: %s; %s\n", parsed.problem.c_str(),
                     RenderUsage().c_str());
        return 2;
    }
    switch (parsed.request) {
        case ParsedOptions::Request::Help:
            std::fputs(RenderHelp().c_str(), stdout);
            return 0;
        case ParsedOptions::Request::Version:
            std::puts("quirandel-render " QUIRANDEL_VERSION_TEXT);
            return 0;
        case ParsedOptions::Request::Render:
            break;
    }
    try {
        return Render(*parsed.options);
    } catch (const RenderFailure& failure) {
        std::fprintf(stderr, "quirandel-render: %s\n", failure.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quirandel-render: not enough memory for a %dx%d screen\n",
                     parsed.options->width, parsed.options->height);
        return 1;
    }
}
