// Micro-benchmarks of the show's own code on the virtual backend at
// 1920x1080: one stroke, one backdrop, the captions with the installed font,
// one whole figure, and a whole main-cycle pass with and without its trace.
// Everything runs the real Form1 on the real RasterRuntime; the virtual
// backend only stands in for the desktop, so these figures are the drawing
// cost alone, without presenting to an X server (bench/desktop.sh measures
// that).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "apps/quirandel-render/call_trace.h"
#include "platform/raster/runtime.h"
#include "platform/text/text_renderer.h"
#include "platform/virtual/trace_writer.h"
#include "platform/virtual/tracing_runtime.h"
#include "platform/virtual/virtual_backend.h"
#include "show/form1.h"

namespace quirandel {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::uint64_t kSeed = 1;

VirtualScreen FullHd() {
    VirtualScreen screen;
    screen.width = kWidth;
    screen.height = kHeight;
    screen.seed = kSeed;
    // No music file: the pass measures drawing, not a file system lookup.
    screen.lookUp = [](const std::string&) { return FileLookup::NoFile; };
    return screen;
}

// One renderer for the whole run: fontconfig's set-up is a one-off cost of
// its own (see FirstCaptionCold), not part of every caption.
TextRenderer& SharedText() {
    static const std::unique_ptr<TextRenderer> text = MakeSystemTextRenderer();
    return *text;
}

// The show's form on a fresh runtime, with the fields start-up would set for
// a 1920x1080 desktop at 15 twips per pixel.
struct ShowOnVirtualScreen {
    explicit ShowOnVirtualScreen(TextRenderer* text)
        : backend(FullHd()), runtime(backend, text), form(runtime, runtime) {
        form.ScreenW = kWidth;
        form.ScreenH = kHeight;
        form.CenterX = kWidth / 2;
        form.CenterY = kHeight / 2;
        form.TwipsPerPixel = 15;
        form.TextScale = 1;
        form.CycleNo = 1;
    }

    // The world the figures are drawn in: x -200 ... 200, y 220 down to -180.
    void UseWorldScale() { runtime.SetScale(-200, 220, 200, -180); }

    // A typical figure: deep (ZFreq 4), tilted, twice-turning strokes.
    void SetFigure(Single step, Integer delayMs) {
        form.TiltADeg = 37;
        form.TiltBDeg = -24;
        form.TiltA = static_cast<Single>(form.TiltADeg * kDegree);
        form.TiltB = static_cast<Single>(form.TiltBDeg * kDegree);
        form.TiltC = 0;
        form.DepthChannel = 2;
        form.Red = 180;
        form.Green = 90;
        form.ZFreq = 4;
        form.SegTurns = 2;
        form.SweepStep = step;
        form.StepDelayMs = delayMs;
        form.StartAngle = 17;
    }

