// quirandel.scr under wine on a private X server with openbox, checked by X
// clients: as a running screen saver (/s) it ends on a pointer move of 20
// pixels but not on a jitter of one and gives the pointer back, shown in
// the centre; its settings (/c) are a dialog that ends the program when
// dismissed; a switch it does not know brings a message box and no show;
// a wave file chosen with the dialog's Browse is kept for the user and
// played by the screen saver when there is no music beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fstream>
#include <thread>

#include "tests/desktop/show_checks.h"
#include "tests/music/music_test_support.h"
#include "tests/wine/cursor_image.h"
#include "tests/wine/wine_server.h"

namespace quirandel::desktop {
namespace {

const std::string kScreenSaver =
    std::filesystem::path(QUIRANDEL_WINDOWS_PROGRAM).replace_filename("quirandel.scr").string();
// The title card's three seconds and room for a busy machine; without a
// window manager wine would add 2 s to every ending.
constexpr Milliseconds kWineEndDeadline = 8s;
constexpr Milliseconds kDialogDeadline = 20s;
constexpr Milliseconds kDismissDeadline = 5s;
constexpr const char* kSettingsName = "^QUIRANDEL Settings$";
constexpr const char* kMessageName = "^QUIRANDEL$";

class WineScreenSaverTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr)
            << "run these through scripts/test-windows.sh, which sets up wine for them";
        ASSERT_TRUE(show_.server.Ready()) << show_.server.Error();
        ASSERT_TRUE(RestartWineServer());
    }

    // quirandel.scr with `switches`, as the system starts it; not the show,
    // so its window is looked for by name.
    ChildProcess StartScreenSaver(const std::vector<std::string>& switches) {
        std::vector<std::string> argv{"wine", kScreenSaver};
        argv.insert(argv.end(), switches.begin(), switches.end());
        return show_.server.Start(argv, ProgramEnv(show_.home));
    }

    std::optional<std::string> WaitForWindowNamed(const std::string& name, ChildProcess& program) {
        std::optional<std::string> found;
        WaitUntil(
            [&] {
                const std::vector<std::string> ids = show_.server.FindWindows(name);
                if (!ids.empty()) found = ids.front();
                return found.has_value() || !program.Running();
            },
            kDialogDeadline, 100ms);
        return found;
    }

    // A window smaller than the screen: a dialog, not the show.
    void ExpectSmall(const std::string& window) {
        const std::optional<WindowGeometry> geometry = show_.server.Geometry(window);
        ASSERT_TRUE(geometry.has_value());
        EXPECT_LT(geometry->width, show_.server.Screen().width / 2);
        EXPECT_LT(geometry->height, show_.server.Screen().height / 2);
    }

    // Enter on the dialog's default button, once the window manager has
    // made it the active window (a focus set from outside alone did not
    // always reach wine's dialogs here).
    bool Dismiss(const std::string& window) {
        return show_.server.Run({"xdotool", "windowactivate", "--sync", window}).status == 0 &&
               show_.server.PressKey("Return");
    }

    // Under openbox.
    ShowOnDesktop show_;
};

// "sh -c" puts the switch after the program that ShowOnDesktop starts.
TEST_F(WineScreenSaverTest, RunningEndsOnAPointerMoveButNotOnAJitter) {
    ShowOnDesktop& show = show_;
    show.launcher = {"sh", "-c", "exec wine \"$0\" /s"};
    ASSERT_TRUE(show.server.MovePointer(300, 200));
    ASSERT_TRUE(show.Start({}, kScreenSaver)) << show.Problem();
    show.server.Run({"xdotool", "windowfocus", "--sync", show.window});
    // Past the title card, while a figure is drawn and input is read.
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty());

    ASSERT_TRUE(show.server.MovePointer(301, 200));
    EXPECT_FALSE(show.EndsWithin(700ms).has_value()) << "a one-pixel move ended it";
    ASSERT_TRUE(show.server.MovePointer(321, 200));
    const std::optional<int> status = show.EndsWithin(kWineEndDeadline);
    ASSERT_TRUE(status.has_value()) << "a move of 20 pixels did not end it"
                                    << KeepScreenshot(show.server.Screenshot(), "still-running");
    EXPECT_EQ(*status, 0) << show.program.Stderr();
    EXPECT_TRUE(show.server.FindWindows(kWindowName).empty()) << "the window is still there";
    EXPECT_EQ(show.server.PointerLocation(), std::optional<Point>(show.Centre()));
    EXPECT_GT(VisibleCursorPixels(show.server.Display()).value_or(0), 0) << "the pointer is hidden";
}

TEST_F(WineScreenSaverTest, SettingsAreADialogThatEndsTheProgramWhenDismissed) {
    ChildProcess program = StartScreenSaver({"/c"});
    const std::optional<std::string> dialog = WaitForWindowNamed(kSettingsName, program);
    ASSERT_TRUE(dialog.has_value()) << "no settings dialog; stderr: " << program.Stderr()
                                    << KeepScreenshot(show_.server.Screenshot(), "no-dialog");
    ExpectSmall(*dialog);
    EXPECT_TRUE(program.Running());
    ASSERT_TRUE(Dismiss(*dialog));
    EXPECT_EQ(program.WaitForExit(kDismissDeadline), std::optional<int>(0)) << program.Stderr();
}

