// The program on a real Wayland compositor (a private headless sway): what
// it shows, that it stays above other windows and keeps the keyboard, and
// how it ends.
#include <gtest/gtest.h>

#include <string>

#include "tests/desktop/show_checks.h"
#include "tests/wayland/sway_session.h"

namespace quirandel::wayland {

// Found by GoogleTest beside the type.
void PrintTo(const SwaySession::Options& output, std::ostream* out) {
    *out << output.width << "x" << output.height << " at scale " << output.scale;
}

namespace {

using desktop::Clock;
using quirandel::WaitUntil;

// Sway starting, fonts read and the first frames drawn on a busy machine.
constexpr Milliseconds kShowDeadline = 30s;
constexpr Milliseconds kExitDeadline = 20s;

bool ShowsTitleCard(const Image& image) {
    return !image.Empty() && !desktop::GoldPixels(image).empty();
}

int CountDifferences(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2])
            ++count;
    }
    return count;
}

// The title card quirandel-render draws at the output's physical size.
Image RenderedTitleCard(const SwaySession& session) {
    const SwaySession::Options& output = session.Output();
    const std::string folder = session.Home().Path() + "/frames";
    const quirandel::CommandResult run =
        quirandel::RunCommand({RendererPath(), "--size",
                               std::to_string(output.width) + "x" + std::to_string(output.height),
                               "--passes", "1", "--png", folder},
                              {}, 120s);
    if (run.status != 0) return {};
    return ReadPngImage(folder + "/title.png");
}

class WaylandShowTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.Ready()) << session_.Error(); }

    ChildProcess StartShow() { return session_.Start({session_.Program()}); }

    // The time the title card was first seen, or nothing.
    std::optional<Clock::time_point> WaitForTitleCard(ChildProcess& show) {
        const bool shown =
            WaitUntil([&] { return !show.Running() || ShowsTitleCard(session_.Screenshot()); },
                      kShowDeadline, 100ms);
        if (!shown || !show.Running()) return std::nullopt;
        return Clock::now();
    }

    SwaySession session_;
};

// On the layer shell, and as a full-screen toplevel as where the compositor
// has none (GNOME): shown, and ended by a click.
class WaylandShellTest : public WaylandShowTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(WaylandShellTest, ShowsAndEndsOnClick) {
    ChildProcess show =
        session_.Start({session_.Program()}, {{"QUIRANDEL_WAYLAND_SHELL", GetParam()}});
    ASSERT_TRUE(WaitForTitleCard(show)) << show.Stderr();
    ASSERT_TRUE(session_.Click(100, 100));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Shells, WaylandShellTest, ::testing::Values("layer", "xdg"),
                         [](const ::testing::TestParamInfo<const char*>& shell) {
                             return std::string(shell.param) == "layer" ? "LayerShell" : "Toplevel";
                         });

TEST_F(WaylandShowTest, SecondCopyEndsAtOnce) {
    ChildProcess first = StartShow();
    ASSERT_TRUE(WaitForTitleCard(first)) << first.Stderr();
    ChildProcess second = StartShow();
    EXPECT_EQ(second.WaitForExit(kExitDeadline), std::optional<int>(0)) << second.Stderr();
    EXPECT_TRUE(first.Running());
    ASSERT_TRUE(session_.Type("q"));
    EXPECT_EQ(first.WaitForExit(kExitDeadline), std::optional<int>(0)) << first.Stderr();
}

// Above a full-screen window of another client, with the keyboard to
// itself; once it ends, the pointer stands in the middle of the screen.
TEST_F(WaylandShowTest, OverlayKeepsKeysAndCentresPointer) {
    ChildProcess white = session_.Start({session_.Client(), "fullscreen"});
    ASSERT_TRUE(
        WaitUntil([&] { return white.Stdout().find("shown") != std::string::npos; }, kShowDeadline))
        << white.Stderr();
    ASSERT_TRUE(session_.Click(10, 10));
    ChildProcess show = StartShow();
    ASSERT_TRUE(WaitForTitleCard(show)) << show.Stderr();
    ASSERT_TRUE(session_.Type("x"));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
    EXPECT_EQ(white.Stdout().find("key"), std::string::npos) << "a key reached the other window";
    const SwaySession::Options& output = session_.Output();
    const std::string middle =
        "at " + std::to_string(output.width / 2) + " " + std::to_string(output.height / 2) + "\n";
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::string said = white.Stdout();
            return said.size() >= middle.size() &&
                   said.compare(said.size() - middle.size(), middle.size(), middle) == 0;
        },
        5s))
        << white.Stdout();
}

