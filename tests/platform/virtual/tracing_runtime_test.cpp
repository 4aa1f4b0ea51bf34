/*
 * Runs the raster run time on a 64 by 48 virtual screen behind a TracingRuntime. The
 * TracingRuntime forwards each call to the run time and writes a record of it to a TraceWriter.
 * The writer's clock is the backend's virtual milliseconds, so record times follow the Sleep calls
 * exactly. The tests parse the trace back line by line and check both the records and that the
 * calls still reached the run time.
 */
#include "platform/virtual/tracing_runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster/runtime.h"
#include "platform/virtual/virtual_backend.h"

namespace quirandel {
namespace {

using nlohmann::json;

// The real run time on a small virtual screen, decorated, its trace kept in a
// temporary file.
class TracingRuntimeTest : public ::testing::Test {
  protected:
    // Members are built in declaration order. backend_ exists before runtime_ uses it and before
    // trace_'s clock reads it, and tracer_ comes last over both.
    TracingRuntimeTest()
        : backend_(SmallScreen()),
          runtime_(backend_, nullptr),
          file_(std::tmpfile(), &std::fclose),
          trace_(file_.get(), [this] { return backend_.NowMs(); }),
          tracer_(runtime_, runtime_, &trace_) {}

    static VirtualScreen SmallScreen() {
        VirtualScreen screen;
        screen.width = 64;
        screen.height = 48;
        return screen;
    }

    std::vector<json> Records() {
        // Only trace_ is flushed here; any other writer on the same file must be flushed by its
        // caller before this reads.
        trace_.Flush();
        std::vector<json> records;
        std::rewind(file_.get());
        char line[4096];
        while (std::fgets(line, sizeof line, file_.get()) != nullptr)
            records.push_back(json::parse(line));
        return records;
    }

    VirtualBackend backend_;
    RasterRuntime runtime_;
    // Declared before the writers so that it is closed after their last flush.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file_;
    TraceWriter trace_;
    TracingRuntime tracer_;
};

TEST_F(TracingRuntimeTest, TextRecordCarriesTheSettingsInForce) {
    // Setters write no record of their own; each text record carries the settings in force when
    // Print runs.
    tracer_.SetFontBold(true);
    tracer_.SetFontItalic(true);
    tracer_.SetForeColor(RgbColour(255, 200, 0));
    tracer_.SetFontName("\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D");
    tracer_.SetCurrentX(374.5f);
    tracer_.SetCurrentY(209.0f);
    tracer_.SetFontSize(32.5f);
    tracer_.Print("QUIRANDEL");
    tracer_.SetFontItalic(false);
    tracer_.SetCurrentY(0.3f);
    tracer_.Print("second");

    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    // color 51455 is RgbColour(255, 200, 0) taken as red + 256 × green + 65536 × blue, which is
    // 255 + 51200.
    EXPECT_EQ(records[0], json::parse(R"({"t":0,"op":"text","text":"QUIRANDEL","x":374.5,)"
                                      R"("y":209,"size":32.5,"color":51455,"bold":true,)"
                                      R"("italic":true,"face":"ＭＳ 明朝"})"));
    EXPECT_EQ(records[1]["italic"], false);
    EXPECT_EQ(records[1]["bold"], true);
    EXPECT_EQ(records[1]["x"], 374.5);
    // The dumped text shows y was written as the shortest text of 0.3f, not of its widened double
    // value.
    EXPECT_EQ(records[1]["y"].dump(), "0.3");
}

TEST_F(TracingRuntimeTest, SleepRecordHasItsStartAndTheObserverSeesItBeforeTheWait) {
    std::vector<std::pair<Long, std::int64_t>> seen;  // ms, clock when told
    // The observer stores the clock when it is told, which shows it runs before the backend moves
    // the clock for the wait.
    tracer_.OnSleep([&](Long ms) { seen.emplace_back(ms, backend_.NowMs()); });
    tracer_.Sleep(30);
    tracer_.Sleep(1000);
    tracer_.PumpEvents();

    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], json::parse(R"({"t":0,"op":"Sleep","ms":30})"));
    EXPECT_EQ(records[1], json::parse(R"({"t":30,"op":"Sleep","ms":1000})"));
    // Each t is the clock at the start of its call: 0, then 30, then 30 + 1000 = 1030.
    EXPECT_EQ(records[2], json::parse(R"({"t":1030,"op":"pump"})"));
    EXPECT_EQ(seen, (std::vector<std::pair<Long, std::int64_t>>{{30, 0}, {1000, 30}}));
}

