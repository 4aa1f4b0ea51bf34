// The Windows program under wine on a private X server, checked only by X
// clients, as the desktop tests check the Linux one: it covers the screen
// with the pointer hidden, opens with the gold title card over the exact
// row gradient, gives the desktop back with the pointer centred on a click,
// a character key, a close or the end of the session, leaves at once as a
// second copy, keeps black backdrops with its captions on an 8-bit screen,
// loops its music until it ends, silent for a broken file, and on two
// monitors blacks out the second.
//
// wine's own ways, measured here: keys reach the show's tool window under a
// window manager only once it has the focus (wine asks the window manager
// not to give it any; on Windows the program's own SetForegroundWindow
// does); without a window manager wine waits about 2 s whenever it hides a
// full-screen window, so every ending takes that long there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/desktop/show_checks.h"
#include "tests/music/music_test_support.h"
#include "tests/support/case_name.h"
#include "tests/wine/cursor_image.h"
#include "tests/wine/wine_server.h"

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

const std::string kWindowsProgram = QUIRANDEL_WINDOWS_PROGRAM;
// The title card's three seconds, wine's 2 s for hiding a full-screen window
// without a window manager, and room for a busy machine.
constexpr Milliseconds kWineEndDeadline = 8s;
constexpr int kTitleGoldPixels = 2000;

// The pointer over the show is hidden within a few seconds; otherwise how
// much of it is seen.
testing::AssertionResult PointerHides(const std::string& display) {
    std::optional<int> visible;
    const bool hidden = WaitUntil(
        [&] {
            visible = VisibleCursorPixels(display);
            return visible == 0;
        },
        3s, 100ms);
    if (hidden) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "visible pointer pixels: " << visible.value_or(-1);
}

class WineShowTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr)
            << "run these through scripts/test-windows.sh, which sets up wine for them";
        ASSERT_TRUE(RestartWineServer());
    }

    // The show under wine on a screen of its own; under a window manager it
    // is given the focus once shown.
    ShowOnDesktop& Begin(XServer::Options screen, const EnvChanges& extra = {},
                         const std::string& program = kWindowsProgram) {
        show_.emplace(screen);
        show_->launcher = {"wine"};
        EXPECT_TRUE(show_->server.Ready()) << show_->server.Error();
        EXPECT_TRUE(show_->Start(extra, program)) << show_->Problem();
        if (!show_->window.empty() && screen.windowManager) {
            show_->server.Run({"xdotool", "windowfocus", "--sync", show_->window});
        }
        return *show_;
    }

    // The desktop as it was given back: status 0, the window gone, the
    // pointer in the middle.
    void ExpectDesktopGivenBack(Milliseconds deadline = kWineEndDeadline) {
        const std::optional<int> status = show_->EndsWithin(deadline);
        ASSERT_TRUE(status.has_value())
            << "still running; " << WhereTheEndingStopped()
            << KeepScreenshot(show_->server.Screenshot(), "still-running");
        EXPECT_EQ(*status, 0) << show_->program.Stderr();
        EXPECT_TRUE(show_->server.FindWindows(kWindowName).empty()) << "the window is still there";
        EXPECT_EQ(show_->server.PointerLocation(), std::optional<Point>(show_->Centre()));
    }

    // Tells a request the show never saw from an ending that stalled: its
    // exit steps centre the pointer before the window goes.
    std::string WhereTheEndingStopped() const {
        const std::optional<Point> pointer = show_->server.PointerLocation();
        const bool centred = pointer == std::optional<Point>(show_->Centre());
        const bool windowThere = !show_->server.FindWindows(kWindowName).empty();
        return std::string(centred ? "the pointer was centred" : "the pointer was not centred") +
               (windowThere ? ", the window is still there" : ", the window has gone") +
               "; stderr: " + show_->program.Stderr();
    }

    std::optional<ShowOnDesktop> show_;
};

XServer::Options Screen(bool windowManager, int depth = 24) {
    XServer::Options options;
    options.windowManager = windowManager;
    options.depth = depth;
    return options;
}

