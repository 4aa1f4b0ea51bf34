/*
 * Runs a private headless sway for one test and runs commands inside it as the session's user. The
 * constructor does its steps in order: it writes the config, copies the programs, hands the
 * folders to the session's user when running as root, starts sway, waits for its sockets and then
 * waits for an IPC answer. The first step that fails sets error_ and stops there. Start and Run
 * pass argv through AsUser and use Env, so every client shares the runtime folder, display and IPC
 * socket that WaitForSockets found. StartNested, Screenshot and the pointer and keyboard helpers
 * are all built on Run.
 */
#include "tests/wayland/sway_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <utility>

#include "tests/support/png_reader.h"

namespace quirandel::wayland {
namespace fs = std::filesystem;

namespace {

// Ids far from any real account's, one per test process so that sessions
// of parallel runs never share a user.
uid_t SessionUid() {
    // The result lies in 61000..64999; for example, pid 12345 gives 12345 % 4000 = 345, so the id
    // is 61345.
    return uid_t(61000 + getpid() % 4000);
}

void GiveTo(const std::string& path, uid_t uid) {
    // When the top folder cannot be handed over, its entries are left alone too.
    if (chown(path.c_str(), uid, uid) != 0) return;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        // Each entry's result is dropped, so one failure does not stop the rest.
        [[maybe_unused]] const int ignored = chown(entry.path().c_str(), uid, uid);
    }
}

}  // namespace

std::string RendererPath() {
    return QUIRANDEL_RENDER_PATH;
}

SwaySession::SwaySession(const Options& options) : options_(options) {
    switchUser_ = geteuid() == 0;
    uid_ = switchUser_ ? SessionUid() : geteuid();
    // The runtime folder sits inside folder_, so it goes when folder_ is removed.
    runtime_ = folder_.Path() + "/run";
    fs::create_directory(runtime_);
    // Only the owner may enter it; after GiveTo that owner is the session's user.
    chmod(runtime_.c_str(), 0700);
    const std::string config = folder_.Path() + "/config";
    {
        std::ofstream out(config);
        // A white desktop, so that whatever covers it shows.
        out << "xwayland disable\n"
            << "output * bg #ffffff solid_color\n";
        // Each output is placed in the layout's logical pixels, width / scale apart. Two 640-wide
        // outputs at scale 1 sit at x 0 and 640; a 2560-wide output at scale 2 takes 1280.
        for (int i = 0; i < options_.outputs; ++i) {
            out << "output HEADLESS-" << i + 1 << " mode " << options_.width << "x"
                << options_.height << " scale " << options_.scale << " position "
                << i * options_.width / options_.scale << " 0\n";
        }
    }
    if (!CopyPrograms()) {
        error_ = "cannot copy the programs into " + folder_.Path();
        return;
    }
    // This runs after the copies and the config are written, so those files go to the session's
    // user as well.
    if (switchUser_) {
        GiveTo(folder_.Path(), uid_);
        GiveTo(home_.Path(), uid_);
    }
    const EnvChanges env{{"HOME", home_.Path()},
                         {"XDG_RUNTIME_DIR", runtime_},
                         {"WLR_BACKENDS", "headless"},
                         {"WLR_LIBINPUT_NO_DEVICES", "1"},
                         {"WLR_RENDERER", "pixman"},
                         {"WLR_HEADLESS_OUTPUTS", std::to_string(options_.outputs)},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"DISPLAY", std::nullopt},
                         {"SWAYSOCK", std::nullopt}};
    // Sway itself goes through AsUser, so as root it runs under uid_ and not as root.
    sway_ = ChildProcess(AsUser({"sway", "-c", config}), env);
    if (!sway_.Started()) {
        error_ = "sway did not start";
        return;
    }
    if (!WaitForSockets()) {
        error_ = "sway did not come up: " + sway_.Stderr();
        return;
    }
    // Ready once it answers on its IPC with the output set up.
    if (!quirandel::WaitUntil(
            [&] {
                // Run carries SWAYSOCK from WaitForSockets, so swaymsg asks this sway and no
                // other.
                return Run({"swaymsg", "-t", "get_outputs"}).status == 0;
            },
            20s, 100ms)) {
        error_ = "sway does not answer on its IPC";
    }
}