// Two outputs: the show on the first the compositor lists, the other black,
// and a click on the black one ends the show.
TEST(WaylandOutputsTest, ShowOnFirstOutputOtherBlack) {
    SwaySession::Options options;
    options.width = 640;
    options.height = 480;
    options.outputs = 2;
    SwaySession session(options);
    ASSERT_TRUE(session.Ready()) << session.Error();
    // The desktop is white before (its background client may take a moment).
    EXPECT_TRUE(WaitUntil([&] { return session.Screenshot().MeanBrightness() == 255; }, 10s));
    ChildProcess show = session.Start({session.Program()});
    Image screen;
    const bool both = WaitUntil(
        [&] {
            screen = session.Screenshot();
            if (screen.width != 2 * options.width || !show.Running()) return false;
            const Image second = screen.Part(options.width, 0, options.width, options.height);
            return ShowsTitleCard(screen.Part(0, 0, options.width, options.height)) &&
                   second.MeanBrightness() == 0;
        },
        kShowDeadline, 100ms);
    ASSERT_TRUE(both) << desktop::KeepScreenshot(screen, "wayland-two-outputs") << show.Stderr();
    ASSERT_TRUE(session.Click(options.width + options.width / 2, options.height / 2));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

int CountWhite(const Image& image) {
    int count = 0;
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
        if (image.rgb[i] == 255 && image.rgb[i + 1] == 255 && image.rgb[i + 2] == 255) ++count;
    }
    return count;
}

// The output takes a new mode during a figure: no desktop shows through,
// and the backdrop is stretched over the new size (its middle band, the
// brightest blue, in the middle).
class WaylandResizeTest : public ::testing::TestWithParam<desktop::Point> {};

TEST_P(WaylandResizeTest, StaysCoveredAtTheNewSize) {
    SwaySession session;
    ASSERT_TRUE(session.Ready()) << session.Error();
    ChildProcess show = session.Start({session.Program()});
    ASSERT_TRUE(WaitUntil([&] { return ShowsTitleCard(session.Screenshot()); }, kShowDeadline))
        << show.Stderr();
    const Image figure =
        desktop::WaitForGrowingFigure([&] { return session.Screenshot(); }, Clock::now(), 30s);
    ASSERT_FALSE(figure.Empty()) << "no figure grew";
    const desktop::Point to = GetParam();
    ASSERT_EQ(session
                  .Run({"swaymsg", "output", "HEADLESS-1", "mode",
                        std::to_string(to.x) + "x" + std::to_string(to.y)})
                  .status,
              0);
    Image shot;
    const bool followed = WaitUntil(
        [&] {
            shot = session.Screenshot();
            return shot.width == to.x && shot.height == to.y && CountWhite(shot) == 0 &&
                   shot.At(8, to.y / 2).blue == 100;
        },
        20s, 200ms);
    EXPECT_TRUE(followed) << CountWhite(shot) << " pixels of the desktop show through "
                          << desktop::KeepScreenshot(shot, "wayland-resized");
    ASSERT_TRUE(session.Click(to.x / 2, to.y / 2));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Modes, WaylandResizeTest,
                         ::testing::Values(desktop::Point{1600, 900}, desktop::Point{1024, 576}),
                         [](const ::testing::TestParamInfo<desktop::Point>& size) {
                             return std::to_string(size.param.x) + "x" +
                                    std::to_string(size.param.y);
                         });

// The output's physical pixels, at scale 1 and 2.
class WaylandScreenTest : public ::testing::TestWithParam<SwaySession::Options> {
  protected:
    WaylandScreenTest() : session_(GetParam()) {}
    void SetUp() override { ASSERT_TRUE(session_.Ready()) << session_.Error(); }

    SwaySession session_;
};

// The title card as quirandel-render draws it, pixel for pixel, then a
// figure that grows; a character key ends the show.
TEST_P(WaylandScreenTest, TitleCardThenGrowingFigure) {
    const Image reference = RenderedTitleCard(session_);
    ASSERT_FALSE(reference.Empty());
    ChildProcess show = session_.Start({session_.Program()});
    Image screen;
    const bool same = WaitUntil(
        [&] {
            screen = session_.Screenshot();
            return !show.Running() || CountDifferences(screen, reference) == 0;
        },
        kShowDeadline, 100ms);
    const Clock::time_point shown = Clock::now();
    ASSERT_TRUE(same && show.Running())
        << CountDifferences(screen, reference) << " pixels differ; "
        << desktop::KeepScreenshot(screen, "wayland-title") << show.Stderr();
    const Image figure =
        desktop::WaitForGrowingFigure([&] { return session_.Screenshot(); }, shown, 30s);
    EXPECT_FALSE(figure.Empty()) << "no figure grew";
    ASSERT_TRUE(session_.Type("x"));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

std::string OutputName(const ::testing::TestParamInfo<SwaySession::Options>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "Scale" +
           std::to_string(info.param.scale);
}

INSTANTIATE_TEST_SUITE_P(Outputs, WaylandScreenTest,
                         ::testing::Values(SwaySession::Options{1280, 720, 1},
                                           SwaySession::Options{1920, 1080, 1},
                                           SwaySession::Options{2560, 1440, 2}),
                         OutputName);

}  // namespace
}  // namespace quirandel::wayland
