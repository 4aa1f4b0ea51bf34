// A private headless sway for tests of the program on Wayland: the pixman
// renderer, no input devices, no XWayland, a white desktop on outputs of the
// asked size and scale. Sway refuses to run as root, so when the tests run as root the
// compositor and every client run under a user id of the session's own
// (no account needed) with a runtime folder it owns.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/desktop/desktop_helpers.h"

namespace quirandel::wayland {

using desktop::Image;
using quirandel::ChildProcess;
using quirandel::CommandResult;
using quirandel::EnvChanges;
using quirandel::Milliseconds;
using namespace std::chrono_literals;

class SwaySession {
  public:
    struct Options {
        int width = 1280;  // the output's mode, physical pixels
        int height = 720;
        int scale = 1;
        // Outputs of that mode side by side from the left, listed in that
        // order.
        int outputs = 1;
    };
    SwaySession() : SwaySession(Options{}) {}
    explicit SwaySession(const Options& options);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // False (with Error() saying why) when sway did not come up.
    bool Ready() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    const Options& Output() const { return options_; }
    // A home folder the session's user may write in.
    const quirandel::TempFolder& Home() const { return home_; }
    // Copies of the program and of the tests' client the session's user can
    // run wherever the build is (a clone under /root, say).
    const std::string& Program() const { return program_; }
    const std::string& Client() const { return client_; }

    // The session's compositor and IPC, the home folder and the program's
    // test settings (ProgramEnv), no X display; then `extra`.
    EnvChanges Env(const EnvChanges& extra = {}) const;
    // As the session's user.
    ChildProcess Start(const std::vector<std::string>& argv, const EnvChanges& extra = {}) const;
    CommandResult Run(const std::vector<std::string>& argv, Milliseconds deadline = 10s,
                      const EnvChanges& extra = {}) const;

    // The compositor killed, as by a crash: its socket stays, refusing.
    void KillCompositor();
    // The compositor's socket, in full.
    std::string SocketPath() const { return runtime_ + "/" + waylandDisplay_; }
    // Sway on its Wayland backend inside this one, its `outputs` outputs
    // (WL-1, WL-2, ...) windows here: closing one unplugs that output. Its
    // Env() changes are set in `env`; not Running() when it did not come up.
    struct Nested {
        ChildProcess sway;
        EnvChanges env;
    };
    Nested StartNested(int outputs) const;

    // The whole output as the compositor shows it (grim); empty on failure.
    Image Screenshot() const;
    // A left click at (x, y) of the layout through a virtual pointer.
    bool Click(int x, int y) const;
    // A virtual pointer that comes, moves to (x, y) and goes, without a
    // click.
    bool MovePointer(int x, int y) const;
    // Types `text` with a delay per key (wtype drops keys without one).
    bool Type(const std::string& text) const;

  private:
    std::vector<std::string> AsUser(const std::vector<std::string>& argv) const;
    bool WaitForSockets();
    // The programs (and the leak checker's list) copied where the user
    // can read them.
    bool CopyPrograms();
    // The test client's virtual pointer at (x, y) of the layout, in
    // `mode` (click or move).
    bool VirtualPointer(const char* mode, int x, int y) const;

    Options options_;
    std::string error_;
    quirandel::TempFolder folder_;  // the runtime folder lives in it
    quirandel::TempFolder home_;
    uid_t uid_ = 0;
    bool switchUser_ = false;
    std::string runtime_;
    std::string waylandDisplay_;
    std::string swaySocket_;
    std::string program_;
    std::string client_;
    std::string suppressions_;
    ChildProcess sway_;
};

// A PNG file (grim's, quirandel-render's) as an image; empty on failure.
Image ReadPngImage(const std::string& path);

// quirandel-render, as built.
std::string RendererPath();

}  // namespace quirandel::wayland
