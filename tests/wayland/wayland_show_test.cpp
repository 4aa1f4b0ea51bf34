// The program on a real Wayland compositor (a private headless sway): what
// it shows, that it stays above other windows and keeps the keyboard, and
// how it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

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

int CountOf(const Image& image, desktop::Rgb colour) {
    int count = 0;
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
        if (image.rgb[i] == colour.red && image.rgb[i + 1] == colour.green &&
            image.rgb[i + 2] == colour.blue)
            ++count;
    }
    return count;
}

int CountWhite(const Image& image) {
    return CountOf(image, desktop::Rgb{255, 255, 255});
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
    WaylandShowTest() = default;
    explicit WaylandShowTest(const SwaySession::Options& options) : session_(options) {}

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

    // An idle keyboard, plugged in until it is killed: the headless seat
    // has none, and without one the compositor gives no keyboard focus.
    ChildProcess PlugInKeyboard() { return session_.Start({"wtype", "-s", "600000"}); }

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

// Above a full-screen window of another client, opened before the show or
// during it (the compositor moves the keyboard to it and back), with the
// keyboard to itself; once it ends, the pointer stands in the middle of
// the screen.
class WaylandOverlayTest : public WaylandShowTest, public ::testing::WithParamInterface<bool> {
  protected:
    ChildProcess StartWindow() {
        ChildProcess window = session_.Start({session_.Client(), "fullscreen"});
        EXPECT_TRUE(WaitUntil([&] { return window.Stdout().find("shown") != std::string::npos; },
                              kShowDeadline))
            << window.Stderr();
        return window;
    }

    ChildProcess keyboard_ = PlugInKeyboard();
};

TEST_P(WaylandOverlayTest, KeepsKeysAndCentresPointer) {
    const bool windowDuringShow = GetParam();
    ChildProcess white;
    if (!windowDuringShow) {
        white = StartWindow();
        ASSERT_TRUE(session_.Click(10, 10));
    }
    ChildProcess show = StartShow();
    ASSERT_TRUE(WaitForTitleCard(show)) << show.Stderr();
    if (windowDuringShow) {
        white = StartWindow();
        const Image screen = session_.Screenshot();
        EXPECT_TRUE(!screen.Empty() && CountWhite(screen) == 0)
            << desktop::KeepScreenshot(screen, "wayland-window-during-show");
    }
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

INSTANTIATE_TEST_SUITE_P(Window, WaylandOverlayTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& during) {
                             return during.param ? "OpenedDuringTheShow" : "OpenedBeforeTheShow";
                         });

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

// Sizes in bytes of the show's screen buffers, mapped from memory files of
// their own.
std::vector<long> ScreenBufferBytes(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<long> sizes;
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("memfd:quirandel-screen") == std::string::npos) continue;
        unsigned long start = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) == 2)
            sizes.push_back(long(end - start));
    }
    return sizes;
}

// Whether the show came up and covers every output, whatever it shows by
// then: a slow build can miss its title card between two screenshots.
bool WaitForCovered(const SwaySession& session, ChildProcess& show) {
    const bool covered = WaitUntil(
        [&] {
            if (!show.Running()) return true;
            const Image screen = session.Screenshot();
            return !screen.Empty() && CountWhite(screen) == 0;
        },
        kShowDeadline, 100ms);
    return covered && show.Running();
}

// --- a screen locker ----------------------------------------------------------------

constexpr desktop::Rgb kLockerColour{0x33, 0x66, 0x99};

int CountNot(const Image& image, desktop::Rgb colour) {
    return int(image.rgb.size() / 3) - CountOf(image, colour);
}

// Swaylock keeps the screen and every key, whether it locked before the
// show started (the show runs unseen beneath it) or during the show (it
// comes over the show): once the locker is gone (killed here: the
// session's user has no password to type) the show is there again and a
// key ends it. Swaylock runs as the tests' user, whose account its
// password check needs. A keyboard is plugged in throughout, as in any
// session: the compositor gives the keyboard's focus away as the locker
// comes.
enum class LockerStart { BeforeTheShow, DuringTheShow };