std::string ManagerName(const testing::TestParamInfo<bool>& info) {
    return info.param ? "UnderOpenbox" : "WithoutWindowManager";
}

class TakingTheScreen : public WineShowTest, public testing::WithParamInterface<bool> {};

TEST_P(TakingTheScreen, CoversItAboveAllWithThePointerHidden) {
    ShowOnDesktop& show = Begin(Screen(GetParam()));
    ASSERT_FALSE(show.window.empty());
    const std::optional<WindowGeometry> geometry = show.server.Geometry(show.window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->x, 0);
    EXPECT_EQ(geometry->y, 0);
    EXPECT_EQ(geometry->width, show.server.Screen().width);
    EXPECT_EQ(geometry->height, show.server.Screen().height);
    // wine states these once it sees the window cover the screen.
    std::string state;
    const auto stated = [&] {
        state = show.server.Property(show.window, "_NET_WM_STATE");
        for (const char* wanted :
             {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"}) {
            if (state.find(wanted) == std::string::npos) return false;
        }
        return true;
    };
    EXPECT_TRUE(WaitUntil(stated, 3s, 100ms)) << state;

    ASSERT_TRUE(show.server.MovePointer(300, 200));
    EXPECT_TRUE(PointerHides(show.server.Display()));

    ASSERT_TRUE(show.server.Click(1));
    ExpectDesktopGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Desktops, TakingTheScreen, testing::Bool(), ManagerName);

TEST_F(WineShowTest, TitleCardIsGoldOverTheRowGradient) {
    ShowOnDesktop& show = Begin(Screen(true));
    ASSERT_FALSE(show.window.empty());
    Image title;
    const bool seen = WaitUntil(
        [&] {
            title = show.server.Screenshot();
            return static_cast<int>(GoldPixels(title).size()) >= kTitleGoldPixels;
        },
        std::chrono::duration_cast<Milliseconds>(show.windowShown + kTitleCard - Clock::now()),
        20ms);
    ASSERT_TRUE(seen) << "gold pixels: " << GoldPixels(title).size()
                      << KeepScreenshot(title, "title-card");
    for (const int x : {8, title.width - 9}) {
        const std::optional<std::string> wrong = FirstRowGradientMismatch(title, x);
        EXPECT_FALSE(wrong.has_value()) << *wrong << KeepScreenshot(title, "title-gradient");
    }
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty())
        << "no figure grew" << KeepScreenshot(show.server.Screenshot(), "no-figure");
    ASSERT_TRUE(show.server.Click(1));
    ExpectDesktopGivenBack();
}

struct Ending {
    std::string name;
    bool windowManager;
    std::function<bool(ShowOnDesktop&)> act;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

std::function<bool(ShowOnDesktop&)> Click(int button) {
    return [button](ShowOnDesktop& show) { return show.server.Click(button); };
}

std::function<bool(ShowOnDesktop&)> Key(const std::string& keysym) {
    return [keysym](ShowOnDesktop& show) { return show.server.PressKey(keysym); };
}

// The window manager's close: WM_CLOSE for the program.
bool Close(ShowOnDesktop& show) {
    return show.server.Run({"wmctrl", "-i", "-c", show.window}).status == 0;
}

// The end of the user's session, as logging off asks every program:
// WM_QUERYENDSESSION, then WM_ENDSESSION.
bool EndSession(ShowOnDesktop& show) {
    return show.server.Run({"wine", "wineboot", "--end-session"}, 30s).status == 0;
}

class EndingTheShow : public WineShowTest, public testing::WithParamInterface<Ending> {};

TEST_P(EndingTheShow, WhileAFigureIsDrawnGivesTheDesktopBack) {
    ShowOnDesktop& show = Begin(Screen(GetParam().windowManager));
    ASSERT_FALSE(show.window.empty());
    ASSERT_TRUE(show.server.MovePointer(10, 20));
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty())
        << "no figure grew" << KeepScreenshot(show.server.Screenshot(), "no-figure");
    ASSERT_TRUE(GetParam().act(show));
    ExpectDesktopGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Requests, EndingTheShow,
                         testing::Values(Ending{"ClickWithoutWindowManager", false, Click(1)},
                                         Ending{"LetterWithoutWindowManager", false, Key("a")},
                                         Ending{"RightClickUnderOpenbox", true, Click(3)},
                                         Ending{"EscapeUnderOpenbox", true, Key("Escape")},
                                         Ending{"EnterUnderOpenbox", true, Key("Return")},
                                         Ending{"CloseUnderOpenbox", true, Close},
                                         Ending{"SessionEndUnderOpenbox", true, EndSession}),
                         CaseName());

