// Building blocks for tests that run the real program on a real X server:
// a private Xvfb (display number chosen by the server) with openbox, X
// commands (xdotool, xwininfo, xprop, import), screenshots and deadlines,
// on the child processes and temporary folders of tests/support.
//
// Every desktop test target is added with quirandel_add_desktop_test() in
// tests/desktop/CMakeLists.txt: it gets the `desktop` label and a shared
// resource lock, because copies of the program on different X servers still
// share the per-user single-instance lock.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace quirandel::desktop {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // row by row, 3 bytes a pixel
    bool Empty() const { return width == 0 || height == 0; }
    Rgb At(int x, int y) const;
    // Mean of (red + green + blue) / 3 over a grid of about `samples`
    // pixels spread over the whole image.
    double MeanBrightness(int samples = 4096) const;
    // The `width` x `height` pixels from (x, y), clipped to the image.
    Image Part(int x, int y, int width, int height) const;
};

// Reads a binary PPM (P6, maxval 255). Empty on anything else.
Image ParsePpm(const std::string& data);

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct WindowGeometry {
    int x = 0;  // absolute, top left
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
};

// A private X server (Xvfb) on a display number it picks itself, with
// openbox managing it unless asked otherwise. Stopped when destroyed.
// Several monitors are RandR monitors side by side on one screen; a screen
// that can change size is a nested server (Xephyr) in an Xvfb of its own.
class XServer {
  public:
    struct Options {
        // Each monitor's size.
        int width = 1024;
        int height = 768;
        int depth = 24;
        bool windowManager = true;
        // A white root window, so that whatever covers it shows.
        bool whiteRoot = true;
        // Side by side from the left, the first one primary.
        int monitors = 1;
        // One monitor whose size Resize() changes, up to 2560x1440.
        bool resizable = false;
        // The MIT-SHM extension (shared-memory images), as on a local display.
        bool sharedMemory = true;
        // An authority file: the server admits only clients with one of its
        // cookies (X commands here get none). None: everyone.
        std::string authority{};
    };
    XServer() : XServer(Options{}) {}
    explicit XServer(const Options& options);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // False (with Error() saying why) when Xvfb or openbox did not come up.
    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const std::string& Display() const { return display_; }  // ":N"
    const Options& Screen() const { return options_; }

    // DISPLAY set to this server, WAYLAND_DISPLAY removed, plus `extra`.
    EnvChanges Env(const EnvChanges& extra = {}) const;
    ChildProcess Start(const std::vector<std::string>& argv, const EnvChanges& extra = {}) const;
    CommandResult Run(const std::vector<std::string>& argv, Milliseconds deadline = 10s) const;

    // The whole screen as the X server holds it (no pointer drawn).
    Image Screenshot() const;
    std::optional<Point> PointerLocation() const;
    // Through XTEST into whatever window has the focus.
    bool MovePointer(int x, int y) const;
    bool Click(int button = 1) const;
    bool PressKey(const std::string& keysym) const;
    // Viewable windows whose name matches the regular expression.
    std::vector<std::string> FindWindows(const std::string& namePattern) const;
    // The whole screen takes a new size, as when a monitor is changed
    // (resizable servers only); true once the server reports it.
    bool Resize(int width, int height) const;
    std::optional<WindowGeometry> Geometry(const std::string& windowId) const;
    // Kills the window manager and starts it again; true once the new one
    // has announced itself (windows are managed from then on).
    bool RestartWindowManager();
    // The server stops answering (SIGSTOP), as one behind a dead link or
    // held by another client's grab, until Resume().
    void Pause();
    void Resume();
    // xprop's line for one property of the window ("" when unreadable).
    std::string Property(const std::string& windowId, const std::string& property) const;

  private:
    // Starts `argv` plus -displayfd and returns its display (":N").
    std::optional<std::string> StartServer(std::vector<std::string> argv, const EnvChanges& env,
                                           ChildProcess& server);
    bool StartXvfb();
    bool SetUpMonitors();
    bool StartXephyr();
    bool StartWindowManager();

    Options options_;
    std::string display_;
    std::string error_;
    ChildProcess xvfb_;
    // The outer server of a nested one.
    ChildProcess host_;
    std::string hostDisplay_;
    ChildProcess windowManager_;
};

// The program under test, as built.
std::string ProgramPath();
// The name its window carries.
inline constexpr const char* kWindowName = "^QUIRANDEL$";

// The environment the program is started with in tests: HOME in `home`,
// sound to a file in `home` through SDL's disk driver, and, for a sanitized
// build, the leak checker's suppressions of what libraries keep.
EnvChanges ProgramEnv(const TempFolder& home);
// Where ProgramEnv sends the sound.
std::string SoundFile(const TempFolder& home);

// Put before a command, runs it as `nobody` (group nogroup, no other
// groups); only root can.
inline const std::vector<std::string> kAsNobody{"setpriv", "--reuid=nobody", "--regid=nogroup",
                                                "--clear-groups"};
// Makes `path` nobody's (group nogroup); false if that cannot be done.
bool GiveToNobody(const std::string& path);

// Waits for the window of `program` (already started on `server`) to be
// viewable and returns its id; nothing after `deadline` or once the program
// has ended.
std::optional<std::string> WaitForProgramWindow(const XServer& server, ChildProcess& program,
                                                Milliseconds deadline = 15s);

}  // namespace quirandel::desktop