struct LockerCase {
    LockerStart start;
    int outputs;  // the locker and the show cover each
};

void PrintTo(const LockerCase& locker, std::ostream* out) {
    *out << (locker.start == LockerStart::BeforeTheShow ? "before" : "during") << " the show on "
         << locker.outputs << " output(s)";
}

SwaySession::Options LockerOutputs(const LockerCase& locker) {
    SwaySession::Options options;
    if (locker.outputs > 1) {
        options.width = 640;
        options.height = 480;
    }
    options.outputs = locker.outputs;
    return options;
}

class WaylandLockerTest : public WaylandShowTest, public ::testing::WithParamInterface<LockerCase> {
  protected:
    WaylandLockerTest() : WaylandShowTest(LockerOutputs(GetParam())) {}

    ChildProcess StartLocker() {
        return ChildProcess({QUIRANDEL_SWAYLOCK, "--no-unlock-indicator", "--color", "336699"},
                            session_.Env());
    }
    bool Locked() {
        screen_ = session_.Screenshot();
        return !screen_.Empty() && CountNot(screen_, kLockerColour) == 0;
    }

    Image screen_;
    ChildProcess keyboard_ = PlugInKeyboard();
};

TEST_P(WaylandLockerTest, LockerKeepsTheScreenAndKeys) {
    if (std::string(QUIRANDEL_SWAYLOCK).empty()) GTEST_SKIP() << "no swaylock";
    ChildProcess locker;
    ChildProcess show;
    if (GetParam().start == LockerStart::BeforeTheShow) {
        locker = StartLocker();
        ASSERT_TRUE(WaitUntil([&] { return Locked(); }, kShowDeadline, 100ms))
            << desktop::KeepScreenshot(screen_, "wayland-locker") << locker.Stderr();
        show = StartShow();
        // Its surface made, and given time to draw the title card.
        ASSERT_TRUE(
            WaitUntil([&] { return !ScreenBufferBytes(show.Pid()).empty(); }, kShowDeadline))
            << show.Stderr();
        EXPECT_FALSE(WaitUntil([&] { return !show.Running(); }, 3s)) << show.Stderr();
    } else {
        show = StartShow();
        ASSERT_TRUE(WaitForTitleCard(show)) << show.Stderr();
        locker = StartLocker();
        // Over the show within a few seconds (swaylock draws at once).
        ASSERT_TRUE(WaitUntil([&] { return Locked(); }, 10s, 100ms))
            << desktop::KeepScreenshot(screen_, "wayland-locker-over-show") << locker.Stderr();
    }
    EXPECT_TRUE(Locked()) << desktop::KeepScreenshot(screen_, "wayland-locked-show");
    ASSERT_TRUE(session_.Type("x"));
    ASSERT_TRUE(session_.Click(100, 100));
    EXPECT_FALSE(WaitUntil([&] { return !show.Running(); }, 2s))
        << "a key or click reached the show";
    EXPECT_TRUE(Locked()) << desktop::KeepScreenshot(screen_, "wayland-locked-after-keys");
    EXPECT_TRUE(locker.Running()) << locker.Stderr();
    locker.Kill();
    EXPECT_TRUE(WaitUntil(
        [&] {
            screen_ = session_.Screenshot();
            return !screen_.Empty() && CountNot(screen_, kLockerColour) > 0 &&
                   CountWhite(screen_) == 0;
        },
        10s, 100ms))
        << desktop::KeepScreenshot(screen_, "wayland-unlocked");
    ASSERT_TRUE(session_.Type("x"));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Moments, WaylandLockerTest,
                         ::testing::Values(LockerCase{LockerStart::BeforeTheShow, 1},
                                           LockerCase{LockerStart::DuringTheShow, 1},
                                           LockerCase{LockerStart::DuringTheShow, 2}),
                         [](const ::testing::TestParamInfo<LockerCase>& locker) {
                             return std::string(locker.param.start == LockerStart::BeforeTheShow
                                                    ? "BeforeTheShow"
                                                    : "DuringTheShow") +
                                    (locker.param.outputs > 1 ? "OnTwoOutputs" : "");
                         });