TEST_F(WineShowTest, ArrowAndFunctionKeysAndPointerMovementDoNotEndIt) {
    ShowOnDesktop& show = Begin(Screen(true));
    ASSERT_FALSE(show.window.empty());
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty());
    for (const char* key : {"Left", "F5", "Shift_L"}) {
        ASSERT_TRUE(show.server.PressKey(key));
        EXPECT_FALSE(show.EndsWithin(700ms).has_value()) << key << " ended the show";
    }
    ASSERT_TRUE(show.server.MovePointer(300, 200) && show.server.MovePointer(700, 500));
    EXPECT_FALSE(show.EndsWithin(700ms).has_value()) << "pointer movement ended the show";
    ASSERT_TRUE(show.server.PressKey("a"));
    ExpectDesktopGivenBack();
}

TEST_F(WineShowTest, SecondCopyLeavesAtOnceAndTheFirstRunsOn) {
    ShowOnDesktop& show = Begin(Screen(true));
    ASSERT_FALSE(show.window.empty());
    ChildProcess second = show.server.Start({"wine", kWindowsProgram}, ProgramEnv(show.home));
    EXPECT_EQ(second.WaitForExit(10s), std::optional<int>(0)) << second.Stderr();
    EXPECT_EQ(show.server.FindWindows(kWindowName).size(), 1u);
    EXPECT_TRUE(show.program.Running());
    ASSERT_TRUE(show.server.Click(1));
    ExpectDesktopGivenBack();
}

// Palette mode: the backdrops stay black, the captions are still printed.
TEST_F(WineShowTest, EightBitScreenKeepsBlackBackdropsWithCaptions) {
    ShowOnDesktop& show = Begin(Screen(true, 8));
    ASSERT_FALSE(show.window.empty());
    Image title;
    const auto captioned = [&] {
        title = show.server.Screenshot();
        return LitShare(title) > 0;
    };
    EXPECT_TRUE(WaitUntil(captioned, 3s, 50ms))
        << "no caption on the title card" << KeepScreenshot(title, "title-card");
    // The edges, clear of text, are black from top to bottom.
    for (const int x : {8, title.width - 9}) {
        for (int y = 0; y < title.height; ++y) {
            ASSERT_EQ(title.At(x, y), Rgb{})
                << "at " << x << "," << y << KeepScreenshot(title, "backdrop");
        }
    }
    ASSERT_TRUE(show.server.Click(1));
    ExpectDesktopGivenBack();
}

// Two monitors side by side, as wine sees them when its X11 driver reads
// Xinerama (which reports the X server's RandR monitors) rather than RandR
// (which reports one output as wide as both): the show on the first, the
// second black with the pointer hidden over it, and a click there ends the
// show with the pointer in the middle of the first. Run as the show and as
// the screen saver; the pointer stands on the second monitor from the
// start, as moving it would end the screen saver.
struct MonitorsCase {
    std::string name;
    bool screenSaver;
};

class TwoMonitorsUnderWine : public WineShowTest, public testing::WithParamInterface<MonitorsCase> {
  protected:
    void TearDown() override { ReadXinerama(false); }

