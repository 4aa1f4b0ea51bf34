/*
 * Checks the show's captions through its trace. CaptionRig runs Form1 on the virtual backend
 * through a tracer whose writer is set up with the "text" trace ops and writes one JSON record per
 * line to a temporary file; Texts reads those records back. The title card test checks the three
 * lines' positions and sizes on several screens and twip scales. The status line tests check its
 * text for dates, times of day and minutes watched, and the last test runs the show up to the
 * first status line of the third pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/virtual/tracing_runtime.h"
#include "tests/show/show_rig.h"
#include "tests/support/case_name.h"

namespace quirandel::testing {
namespace {

using nlohmann::json;

// The show on the virtual backend with the text records of its trace kept.
class CaptionRig {
  public:
    // Members are built in order: the file, then the writer, tracer and form, each referring to
    // the one before it.
    explicit CaptionRig(VirtualScreen screen)
        : backend(std::move(screen)), runtime(backend, nullptr) {
        out_ = std::tmpfile();
        // Records are stamped with the virtual backend's clock, so t values are virtual
        // milliseconds.
        writer_.emplace(
            out_, [this] { return backend.NowMs(); }, *ParseTraceOps("text"));
        tracer_.emplace(runtime, runtime, &*writer_);
        form_.emplace(*tracer_, *tracer_);
    }
    ~CaptionRig() {
        // The form and tracer go before the writer they write through, and the file is closed
        // last.
        form_.reset();
        tracer_.reset();
        writer_.reset();
        std::fclose(out_);
    }

    Form1& form() { return *form_; }

    void RunUntil(std::int64_t ms) {
        // The backend stops the run by throwing VirtualStop at that virtual time; catching it ends
        // the run there.
        backend.StopAt(ms);
        try {
            runtime.Run(*form_);
        } catch (const VirtualStop&) {
        }
    }

    std::vector<json> Texts() {
        // Both the writer's buffer and the C stream's buffer are flushed before rewinding, so
        // every record is in the file.
        writer_->Flush();
        std::fflush(out_);
        std::rewind(out_);
        std::string written;
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, out_)) > 0;) {
            written.append(chunk, n);
        }
        // Writing may follow reading only after a seek.
        std::fseek(out_, 0, SEEK_END);
        std::vector<json> records;
        std::istringstream lines(written);
        for (std::string line; std::getline(lines, line);)
            records.push_back(json::parse(line));
        return records;
    }

    VirtualBackend backend;
    RasterRuntime runtime;

  private:
    // The optionals let the constructor body build members in order and let the destructor tear
    // them down in an explicit order.
    std::FILE* out_ = nullptr;
    std::optional<TraceWriter> writer_;
    std::optional<TracingRuntime> tracer_;
    std::optional<Form1> form_;
};

// Expected x, y and size for each of the three title lines, in the order they are drawn.
struct TitleCase {
    int width;
    int height;
    double twips;
    double x[3];
    double y[3];
    double size[3];
};

class TitleCard : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleCard, LinesStandAtFixedOffsetsAboutTheCentre) {
    const TitleCase c = GetParam();
    VirtualScreen screen = SmallScreen(c.width, c.height);
    screen.twipsPerPixel = c.twips;
    CaptionRig rig(screen);
    // One virtual millisecond is enough for the title card, so all three records carry t 0.
    rig.RunUntil(1);
    const auto texts = rig.Texts();
    ASSERT_EQ(texts.size(), 3u);
    const char* lines[] = {"QUIRANDEL", "*  Art of TOBRANIK  *", "PRODUCED BY KVT"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(texts[i]["text"], lines[i]);
        EXPECT_EQ(texts[i]["x"].get<double>(), c.x[i]);
        EXPECT_EQ(texts[i]["y"].get<double>(), c.y[i]);
        EXPECT_EQ(texts[i]["size"].get<double>(), c.size[i]);
        // The colour packs 255 in the low byte and 200 in the next byte.
        EXPECT_EQ(texts[i]["color"], 255 + 256 * 200);
        EXPECT_EQ(texts[i]["bold"], true);
        EXPECT_EQ(texts[i]["italic"], true);
        EXPECT_EQ(texts[i]["face"], "ＭＳ 明朝");
        EXPECT_EQ(texts[i]["t"], 0);
    }
}

// Three screens, two of them at 15 twips per pixel.
INSTANTIATE_TEST_SUITE_P(
    Screens, TitleCard,
    ::testing::Values(
        TitleCase{640, 480, 15, {237.5, 57.5, 252.5}, {135, 195, 315}, {19.5, 36, 12}},
        TitleCase{1024, 768, 15, {374.5, 74.5, 399.5}, {209, 309, 509}, {32.5, 60, 20}},
        // 12 twips per pixel: floor(0.8 N) points before the factor.
        TitleCase{800, 600, 12, {290, 50, 310}, {160, 240, 400}, {20, 38, 12}}),
    [](const ::testing::TestParamInfo<TitleCase>& param) {
        const TitleCase& c = param.param;
        // int(c.twips) drops any fraction, so the first case is named 640x480At15Twips.
        return std::to_string(c.width) + "x" + std::to_string(c.height) + "At" +
               std::to_string(int(c.twips)) + "Twips";
    });

// elapsedSeconds is how long the show has run; the test turns it into StartMonotonic.
struct StatusCase {
    const char* name;
    LocalTime now;
    double elapsedSeconds;
    const char* text;
};

class StatusLine : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLine, SaysDateTimeAndMinutesWatched) {
    const StatusCase c = GetParam();
    VirtualScreen screen = SmallScreen(640, 480);
    screen.start = c.now;
    CaptionRig rig(screen);
    Form1& f = rig.form();
    f.TwipsPerPixel = 15;
    f.TextScale = 0.75f;
    f.ScreenH = 480;
    f.StartMonotonic = -c.elapsedSeconds;  // the virtual monotonic clock reads 0 now
    // ShowStatusLine is called directly on the fields set above, with no run of the show.
    f.ShowStatusLine();
    const auto texts = rig.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]["text"], c.text);
    EXPECT_EQ(texts[0]["size"], 15);
    EXPECT_EQ(texts[0]["x"], 7.5);
    const double y = texts[0]["y"];
    // y may vary, but it must be a whole pixel from 10 to 459.
    EXPECT_TRUE(y >= 10 && y <= 459 && y == std::floor(y)) << y;
    const int colour = texts[0]["color"];
    for (int shift : {0, 8, 16})
        EXPECT_LE((colour >> shift) & 0xFF, 254);
    EXPECT_EQ(texts[0]["bold"], true);
    EXPECT_EQ(texts[0]["italic"], true);
}

// Hours use a 12-hour clock with AM or PM, and a one-digit hour gets a leading space: noon is
// PM12:00 and midnight AM 0:00. Minutes come from rounded seconds divided by 60 with truncation,
// so 119.5 s rounds to 120 and gives 2 minutes, while 59.4 s rounds to 59 and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Clock, StatusLine,
    ::testing::Values(StatusCase{"example",
                                 {2003, 3, 14, 22, 5, 0},
                                 727 * 60 + 10,
                                 "* TOBRANIK * 03-14-2003 PM10:05 * Spend 727 minutes *"},
                      StatusCase{"noon",
                                 {2003, 3, 14, 12, 0, 0},
                                 0,
                                 "* TOBRANIK * 03-14-2003 PM12:00 * Spend 0 minutes *"},
                      StatusCase{"midnight",
                                 {2003, 3, 15, 0, 0, 30},
                                 59.4,
                                 "* TOBRANIK * 03-15-2003 AM 0:00 * Spend 0 minutes *"},
                      StatusCase{"morning",
                                 {2003, 3, 14, 9, 7, 0},
                                 119.5,
                                 "* TOBRANIK * 03-14-2003 AM 9:07 * Spend 2 minutes *"},
                      StatusCase{"afternoon",
                                 {2003, 12, 1, 13, 0, 0},
                                 60,
                                 "* TOBRANIK * 12-01-2003 PM 1:00 * Spend 1 minutes *"},
                      // Started at 23:50, shown at 00:10 the next day.
                      StatusCase{"acrossMidnight",
                                 {2004, 1, 1, 0, 10, 0},
                                 1200,
                                 "* TOBRANIK * 01-01-2004 AM 0:10 * Spend 20 minutes *"},
                      // Two days and five minutes: every midnight counts.
                      StatusCase{"twoDays",
                                 {2003, 3, 16, 10, 3, 0},
                                 2 * 86400 + 300,
                                 "* TOBRANIK * 03-16-2003 AM10:03 * Spend 2885 minutes *"}),
    CaseName());

// The first status line comes at the start of the third pass, its minutes
// counted from start-up on the virtual clock, here across a midnight.
TEST(StatusLine, FirstOneOpensTheThirdPass) {
    VirtualScreen screen = SmallScreen(640, 480);
    // One minute before midnight, so by the third pass the date has turned to 03-15.
    screen.start = {2003, 3, 14, 23, 59, 0};
    screen.seed = 5;
    CaptionRig rig(screen);
    // 200000 virtual ms leaves room for the title card and two passes.
    rig.RunUntil(200000);
    const auto texts = rig.Texts();
    ASSERT_GE(texts.size(), 4u);  // title card, then the third pass
    // Records 0 to 2 are the title card's lines, so index 3 is the first status line.
    const json& status = texts[3];
    const std::int64_t t = status["t"];
    EXPECT_GT(t, 70000);  // after two figures of about 36 s each
    const std::string text = status["text"];
    EXPECT_EQ(text.substr(0, 27), "* TOBRANIK * 03-15-2003 AM ");
    // Minutes are worked out from t the same way; for example, t = 75400 rounds to 75 s and gives
    // 1 minute.
    const std::string minutes = std::to_string(std::lrint(t / 1000.0) / 60);
    EXPECT_NE(text.find(" * Spend " + minutes + " minutes *"), std::string::npos) << text;
}

}  // namespace
}  // namespace quirandel::testing