// --- started by the idle daemon ---------------------------------------------

// Sway's idle daemon as the README has it start the show: in the background,
// so that the daemon, which with -w waits for each command to end, still runs
// its later timeouts (the locker's, the outputs' power) while the show is up.
TEST_F(WaylandShowTest, IdleDaemonRunsLaterTimeoutsDuringTheShow) {
    if (std::string(QUIRANDEL_SWAYIDLE).empty()) GTEST_SKIP() << "no swayidle";
    const std::string later = session_.Home().Path() + "/later-timeout";
    ChildProcess idle = session_.Start({QUIRANDEL_SWAYIDLE, "-w", "timeout", "1",
                                        "'" + session_.Program() + "' --saver &", "timeout", "4",
                                        "touch '" + later + "'"});
    Image screen;
    const auto covered = [&] {
        screen = session_.Screenshot();
        return !screen.Empty() && CountWhite(screen) == 0;
    };
    ASSERT_TRUE(WaitUntil(covered, kShowDeadline, 100ms))
        << desktop::KeepScreenshot(screen, "wayland-idle-show") << idle.Stderr();
    EXPECT_TRUE(WaitUntil([&] { return access(later.c_str(), F_OK) == 0; }, kShowDeadline))
        << "the later timeout waited for the show\n"
        << idle.Stderr();
    EXPECT_TRUE(covered()) << desktop::KeepScreenshot(screen, "wayland-idle-later");
    idle.Kill();
    ASSERT_TRUE(session_.Type("x"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            screen = session_.Screenshot();
            return !screen.Empty() && CountWhite(screen) > 0;
        },
        kExitDeadline, 100ms))
        << desktop::KeepScreenshot(screen, "wayland-idle-ended");
}

// --- devices that go and come back -------------------------------------------

// A keyboard or pointer unplugged during the show and plugged in again (a
// replug, a KVM switch, a keyboard reconnecting): the one that comes back
// ends the show. It starts with a key held, as the key that started it may
// still be: a virtual keyboard that holds x until it is killed.
enum class Device { Keyboard, Pointer };

struct Replug {
    const char* shell;
    Device device;
};

void PrintTo(const Replug& replug, std::ostream* out) {
    *out << (replug.device == Device::Keyboard ? "a keyboard" : "a pointer") << " on "
         << replug.shell;
}

class WaylandReplugTest : public WaylandShowTest, public ::testing::WithParamInterface<Replug> {};

TEST_P(WaylandReplugTest, DeviceBackAfterItWentEndsTheShow) {
    ChildProcess held = session_.Start({"wtype", "-P", "x", "-s", "600000", "-p", "x"});
    ChildProcess show =
        session_.Start({session_.Program()}, {{"QUIRANDEL_WAYLAND_SHELL", GetParam().shell}});
    ASSERT_TRUE(WaitForCovered(session_, show)) << show.Stderr();
    if (GetParam().device == Device::Keyboard) {
        held.Kill();
        held.WaitForExit(kExitDeadline);
    } else {
        ASSERT_TRUE(session_.MovePointer(100, 100));
    }
    // Gone, the device ended nothing.
    EXPECT_FALSE(WaitUntil([&] { return !show.Running(); }, 2s)) << show.Stderr();
    if (GetParam().device == Device::Keyboard) {
        ASSERT_TRUE(session_.Type("a"));
    } else {
        ASSERT_TRUE(session_.Click(100, 100));
    }
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, WaylandReplugTest,
    ::testing::Values(Replug{"layer", Device::Keyboard}, Replug{"layer", Device::Pointer},
                      Replug{"xdg", Device::Keyboard}, Replug{"xdg", Device::Pointer}),
    [](const ::testing::TestParamInfo<Replug>& replug) {
        return std::string(std::string(replug.param.shell) == "layer" ? "LayerShell" : "Toplevel") +
               (replug.param.device == Device::Keyboard ? "Keyboard" : "Pointer");
    });