    static bool ReadXinerama(bool xinerama) {
        std::vector<std::string> command{"wine",
                                         "reg",
                                         xinerama ? "add" : "delete",
                                         "HKCU\\Software\\Wine\\X11 Driver",
                                         "/v",
                                         "UseXRandR",
                                         "/f"};
        if (xinerama) command.insert(command.end() - 1, {"/d", "N"});
        return RunCommand(command, {}, 30s).status == 0;
    }
};

int LitPixels(const Image& shot, int left, int right) {
    int lit = 0;
    for (int y = 0; y < shot.height; y += 4) {
        for (int x = left; x < right; x += 4) {
            if (!(shot.At(x, y) == Rgb{0, 0, 0})) ++lit;
        }
    }
    return lit;
}

TEST_P(TwoMonitorsUnderWine, ShowOnTheFirstTheSecondBlackAndAClickThereEndsIt) {
    ASSERT_TRUE(ReadXinerama(true));
    XServer::Options screen = Screen(true);
    screen.monitors = 2;
    const int width = screen.width;
    const Point onSecond{width + width / 2, screen.height / 3};
    show_.emplace(screen);
    ShowOnDesktop& show = *show_;
    ASSERT_TRUE(show.server.Ready()) << show.server.Error();
    ASSERT_TRUE(show.server.MovePointer(onSecond.x, onSecond.y));
    std::string program = kWindowsProgram;
    if (GetParam().screenSaver) {
        program = fs::path(kWindowsProgram).replace_filename("quirandel.scr").string();
        show.launcher = {"sh", "-c", "exec wine \"$0\" /s"};
    } else {
        show.launcher = {"wine"};
    }
    ASSERT_TRUE(show.Start({}, program)) << show.Problem();
    show.server.Run({"xdotool", "windowfocus", "--sync", show.window});

    const std::optional<WindowGeometry> geometry = show.server.Geometry(show.window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->x, 0);
    EXPECT_EQ(geometry->width, width);
    Image shot;
    const bool covered = WaitUntil(
        [&] {
            shot = show.server.Screenshot();
            return !shot.Empty() && !FirstRowGradientMismatch(shot, 8) &&
                   !FirstRowGradientMismatch(shot, width - 9) &&
                   LitPixels(shot, width, 2 * width) == 0;
        },
        kTitleCard, 100ms);
    ASSERT_EQ(shot.width, 2 * width);
    EXPECT_TRUE(covered) << FirstRowGradientMismatch(shot, 8).value_or("") << "; "
                         << LitPixels(shot, width, 2 * width) << " lit on the second monitor"
                         << KeepScreenshot(shot, "two-monitors");
    EXPECT_TRUE(PointerHides(show.server.Display())) << "over the second monitor";

    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty());
    ASSERT_TRUE(show.server.Click(1));
    ExpectDesktopGivenBack();
    EXPECT_GT(LitPixels(show.server.Screenshot(), width, 2 * width), 0)
        << "the second monitor is still covered";
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoMonitorsUnderWine,
                         testing::Values(MonitorsCase{"Show", false},
                                         MonitorsCase{"ScreenSaver", true}),
                         CaseName());

// The music beside a copy of the program, sounding through ALSA's file
// plugin, which writes what it is given as fast as it comes (so only the
// content is checked, not its length). In a folder whose name the ANSI
// code page cannot hold as in any other; a broken file is silence and the
// show goes on, one cut short plays the samples it holds: the system's
// sound layer, trusting a header's sizes, would read past the file's bytes
// (playing what lies beyond, then faulting) and divide by a format's zero
// channels.
enum class Damage {
    None,
    // A wave of four seconds cut after its first quarter of a second.
    CutShort,
    // A format of no channels and blocks of no bytes.
    NoChannels,
};

struct MusicCase {
    std::string name;
    std::string folder;  // where the copy of the program lives
    Damage damage = Damage::None;
};

// A quarter of a second: many periods in one run.
constexpr int kPeriodFrames = kMixerRate / 4;
constexpr int kCutShortFactor = 16;