SwaySession::~SwaySession() {
    // Sway gets five seconds to end on SIGTERM before it is killed.
    sway_.Signal(SIGTERM);
    if (!sway_.WaitForExit(5s)) sway_.Kill();
}

bool SwaySession::CopyPrograms() {
    // The paths are set before any copy, so Program() and Client() name their places even when a
    // copy fails.
    program_ = folder_.Path() + "/quirandel";
    client_ = folder_.Path() + "/wayland_test_client";
    suppressions_ = folder_.Path() + "/lsan.supp";
    std::error_code error;
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{desktop::ProgramPath(), program_},
          {QUIRANDEL_WAYLAND_TEST_CLIENT, client_},
          {QUIRANDEL_LSAN_SUPPRESSIONS, suppressions_}}) {
        // The first copy that fails ends the loop; the files after it are not copied.
        if (!fs::copy_file(from, to, error)) return false;
    }
    // The copies are readable, and the programs runnable, by the session's user even when that
    // user does not own the build tree.
    chmod(program_.c_str(), 0755);
    chmod(client_.c_str(), 0755);
    chmod(suppressions_.c_str(), 0644);
    return true;
}

bool SwaySession::WaitForSockets() {
    return quirandel::WaitUntil(
        [&] {
            if (!sway_.Running()) return false;
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(runtime_, error)) {
                const std::string name = entry.path().filename().string();
                // rfind(prefix, 0) == 0 tests for a prefix: "wayland-1" is taken and
                // "wayland-1.lock" is skipped.
                if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                    waylandDisplay_ = name;
                if (name.rfind("sway-ipc.", 0) == 0) swaySocket_ = entry.path().string();
            }
            return !waylandDisplay_.empty() && !swaySocket_.empty();
        },
        20s, 50ms);
}

std::vector<std::string> SwaySession::AsUser(const std::vector<std::string>& argv) const {
    if (!switchUser_) return argv;
    // For uid 61345 and {"sway", "-c", cfg} this gives {"setpriv", "--reuid=61345",
    // "--regid=61345", "--clear-groups", "--", "sway", "-c", cfg}; the group id reuses the user
    // id's number.
    std::vector<std::string> result{"setpriv", "--reuid=" + std::to_string(uid_),
                                    "--regid=" + std::to_string(uid_), "--clear-groups", "--"};
    result.insert(result.end(), argv.begin(), argv.end());
    return result;
}