// --- a compositor that dies ---------------------------------------------------

// Killed during the title card or during a figure: the show ends at once
// with one line and status 1. Started again on the socket it left, the
// program says which socket it could not reach, and why.
class WaylandCompositorGoneTest : public WaylandShowTest,
                                  public ::testing::WithParamInterface<bool> {};

TEST_P(WaylandCompositorGoneTest, EndsSayingSo) {
    const bool duringFigure = GetParam();
    ChildProcess show = StartShow();
    const std::optional<Clock::time_point> shown = WaitForTitleCard(show);
    ASSERT_TRUE(shown) << show.Stderr();
    if (duringFigure) {
        ASSERT_FALSE(
            desktop::WaitForGrowingFigure([&] { return session_.Screenshot(); }, *shown, 30s)
                .Empty());
    }
    session_.KillCompositor();
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(1));
    const std::string said = show.Stderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("Wayland compositor"), std::string::npos) << said;

    ChildProcess again = StartShow();
    EXPECT_EQ(again.WaitForExit(kExitDeadline), std::optional<int>(1));
    const std::string why = again.Stderr();
    EXPECT_NE(why.find(session_.SocketPath()), std::string::npos) << why;
    EXPECT_EQ(why.find("is DISPLAY or WAYLAND_DISPLAY set"), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Moments, WaylandCompositorGoneTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& moment) {
                             return moment.param ? "DuringFigure" : "DuringTitleCard";
                         });

// --- outputs that come, go and change scale --------------------------------------

Image ScreenshotWith(const SwaySession& session, const EnvChanges& env) {
    const std::string path = session.Home().Path() + "/nested.png";
    if (session.Run({"grim", path}, 10s, env).status != 0) return {};
    return ReadPngImage(path);
}

bool ClickWith(const SwaySession& session, const EnvChanges& env, int x, int y, int width,
               int height) {
    return session
               .Run({session.Client(), "click", std::to_string(x), std::to_string(y),
                     std::to_string(width), std::to_string(height)},
                    10s, env)
               .status == 0;
}

class WaylandOutputChangeTest : public ::testing::TestWithParam<const char*> {};

// An output plugged in during the show is covered at once, and a click
// there ends the show as anywhere else.
TEST_P(WaylandOutputChangeTest, OutputPluggedInIsCovered) {
    SwaySession session;
    ASSERT_TRUE(session.Ready()) << session.Error();
    ChildProcess show =
        session.Start({session.Program()}, {{"QUIRANDEL_WAYLAND_SHELL", GetParam()}});
    ASSERT_TRUE(WaitForCovered(session, show)) << show.Stderr();
    ASSERT_EQ(session.Run({"swaymsg", "create_output"}).status, 0);
    const int first = session.Output().width;
    Image screen;
    const bool covered = WaitUntil(
        [&] {
            screen = session.Screenshot();
            return screen.width > first &&
                   screen.Part(first, 0, screen.width - first, screen.height).MeanBrightness() == 0;
        },
        20s, 200ms);
    ASSERT_TRUE(covered) << desktop::KeepScreenshot(screen, "wayland-output-added");
    ASSERT_TRUE(ClickWith(session, {}, (first + screen.width) / 2, screen.height / 2, screen.width,
                          screen.height));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Shells, WaylandOutputChangeTest, ::testing::Values("layer", "xdg"),
                         [](const ::testing::TestParamInfo<const char*>& shell) {
                             return std::string(shell.param) == "layer" ? "LayerShell" : "Toplevel";
                         });