std::string MusicFile(Damage damage, const std::vector<std::int16_t>& period) {
    std::string file = WaveFile(period);
    switch (damage) {
        case Damage::None:
            break;
        case Damage::CutShort: {
            const std::uint32_t claimed = std::uint32_t(period.size() * 2 * kCutShortFactor);
            file.replace(0, 44, WaveHeader(claimed));
            break;
        }
        case Damage::NoChannels:
            for (const std::size_t field : {22, 32})
                file[field] = file[field + 1] = '\0';
            break;
    }
    return file;
}

class MusicUnderWine : public WineShowTest, public testing::WithParamInterface<MusicCase> {
  protected:
    void TearDown() override { SetAudioDriver(""); }

    // wine's sound driver: none for the other tests, ALSA for these.
    static bool SetAudioDriver(const std::string& driver) {
        return RunCommand({"wine", "reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Audio",
                           "/d", driver, "/f"},
                          {}, 30s)
                   .status == 0;
    }
};

TEST_P(MusicUnderWine, LoopsFromItsFirstSampleAndStopsWithTheShow) {
    TempFolder place;
    const fs::path folder = fs::path(place.Path()) / GetParam().folder;
    fs::create_directories(folder);
    const std::string program = (folder / "quirandel.exe").string();
    fs::copy_file(kWindowsProgram, program);
    const std::vector<std::int16_t> period = DistinctSamples(kPeriodFrames);
    ASSERT_TRUE(WriteFile((folder / kMusicName).string(), MusicFile(GetParam().damage, period)));
    ASSERT_TRUE(SetAudioDriver("alsa"));

    TempFolder home;
    const std::string output = home.Path() + "/out.raw";
    std::ofstream(home.Path() + "/.asoundrc")
        << "pcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << output
        << "\"\n format \"raw\"\n}\n";
    // A code page that holds no Japanese or Greek: such a folder's name
    // cannot be narrowed.
    ShowOnDesktop& show =
        Begin(Screen(true), {{"HOME", home.Path()}, {"LANG", "C.UTF-8"}}, program);
    ASSERT_FALSE(show.window.empty());
    // Past the title card, and past when reading beyond a cut file's bytes
    // made the program fault.
    std::this_thread::sleep_for(kTitleCard + 2s);
    ASSERT_TRUE(show.server.Click(1));
    ExpectDesktopGivenBack();

    const long long written = FileSize(output);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(FileSize(output), written) << "sound went on after the show ended";
    // The music's samples in order from its first, round and round; the
    // silence before, after and in between (when wine's mixer ran ahead of
    // the player) is left out. No sample of the music is ever 0.
    const std::vector<std::int16_t> sound = ReadSamples(output);
    std::size_t played = 0;
    for (std::size_t at = 0; at < sound.size(); ++at) {
        if (sound[at] == 0) continue;
        ASSERT_NE(GetParam().damage, Damage::NoChannels)
            << "sample " << at << " of silence is not 0";
        ASSERT_EQ(sound[at], period[played % period.size()])
            << "sample " << at << " of " << sound.size() << " is not the music's next";
        ++played;
    }
    if (GetParam().damage != Damage::NoChannels) {
        EXPECT_GE(played, 2 * period.size()) << "the music did not come round again";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, MusicUnderWine,
    testing::Values(
        MusicCase{"AsciiFolder", "show"}, MusicCase{"FolderOutsideTheAnsiCodePage", "音楽"},
        MusicCase{"CutShortInAsciiFolder", "show", Damage::CutShort},
        MusicCase{"CutShortOutsideTheAnsiCodePage", "música-音楽-Ωδή", Damage::CutShort},
        MusicCase{"NoChannelsInAsciiFolder", "show", Damage::NoChannels},
        MusicCase{"NoChannelsOutsideTheAnsiCodePage", "música-音楽-Ωδή", Damage::NoChannels}),
    CaseName());

}  // namespace
}  // namespace quirandel::desktop