EnvChanges SwaySession::Env(const EnvChanges& extra) const {
    EnvChanges env = desktop::ProgramEnv(home_);
    // The program's settings come first, then the session's entries, and `extra` last.
    env.insert(env.end(),
               {{"XDG_RUNTIME_DIR", runtime_},
                {"WAYLAND_DISPLAY", waylandDisplay_},
                {"SWAYSOCK", swaySocket_},
                {"DISPLAY", std::nullopt},
                {"LSAN_OPTIONS", "suppressions=" + suppressions_ + ":print_suppressions=0"},
                {"SDL_VIDEODRIVER", std::nullopt},
                {"QUIRANDEL_BACKEND", std::nullopt}});
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

ChildProcess SwaySession::Start(const std::vector<std::string>& argv,
                                const EnvChanges& extra) const {
    return ChildProcess(AsUser(argv), Env(extra));
}

CommandResult SwaySession::Run(const std::vector<std::string>& argv, Milliseconds deadline,
                               const EnvChanges& extra) const {
    return quirandel::RunCommand(AsUser(argv), Env(extra), deadline);
}

void SwaySession::KillCompositor() {
    sway_.Kill();
}

SwaySession::Nested SwaySession::StartNested(int outputs) const {
    // The config goes in home_, which the session's user owns; the nested sway runs as that user.
    const std::string config = home_.Path() + "/nested-config";
    {
        std::ofstream out(config);
        out << "xwayland disable\n"
            << "output * bg #ffffff solid_color\n";
    }
    // The file is written after GiveTo, so it belongs to the test's own user; 0644 lets the
    // session's user read it.
    chmod(config.c_str(), 0644);
    std::error_code error;
    // Names already in the runtime folder are recorded so the new sway's sockets can be told apart
    // from the outer sway's.
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(runtime_, error))
        before.push_back(entry.path().filename().string());
    Nested nested;
    // The outer session's WAYLAND_DISPLAY stays in Env, so the nested sway connects to the outer
    // sway as its client.
    nested.sway = Start({"sway", "-c", config}, {{"WLR_BACKENDS", "wayland"},
                                                 {"WLR_WL_OUTPUTS", std::to_string(outputs)},
                                                 {"WLR_RENDERER", "pixman"},
                                                 {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                 {"SWAYSOCK", std::nullopt}});
    // Its sockets are the ones that were not there before.
    std::string display;
    std::string ipc;
    quirandel::WaitUntil(
        [&] {
            // A nested sway that has died ends the wait early; the caller sees this through
            // Running().
            if (!nested.sway.Running()) return true;
            for (const auto& entry : fs::directory_iterator(runtime_, error)) {
                const std::string name = entry.path().filename().string();
                if (std::find(before.begin(), before.end(), name) != before.end()) continue;
                if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos)
                    display = name;
                if (name.rfind("sway-ipc.", 0) == 0) ipc = entry.path().string();
            }
            return !display.empty() && !ipc.empty();
        },
        20s, 50ms);
    // When a socket was not found, its entry here is an empty string.
    nested.env = {{"WAYLAND_DISPLAY", display}, {"SWAYSOCK", ipc}};
    quirandel::WaitUntil(
        [&] {
            return !nested.sway.Running() ||
                   Run({"swaymsg", "-t", "get_outputs"}, 10s, nested.env).status == 0;
        },
        20s, 100ms);
    return nested;
}

Image SwaySession::Screenshot() const {
    // grim runs as the session's user and writes into home_, which that user owns.
    const std::string path = home_.Path() + "/screen.png";
    if (Run({"grim", path}).status != 0) return {};
    return ReadPngImage(path);
}

Image ReadPngImage(const std::string& path) {
    const testing::DecodedPng png = testing::ReadPng(path);
    if (!png.Ok()) return {};
    Image image;
    image.width = png.width;
    image.height = png.height;
    image.rgb.reserve(png.pixels.size() * 3);
    for (std::uint32_t pixel : png.pixels) {
        // A pixel is split into bytes: 0x00336699 gives red 0x33, green 0x66 and blue 0x99.
        image.rgb.push_back(std::uint8_t(pixel >> 16));
        image.rgb.push_back(std::uint8_t(pixel >> 8));
        image.rgb.push_back(std::uint8_t(pixel));
    }
    return image;
}

bool SwaySession::VirtualPointer(const char* mode, int x, int y) const {
    // This is the layout's logical size. Two 640x480 outputs at scale 1 give 1280x480; one
    // 2560x1440 output at scale 2 gives 1280x720.
    const int width = options_.outputs * options_.width / options_.scale;
    const int height = options_.height / options_.scale;
    return Run({client_, mode, std::to_string(x), std::to_string(y), std::to_string(width),
                std::to_string(height)})
               .status == 0;
}

bool SwaySession::Click(int x, int y) const {
    return VirtualPointer("click", x, y);
}

bool SwaySession::MovePointer(int x, int y) const {
    return VirtualPointer("move", x, y);
}

bool SwaySession::Type(const std::string& text) const {
    // A deadline longer than Run's 10 s default, since each key waits 500 ms.
    return Run({"wtype", "-s", "500", text}, 30s).status == 0;
}

}  // namespace quirandel::wayland