struct Unplug {
    const char* shell;
    const char* output;  // WL-1 has the show, WL-2 a cover
};

void PrintTo(const Unplug& unplug, std::ostream* out) {
    *out << unplug.output << " on " << unplug.shell;
}

class WaylandUnplugTest : public ::testing::TestWithParam<Unplug> {};

// An output unplugged during the show takes its cover with it and nothing
// else, or the show moves to the output left: it goes on until a click.
// Sway's headless outputs cannot be unplugged, so the outputs are windows
// of a sway nested in the session's.
TEST_P(WaylandUnplugTest, ShowGoesOn) {
    const Unplug unplug = GetParam();
    SwaySession session;
    ASSERT_TRUE(session.Ready()) << session.Error();
    SwaySession::Nested nested = session.StartNested(2);
    ASSERT_TRUE(nested.sway.Running()) << nested.sway.Stderr();
    EnvChanges env = nested.env;
    env.push_back({"QUIRANDEL_WAYLAND_SHELL", unplug.shell});
    ChildProcess show = session.Start({session.Program()}, env);
    Image screen;
    const bool shown = WaitUntil(
        [&] {
            screen = ScreenshotWith(session, nested.env);
            return !screen.Empty() && CountWhite(screen) == 0;
        },
        kShowDeadline, 200ms);
    ASSERT_TRUE(shown) << desktop::KeepScreenshot(screen, "wayland-nested") << show.Stderr();
    const std::string gone = unplug.output;
    ASSERT_EQ(session.Run({"swaymsg", "[title=\"- " + gone + "$\"] kill"}).status, 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const CommandResult outputs =
                session.Run({"swaymsg", "-t", "get_outputs"}, 10s, nested.env);
            return outputs.status == 0 && outputs.out.find(gone) == std::string::npos;
        },
        20s, 200ms));
    EXPECT_FALSE(WaitUntil([&] { return !show.Running(); }, 3s)) << show.Stderr();
    // The show, not a cover, on the output left (its backdrop is blue).
    const bool onTop = WaitUntil(
        [&] {
            screen = ScreenshotWith(session, nested.env);
            return screen.MeanBrightness() > 0 && CountWhite(screen) == 0;
        },
        10s, 200ms);
    EXPECT_TRUE(onTop) << desktop::KeepScreenshot(screen, "wayland-unplugged");
    ASSERT_TRUE(ClickWith(session, nested.env, 1, 1, 2, 2));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WaylandUnplugTest,
    ::testing::Values(Unplug{"layer", "WL-2"}, Unplug{"layer", "WL-1"}, Unplug{"xdg", "WL-2"},
                      Unplug{"xdg", "WL-1"}),
    [](const ::testing::TestParamInfo<Unplug>& unplug) {
        return std::string(std::string(unplug.param.shell) == "layer" ? "LayerShell" : "Toplevel") +
               (std::string(unplug.param.output) == "WL-1" ? "ShowsOutput" : "CoversOutput");
    });

struct ScaleChange {
    SwaySession::Options output;
    int to;
};

void PrintTo(const ScaleChange& change, std::ostream* out) {
    *out << "scale " << change.output.scale << " to " << change.to;
}

// The output's scale changes during the show: its buffer stays in the
// output's physical pixels (neither a quarter of them upscaled nor four
// times as many).
class WaylandScaleTest : public ::testing::TestWithParam<ScaleChange> {};