    VirtualBackend backend;
    RasterRuntime runtime;
    Form1 form;
};

// One stroke through the show's own sweep: a step of 720 degrees leaves a
// single angle inside the bounds, so SweepDown computes the point, pumps
// twice, draws, marks the canvas dirty and "presents" exactly once.
void Stroke(benchmark::State& state) {
    ShowOnVirtualScreen show(nullptr);
    show.UseWorldScale();
    show.SetFigure(720, 0);
    Integer angle = 0;
    for (auto _ : state) {
        show.form.StartAngle = angle;
        angle = static_cast<Integer>((angle + 7) % 360);
        show.form.SweepDown();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Stroke);

// The rasteriser alone on a stroke of a typical length (about 60 pixels).
void StrokeRasterOnly(benchmark::State& state) {
    Canvas canvas(kWidth, kHeight);
    int i = 0;
    for (auto _ : state) {
        const int x = 600 + (i * 37) % 700;
        const int y = 200 + (i * 53) % 600;
        canvas.DrawLine(x, y, x + 51, y + 33, 0x00C05A40u);
        benchmark::DoNotOptimize(canvas.TakeDirty());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StrokeRasterOnly);

// One backdrop: 201 bands into the background image, then the refresh that
// copies it to the window. Captions are left out (no text renderer).
void Backdrop(benchmark::State& state) {
    const bool rows = state.range(0) != 0;
    ShowOnVirtualScreen show(nullptr);
    for (auto _ : state) {
        if (rows) {
            show.form.PaintRowBackdrop();
        } else {
            show.form.PaintColumnBackdrop();
        }
        benchmark::DoNotOptimize(show.runtime.Screen().At(0, kHeight / 2));
    }
    state.SetLabel(rows ? "rows" : "columns");
}
BENCHMARK(Backdrop)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void StatusLine(benchmark::State& state) {
    ShowOnVirtualScreen show(&SharedText());
    for (auto _ : state) {
        show.form.ShowStatusLine();
    }
}
BENCHMARK(StatusLine)->Unit(benchmark::kMicrosecond);

// The three title lines, their three-second hold (virtual) and the clear that
// ends the card (a full-window copy).
void TitleCard(benchmark::State& state) {
    ShowOnVirtualScreen show(&SharedText());
    for (auto _ : state) {
        show.form.ShowTitleCard();
    }
}
BENCHMARK(TitleCard)->Unit(benchmark::kMicrosecond);

// The first caption of a run with a fresh renderer: fontconfig's set-up, the
// face lookup and the font opening, the part of start-up text costs.
void FirstCaptionCold(benchmark::State& state) {
    for (auto _ : state) {
        const std::unique_ptr<TextRenderer> text = MakeSystemTextRenderer();
        ShowOnVirtualScreen show(text.get());
        show.form.ShowStatusLine();
    }
}
BENCHMARK(FirstCaptionCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the runtime costs before the first frame: its two 1920x1080 canvases
// (the window's pixels and the background image), allocated and cleared.
void RuntimeCreation(benchmark::State& state) {
    VirtualBackend backend(FullHd());
    for (auto _ : state) {
        RasterRuntime runtime(backend, nullptr);
        benchmark::DoNotOptimize(runtime.Screen().At(0, 0));
    }
}
BENCHMARK(RuntimeCreation)->Unit(benchmark::kMillisecond);

// A whole figure of 1201 strokes, its 36 virtual seconds of pauses included.
void Figure(benchmark::State& state) {
    ShowOnVirtualScreen show(nullptr);
    show.UseWorldScale();
    show.SetFigure(0.3f, 30);
    for (auto _ : state) {
        show.form.SweepDown();
    }
    state.SetItemsProcessed(state.iterations() * 1201);
    state.counters["virtual_s"] = double(show.backend.NowMs()) / 1000 / state.iterations();
}
BENCHMARK(Figure)->Unit(benchmark::kMillisecond);

// The show from launch to the end of its first main-cycle pass (title card,
// one figure, the rest), ended by a click in that rest. `traced` writes every
// trace record, the call records with every field included, to /dev/null.
void RunOnePass(benchmark::State& state, bool traced) {
    std::FILE* sink = traced ? std::fopen("/dev/null", "wb") : nullptr;
    if (traced && sink == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    double virtualSeconds = 0;
    for (auto _ : state) {
        VirtualBackend backend(FullHd());
        std::unique_ptr<TraceWriter> trace;
        if (traced) {
            trace = std::make_unique<TraceWriter>(sink, [&backend] { return backend.NowMs(); });
        }
        RasterRuntime runtime(backend, &SharedText());
        TracingRuntime tracer(runtime, runtime, trace.get());
        // The click that ends the pass comes in its closing rest, as the
        // offline renderer puts it.
        tracer.OnSleep([&backend](Long ms) {
            if (ms == kPassRestMs) backend.ClickAt(backend.NowMs() + 1);
        });
        Form1 form(tracer, tracer);
        std::unique_ptr<CallTracer> calls;
        if (trace) {
            calls = std::make_unique<CallTracer>(*trace);
            form.SetEntryObserver(calls.get());
        }
        runtime.Run(form);
        if (trace) trace->Flush();
        virtualSeconds = double(backend.NowMs()) / 1000;
    }
    if (sink != nullptr) std::fclose(sink);
    state.counters["virtual_s"] = virtualSeconds;
}

void Pass(benchmark::State& state) {
    RunOnePass(state, false);
}
BENCHMARK(Pass)->Unit(benchmark::kMillisecond);

void PassTraced(benchmark::State& state) {
    RunOnePass(state, true);
}
BENCHMARK(PassTraced)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quirandel

BENCHMARK_MAIN();