TEST_F(WineScreenSaverTest, UnknownSwitchExplainsTheSwitchesInsteadOfTheShow) {
    ChildProcess program = StartScreenSaver({"/x"});
    const std::optional<std::string> message = WaitForWindowNamed(kMessageName, program);
    ASSERT_TRUE(message.has_value()) << "no message box; stderr: " << program.Stderr()
                                     << KeepScreenshot(show_.server.Screenshot(), "no-message");
    ExpectSmall(*message);
    EXPECT_EQ(show_.server.FindWindows(kMessageName).size(), 1u) << "more than the message box";
    ASSERT_TRUE(Dismiss(*message));
    EXPECT_EQ(program.WaitForExit(kDismissDeadline), std::optional<int>(1)) << program.Stderr();
}

// Through the dialog as a user goes: Alt+B opens the system's file dialog,
// the file's name is typed there and taken with Enter, Escape closes the
// settings. The screen saver, with no qr-bgm.wav beside it, then plays
// that file through ALSA's file plugin from its first sample, round and
// round.
class ChosenMusic : public WineScreenSaverTest {
  protected:
    void TearDown() override {
        RunCommand({"wine", "reg", "delete", "HKCU\\Software\\QUIRANDEL", "/f"}, {}, 30s);
        SetAudioDriver("");
    }

    static bool SetAudioDriver(const std::string& driver) {
        return RunCommand({"wine", "reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Audio",
                           "/d", driver, "/f"},
                          {}, 30s)
                   .status == 0;
    }
};

// Z: is the root of the Linux file system under wine.
std::string WinePath(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

TEST_F(ChosenMusic, BrowseKeepsTheFileAndTheScreenSaverPlaysIt) {
    TempFolder music;
    const std::string song = music.Path() + "/song.wav";
    const std::vector<std::int16_t> period = DistinctSamples(kMixerRate / 4);
    ASSERT_TRUE(WriteFile(song, WaveFile(period)));

    ChildProcess settings = StartScreenSaver({"/c"});
    const std::optional<std::string> dialog = WaitForWindowNamed(kSettingsName, settings);
    ASSERT_TRUE(dialog.has_value()) << "no settings dialog; stderr: " << settings.Stderr();
    ASSERT_EQ(show_.server.Run({"xdotool", "windowactivate", "--sync", *dialog}).status, 0);
    ASSERT_TRUE(show_.server.PressKey("alt+b"));
    const std::optional<std::string> browse = WaitForWindowNamed("^Music for QUIRANDEL$", settings);
    ASSERT_TRUE(browse.has_value())
        << "no file dialog" << KeepScreenshot(show_.server.Screenshot(), "no-file-dialog");
    ASSERT_EQ(show_.server.Run({"xdotool", "windowactivate", "--sync", *browse}).status, 0);
    ASSERT_EQ(show_.server.Run({"xdotool", "type", "--delay", "20", WinePath(song)}).status, 0);
    ASSERT_TRUE(show_.server.PressKey("Return"));
    ASSERT_TRUE(WaitUntil([&] { return show_.server.FindWindows("^Music for QUIRANDEL$").empty(); },
                          kDismissDeadline, 100ms))
        << KeepScreenshot(show_.server.Screenshot(), "file-dialog-open");
    ASSERT_EQ(show_.server.Run({"xdotool", "windowactivate", "--sync", *dialog}).status, 0);
    ASSERT_TRUE(show_.server.PressKey("Escape"));
    EXPECT_EQ(settings.WaitForExit(kDismissDeadline), std::optional<int>(0)) << settings.Stderr();
    const CommandResult stored =
        RunCommand({"wine", "reg", "query", "HKCU\\Software\\QUIRANDEL", "/v", "Music"}, {}, 30s);
    ASSERT_NE(stored.out.find(WinePath(song)), std::string::npos) << stored.out << stored.err;

    ASSERT_TRUE(SetAudioDriver("alsa"));
    const std::string output = show_.home.Path() + "/out.raw";
    std::ofstream(show_.home.Path() + "/.asoundrc")
        << "pcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << output
        << "\"\n format \"raw\"\n}\n";
    ShowOnDesktop& show = show_;
    show.launcher = {"sh", "-c", "exec wine \"$0\" /s"};
    ASSERT_TRUE(show.server.MovePointer(300, 200));
    ASSERT_TRUE(show.Start({}, kScreenSaver)) << show.Problem();
    std::this_thread::sleep_for(kTitleCard + 1s);
    ASSERT_TRUE(show.server.MovePointer(340, 200));
    ASSERT_TRUE(show.EndsWithin(kWineEndDeadline).has_value()) << "the screen saver did not end";

    const std::vector<std::int16_t> sound = ReadSamples(output);
    std::size_t played = 0;
    for (std::size_t at = 0; at < sound.size(); ++at) {
        if (sound[at] == 0) continue;
        ASSERT_EQ(sound[at], period[played % period.size()])
            << "sample " << at << " of " << sound.size() << " is not the music's next";
        ++played;
    }
    EXPECT_GE(played, 2 * period.size()) << "the chosen music did not come round again";
}

}  // namespace
}  // namespace quirandel::desktop