TEST_P(WaylandScaleTest, BufferFollowsTheScale) {
    const ScaleChange change = GetParam();
    SwaySession session(change.output);
    ASSERT_TRUE(session.Ready()) << session.Error();
    ChildProcess show = session.Start({session.Program()});
    ASSERT_TRUE(WaitForCovered(session, show)) << show.Stderr();
    ASSERT_EQ(
        session.Run({"swaymsg", "output", "HEADLESS-1", "scale", std::to_string(change.to)}).status,
        0);
    const long physical = long(change.output.width) * change.output.height * 4;
    std::vector<long> buffers;
    // Given time to follow: a wrong buffer would have come by then.
    WaitUntil([&] { return !show.Running(); }, 3s);
    const bool followed = WaitUntil(
        [&] {
            buffers = ScreenBufferBytes(show.Pid());
            return buffers == std::vector<long>{physical};
        },
        10s, 200ms);
    EXPECT_TRUE(followed) << "buffers of " << testing::PrintToString(buffers) << " bytes, not "
                          << physical;
    const Image shot = session.Screenshot();
    EXPECT_EQ(CountWhite(shot), 0) << desktop::KeepScreenshot(shot, "wayland-scaled");
    ASSERT_TRUE(session.Type("x"));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandScaleTest,
                         ::testing::Values(ScaleChange{{1280, 720, 1}, 2},
                                           ScaleChange{{2560, 1440, 2}, 1}),
                         [](const ::testing::TestParamInfo<ScaleChange>& change) {
                             return "Scale" + std::to_string(change.param.output.scale) + "To" +
                                    std::to_string(change.param.to);
                         });

// --- as a screen saver --------------------------------------------------------

struct SaverPlace {
    const char* shell;
    SwaySession::Options output;
    // Where the pointer stands when the show starts, in the layout.
    int x;
    int y;
    // A move down that ends the show, in the layout's pixels.
    int away = 20;
};

void PrintTo(const SaverPlace& place, std::ostream* out) {
    *out << place.shell << ", " << place.output.outputs << " output(s) at scale "
         << place.output.scale << ", pointer at " << place.x << "," << place.y;
}

class WaylandSaverTest : public ::testing::TestWithParam<SaverPlace> {};

// --saver: a pointer nudged by a pixel, twice, leaves the show running;
// one moved by 20 ends it, over the show or over a cover. Distances are the
// output's pixels: on a 2x output 3 of the layout's end it.
TEST_P(WaylandSaverTest, EndsWhenThePointerMovesAway) {
    const SaverPlace place = GetParam();
    SwaySession session(place.output);
    ASSERT_TRUE(session.Ready()) << session.Error();
    ASSERT_TRUE(session.MovePointer(place.x, place.y));
    ChildProcess show =
        session.Start({session.Program(), "--saver"}, {{"QUIRANDEL_WAYLAND_SHELL", place.shell}});
    ASSERT_TRUE(WaitForCovered(session, show)) << show.Stderr();
    // Sway tells a layer surface of the pointer only once it moves: the
    // first nudge may be where it is first seen, the second is measured.
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
        ASSERT_TRUE(session.MovePointer(place.x + dx, place.y + dy));
        EXPECT_FALSE(WaitUntil([&] { return !show.Running(); }, 2s))
            << "a one-pixel move ended it: " << show.Stderr();
    }
    ASSERT_TRUE(session.MovePointer(place.x, place.y + place.away));
    EXPECT_EQ(show.WaitForExit(kExitDeadline), std::optional<int>(0)) << show.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Places, WaylandSaverTest,
                         ::testing::Values(SaverPlace{"layer", {1280, 720, 1, 1}, 200, 200},
                                           SaverPlace{"xdg", {1280, 720, 1, 1}, 200, 200},
                                           // Over the black cover of the second output.
                                           SaverPlace{"layer", {640, 480, 1, 2}, 640 + 200, 200},
                                           // A layout pixel is two of the output's.
                                           SaverPlace{"layer", {2560, 1440, 2, 1}, 200, 200, 3}),
                         [](const ::testing::TestParamInfo<SaverPlace>& place) {
                             return std::string(std::string(place.param.shell) == "layer"
                                                    ? "LayerShell"
                                                    : "Toplevel") +
                                    std::to_string(place.param.output.outputs) + "Outputs" +
                                    "Scale" + std::to_string(place.param.output.scale);
                         });

}  // namespace
}  // namespace quirandel::wayland