TEST_F(TracingRuntimeTest, CallsAreRecordedWithArgumentsAndResults) {
    tracer_.SetScale(-200, 220, 200, -180);
    tracer_.Line(double(0.3f) + double(0.1f), 1, -2.5, 3, RgbColour(1, 2, 3));
    // DeviceContext and WindowHandle leave no record, so the eight calls that do record give
    // exactly eight lines.
    const Long bits = tracer_.GetDeviceCaps(tracer_.DeviceContext(), BITSPIXEL);
    const Handle brush = tracer_.CreateSolidBrush(RgbColour(0, 0, 100));
    tracer_.FillRect(tracer_.DeviceContext(), RECT{0, 2, 64, 4}, brush);
    tracer_.DeleteObject(brush);
    tracer_.SetWindowPos(tracer_.WindowHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE + SWP_NOSIZE);
    tracer_.sndPlaySoundA("", SND_ASYNC + SND_NODEFAULT + SND_FILENAME);

    const auto records = Records();
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[0], json::parse(R"({"t":0,"op":"scale","x1":-200,"y1":220,"x2":200,)"
                                      R"("y2":-180})"));
    EXPECT_EQ(records[1]["x1"].dump(), "0.4000000134110451");
    // 197121 is 1 + 2 × 256 + 3 × 65536.
    EXPECT_EQ(records[1]["color"], 197121);
    // index 12 is the Win32 value of BITSPIXEL, and result is what the run time returned.
    EXPECT_EQ(records[2],
              json({{"t", 0}, {"op", "GetDeviceCaps"}, {"index", 12}, {"result", bits}}));
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(records[3],
              json({{"t", 0}, {"op", "CreateSolidBrush"}, {"color", 6553600}, {"result", brush}}));
    EXPECT_EQ(records[4], json({{"t", 0},
                                {"op", "FillRect"},
                                {"left", 0},
                                {"top", 2},
                                {"right", 64},
                                {"bottom", 4},
                                {"brush", brush}}));
    EXPECT_EQ(records[5], json({{"t", 0}, {"op", "DeleteObject"}, {"handle", brush}}));
    // after -1 is HWND_TOPMOST, and flags 3 is SWP_NOSIZE (1) plus SWP_NOMOVE (2); the window
    // handle is not recorded.
    EXPECT_EQ(records[6], json::parse(R"({"t":0,"op":"SetWindowPos","after":-1,"x":0,"y":0,)"
                                      R"("cx":0,"cy":0,"flags":3})"));
    // 131075 is SND_ASYNC (1) + SND_NODEFAULT (2) + SND_FILENAME (0x20000).
    EXPECT_EQ(records[7], json::parse(R"({"t":0,"op":"sndPlaySoundA","name":"","flags":131075})"));
}

TEST_F(TracingRuntimeTest, ForwardsToTheRunTime) {
    // In pixel mode the line from (0, 0) to (63, 0) lies on the top row, so (10, 0) is red while
    // (10, 10) keeps the back colour.
    tracer_.SetPixelMode();
    tracer_.SetBackColor(RgbColour(0, 0, 100));
    tracer_.Line(0, 0, 63, 0, RgbColour(255, 0, 0));
    tracer_.Sleep(70);
    EXPECT_EQ(backend_.NowMs(), 70);
    EXPECT_EQ(runtime_.Screen().At(10, 0), PixelFromColour(RgbColour(255, 0, 0)));
    EXPECT_EQ(runtime_.Screen().At(10, 10), PixelFromColour(RgbColour(0, 0, 100)));
}

TEST_F(TracingRuntimeTest, FilterKeepsOnlyTheListedOps) {
    // A second writer on the same file with its own clock and filter. trace_ records nothing here,
    // so every line read comes from this writer once it is flushed.
    TraceWriter filtered(
        file_.get(), [] { return 0; }, *ParseTraceOps("Sleep,autoredraw"));
    TracingRuntime tracer(runtime_, runtime_, &filtered);
    tracer.SetPersistentDrawing(true);
    tracer.Refresh();
    tracer.SetPersistentDrawing(false);
    tracer.Clear();
    tracer.Sleep(50);
    filtered.Flush();

    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], json::parse(R"({"t":0,"op":"autoredraw","on":true})"));
    EXPECT_EQ(records[1], json::parse(R"({"t":0,"op":"autoredraw","on":false})"));
    EXPECT_EQ(records[2], json::parse(R"({"t":0,"op":"Sleep","ms":50})"));
}

TEST_F(TracingRuntimeTest, WithoutATraceOnlyForwards) {
    // A null writer turns tracing off, but the sleep observer is still told and calls still reach
    // the run time.
    TracingRuntime quiet(runtime_, runtime_, nullptr);
    int sleeps = 0;
    quiet.OnSleep([&](Long) { ++sleeps; });
    quiet.Maximize();
    quiet.Sleep(3000);
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(backend_.NowMs(), 3000);
    EXPECT_TRUE(Records().empty());
}

}  // namespace
}  // namespace quirandel
