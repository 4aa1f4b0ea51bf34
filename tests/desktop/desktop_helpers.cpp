/*
 * Test helpers that hold pixel images and drive a private X server for desktop tests. Images are
 * RGB byte buffers that can be sampled, cropped, parsed from binary PPM or read off the root
 * window. XServer starts either Xvfb or Xephyr nested in an Xvfb of its own, learning each display
 * number over a -displayfd pipe. It then describes extra RandR monitors on the Xvfb path only and
 * starts openbox only if the server came up. Every later helper runs an X command with DISPLAY
 * pointing at it, and the first failure's reason stays in error_.
 */
#include "tests/desktop/desktop_helpers.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

// "key: value" lines as xwininfo prints them.
std::optional<int> NumberAfter(const std::string& text, const std::string& key) {
    // The first occurrence of `key` is used, and atoi skips spaces and reads the digits after it:
    // "Width: 320" gives 320. A key followed by no digits gives 0, not nullopt.
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(text.c_str() + at + key.size());
}

}  // namespace

// --- images ---

Rgb Image::At(int x, int y) const {
    // Row-major with three bytes a pixel and no bounds check, so x and y must lie inside the
    // image: on a 320-wide image (2, 1) starts at (320 + 2) * 3 = 966.
    const std::size_t at = (std::size_t(y) * width + x) * 3;
    return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
}

double Image::MeanBrightness(int samples) const {
    if (Empty()) return 0;
    // Grid spacing for about `samples` points, at least 1 so tiny images use every pixel: 1024x768
    // with 4096 gives sqrt(192) = 13, and starting at 6 that is 79 x 59 = 4661 samples.
    const int step = std::max(1, static_cast<int>(std::sqrt(double(width) * height / samples)));
    double sum = 0;
    int count = 0;
    for (int y = step / 2; y < height; y += step) {
        for (int x = step / 2; x < width; x += step) {
            const Rgb c = At(x, y);
            sum += (c.red + c.green + c.blue) / 3.0;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

Image Image::Part(int x, int y, int partWidth, int partHeight) const {
    // Each edge is clamped, and the far edges are clamped to no less than the near ones, so the
    // size is never negative: Part(-10, 0, 50, 20) on 320x240 keeps columns 0 to 40, and a part
    // wholly outside is an empty image.
    const int left = std::clamp(x, 0, width);
    const int top = std::clamp(y, 0, height);
    const int right = std::clamp(x + partWidth, left, width);
    const int bottom = std::clamp(y + partHeight, top, height);
    Image part;
    part.width = right - left;
    part.height = bottom - top;
    part.rgb.reserve(std::size_t(part.width) * part.height * 3);
    for (int row = top; row < bottom; ++row) {
        // Each kept row is one contiguous run of part.width pixels starting at column `left`.
        const auto from = rgb.begin() + (std::size_t(row) * width + left) * 3;
        part.rgb.insert(part.rgb.end(), from, from + std::size_t(part.width) * 3);
    }
    return part;
}

Image ParsePpm(const std::string& data) {
    std::istringstream in(data);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Only P6 with maxval 255 is read, so every sample is one byte and the pixel count fixes the
    // data size.
    if (!in || magic != "P6" || width <= 0 || height <= 0 || maxValue != 255) return {};
    in.get();  // the single whitespace before the pixels
    const std::size_t bytes = std::size_t(width) * height * 3;
    // After that single separator the stream sits on the first pixel byte; data shorter than the
    // pixels it promises gives an empty image.
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    if (data.size() < start + bytes) return {};
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.assign(data.begin() + start, data.begin() + start + bytes);
    return image;
}

// --- XServer ---

namespace {

// The largest a resizable screen may grow.
constexpr int kLargestWidth = 2560;
// The host Xvfb of a resizable server has this size, which bounds any Resize.
constexpr int kLargestHeight = 1440;

void StopServer(ChildProcess& server) {
    if (!server.Running()) return;
    // SIGCONT follows because a server left stopped by Pause cannot act on SIGTERM; it gets five
    // seconds before being killed.
    server.Signal(SIGTERM);
    server.Signal(SIGCONT);  // a paused server takes its SIGTERM
    if (!server.WaitForExit(5s)) server.Kill();
}

}  // namespace

void XServer::Pause() {
    // On a resizable server xvfb_ holds Xephyr, so only the inner server stops and its host keeps
    // running.
    xvfb_.Signal(SIGSTOP);
}

void XServer::Resume() {
    xvfb_.Signal(SIGCONT);
}

XServer::XServer(const Options& options) : options_(options) {
    // The resizable path never calls SetUpMonitors, so `monitors` is ignored there; openbox is
    // started only on a server that came up.
    const bool up = options_.resizable ? StartXephyr() : StartXvfb() && SetUpMonitors();
    if (up && options_.windowManager) StartWindowManager();
}

XServer::~XServer() {
    // The window manager goes first, then the inner server, then the host, so Xephyr never
    // outlives the server showing its window.
    windowManager_.Kill();
    StopServer(xvfb_);
    StopServer(host_);
}

std::optional<std::string> XServer::StartServer(std::vector<std::string> argv,
                                                const EnvChanges& env, ChildProcess& server) {
    // The server writes the display number it took to this pipe: no race
    // for a free number with other servers starting at the same time.
    int numberPipe[2];
    if (pipe(numberPipe) != 0) return std::nullopt;
    // Only the write end is meant to reach the server; the read end is marked close-on-exec.
    fcntl(numberPipe[0], F_SETFD, FD_CLOEXEC);
    // Inserted just after the program name, where any X server takes options.
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(numberPipe[1])});
    server = ChildProcess(argv, env);
    // The parent drops its write end so that a server dying before it writes makes read return 0
    // and end the loop.
    close(numberPipe[1]);
    std::string number;
    const Clock::time_point end = Clock::now() + 20s;
    // Characters are read one at a time until the newline, polling every 100 ms for up to 20 s: a
    // server writing "7\n" yields ":7".
    while (server.Started() && Clock::now() < end) {
        pollfd readable{numberPipe[0], POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) continue;
        char c = 0;
        if (read(numberPipe[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(numberPipe[0]);
    if (number.empty()) return std::nullopt;
    return ":" + number;
}

bool XServer::StartXvfb() {
    const std::string screen = std::to_string(options_.width * options_.monitors) + "x" +
                               std::to_string(options_.height) + "x" +
                               std::to_string(options_.depth);
    // One screen wide enough for all monitors side by side: two 1024x768 monitors at depth 24 make
    // "2048x768x24".
    std::vector<std::string> argv{"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    if (options_.whiteRoot) argv.push_back("-wr");
    // Without shared memory the server is started with MIT-SHM turned off.
    if (!options_.sharedMemory) argv.insert(argv.end(), {"-extension", "MIT-SHM"});
    if (!options_.authority.empty()) argv.insert(argv.end(), {"-auth", options_.authority});
    const std::optional<std::string> display = StartServer(argv, {}, xvfb_);
    if (!display) {
        error_ = "Xvfb did not start: " + xvfb_.Stderr();
        return false;
    }
    display_ = *display;
    return true;
}

// Xvfb cannot grow its screen; Xephyr, shown in a window of an Xvfb of its
// own, takes the size of that window.
bool XServer::StartXephyr() {
    const std::string host =
        std::to_string(kLargestWidth) + "x" + std::to_string(kLargestHeight) + "x24";
    // The host is a fixed 24-bit screen; the requested depth applies only to Xephyr.
    const std::optional<std::string> hostDisplay =
        StartServer({"Xvfb", "-screen", "0", host, "-nolisten", "tcp", "-noreset"}, {}, host_);
    if (!hostDisplay) {
        error_ = "Xvfb for Xephyr did not start: " + host_.Stderr();
        return false;
    }
    hostDisplay_ = *hostDisplay;
    const std::string screen = std::to_string(options_.width) + "x" +
                               std::to_string(options_.height) + "x" +
                               std::to_string(options_.depth);
    std::vector<std::string> argv{"Xephyr",    "-screen", screen,    "-resizeable",
                                  "-nolisten", "tcp",     "-noreset"};
    if (options_.whiteRoot) argv.push_back("-wr");
    // Xephyr is stored in xvfb_, so Display(), Pause() and the error text all concern the inner
    // server.
    const std::optional<std::string> display =
        StartServer(argv, {{"DISPLAY", hostDisplay_}}, xvfb_);
    if (!display) {
        error_ = "Xephyr did not start: " + xvfb_.Stderr();
        return false;
    }
    display_ = *display;
    return true;
}

bool XServer::Resize(int width, int height) const {
    if (!options_.resizable) return false;
    const EnvChanges host{{"DISPLAY", hostDisplay_}};
    // The only window on the outer server (its title names no display
    // number when the number was chosen by the server).
    const CommandResult found = RunCommand({"xdotool", "search", "--name", "^Xephyr on "}, host);
    std::istringstream ids(found.out);
    std::string id;
    if (!std::getline(ids, id) || id.empty()) return false;
    const std::vector<std::string> resize{"xdotool", "windowsize", id, std::to_string(width),
                                          std::to_string(height)};
    if (RunCommand(resize, host).status != 0) return false;
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + " pixels";
    // Polls xdpyinfo on the inner display for its new dimensions; the leading space keeps "640x480
    // pixels" from matching "1640x480 pixels".
    return WaitUntil([&] { return Run({"xdpyinfo"}).out.find(" " + size) != std::string::npos; },
                     10s, 100ms);
}

// Monitors side by side on one screen, as RandR describes them (the window
// manager and the program see them through Xinerama).
bool XServer::SetUpMonitors() {
    // A single monitor is the screen itself and needs no RandR description.
    if (options_.monitors <= 1) return true;
    for (int i = 0; i < options_.monitors; ++i) {
        // width/mm x height/mm + x + y; the first one is the screen's output.
        const std::string geometry = std::to_string(options_.width) + "/270x" +
                                     std::to_string(options_.height) + "/200+" +
                                     std::to_string(i * options_.width) + "+0";
        // Only the first monitor is tied to the output named "screen"; the rest are bound to no
        // output.
        const CommandResult set = Run({"xrandr", "--setmonitor", "monitor-" + std::to_string(i),
                                       geometry, i == 0 ? "screen" : "none"});
        if (set.status != 0) {
            error_ = "cannot describe the monitors: " + set.err;
            return false;
        }
    }
    return true;
}
bool XServer::StartWindowManager() {
    windowManager_ = Start({"openbox", "--sm-disable"});
    // wmctrl answers once a window manager has announced itself.
    const bool up = WaitUntil([this] { return Run({"wmctrl", "-m"}, 2s).status == 0; }, 20s, 100ms);
    if (!up) error_ = "openbox did not start: " + windowManager_.Stderr();
    return up;
}

bool XServer::RestartWindowManager() {
    windowManager_.Kill();
    // wmctrl no longer finds it.
    if (!WaitUntil([this] { return Run({"wmctrl", "-m"}, 2s).status != 0; }, 10s, 20ms)) {
        return false;
    }
    windowManager_ = Start({"openbox", "--sm-disable"});
    // Asked often: the moment it answers matters to the tests.
    return WaitUntil([this] { return Run({"wmctrl", "-m"}, 2s).status == 0; }, 20s, 10ms);
}

EnvChanges XServer::Env(const EnvChanges& extra) const {
    // Entries of `extra` follow these two.
    EnvChanges env{{"DISPLAY", display_}, {"WAYLAND_DISPLAY", std::nullopt}};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

ChildProcess XServer::Start(const std::vector<std::string>& argv, const EnvChanges& extra) const {
    return ChildProcess(argv, Env(extra));
}

CommandResult XServer::Run(const std::vector<std::string>& argv, Milliseconds deadline) const {
    return RunCommand(argv, Env(), deadline);
}

namespace {

// The top eight bits of the channel `mask` selects.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    // Finds the mask's lowest set bit and its run of set bits, then keeps or widens the value to
    // eight bits: a 30-bit red mask 0x3FF00000 gives shift 20, 10 bits, value >> 2; a 16-bit green
    // mask 0x7E0 gives 6 bits, so 63 becomes 252.
    while (((mask >> shift) & 1) == 0)
        ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1) != 0)
        ++bits;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

// The root window read with XGetImage: ImageMagick's import reads a 30-bit
// deep-colour screen as black.
Image ReadRootWindow(const std::string& displayName) {
    // A fresh connection for each shot, closed before returning.
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) return {};
    Image image;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XImage* shot = nullptr;
    if (XGetWindowAttributes(display, root, &attributes) != 0) {
        shot = XGetImage(display, root, 0, 0, unsigned(attributes.width),
                         unsigned(attributes.height), AllPlanes, ZPixmap);
    }
    // Only true-colour visuals are converted; any other leaves the image empty so the caller falls
    // back to import.
    if (shot != nullptr && attributes.visual->c_class == TrueColor) {
        image.width = shot->width;
        image.height = shot->height;
        image.rgb.reserve(std::size_t(image.width) * image.height * 3);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.rgb.push_back(Channel(pixel, shot->red_mask));
                image.rgb.push_back(Channel(pixel, shot->green_mask));
                image.rgb.push_back(Channel(pixel, shot->blue_mask));
            }
        }
    }
    if (shot != nullptr) XDestroyImage(shot);
    XCloseDisplay(display);
    return image;
}

}  // namespace

Image XServer::Screenshot() const {
    Image direct = ReadRootWindow(display_);
    if (!direct.Empty()) return direct;
    // Palette screens.
    return ParsePpm(Run({"import", "-window", "root", "-depth", "8", "ppm:-"}, 20s).out);
}

std::optional<Point> XServer::PointerLocation() const {
    const CommandResult result = Run({"xdotool", "getmouselocation"});
    // getmouselocation prints "x:N y:N ..." on one line; both numbers must be there and the
    // command must succeed.
    const std::optional<int> x = NumberAfter(result.out, "x:");
    const std::optional<int> y = NumberAfter(result.out, "y:");
    if (result.status != 0 || !x || !y) return std::nullopt;
    return Point{*x, *y};
}

bool XServer::MovePointer(int x, int y) const {
    return Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).status == 0;
}

bool XServer::Click(int button) const {
    return Run({"xdotool", "click", std::to_string(button)}).status == 0;
}

bool XServer::PressKey(const std::string& keysym) const {
    return Run({"xdotool", "key", keysym}).status == 0;
}

std::vector<std::string> XServer::FindWindows(const std::string& namePattern) const {
    const CommandResult result = Run({"xdotool", "search", "--onlyvisible", "--name", namePattern});
    std::vector<std::string> ids;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        // Blank lines are dropped, so no match gives an empty list.
        if (!line.empty()) ids.push_back(line);
    }
    return ids;
}

std::optional<WindowGeometry> XServer::Geometry(const std::string& windowId) const {
    const CommandResult result = Run({"xwininfo", "-id", windowId});
    if (result.status != 0) return std::nullopt;
    WindowGeometry g;
    // Missing fields give -1 for the position and 0 for the size rather than failing.
    g.x = NumberAfter(result.out, "Absolute upper-left X:").value_or(-1);
    g.y = NumberAfter(result.out, "Absolute upper-left Y:").value_or(-1);
    g.width = NumberAfter(result.out, "Width:").value_or(0);
    g.height = NumberAfter(result.out, "Height:").value_or(0);
    // xwininfo's map state line reads IsViewable only for a mapped window whose ancestors are
    // mapped.
    g.viewable = result.out.find("IsViewable") != std::string::npos;
    return g;
}

std::string XServer::Property(const std::string& windowId, const std::string& property) const {
    const CommandResult result = Run({"xprop", "-id", windowId, property});
    // On failure the caller gets an empty string rather than xprop's error text.
    return result.status == 0 ? result.out : std::string();
}

// --- the program ---

std::string ProgramPath() {
    // A preprocessor macro that has to be defined when this file is compiled.
    return QUIRANDEL_PROGRAM_PATH;
}

std::string SoundFile(const TempFolder& home) {
    return home.Path() + "/sound.raw";
}

bool GiveToNobody(const std::string& path) {
    const passwd* user = getpwnam("nobody");
    // Both names must exist and chown must succeed, which to another user normally takes root.
    const group* users = getgrnam("nogroup");
    return user != nullptr && users != nullptr &&
           chown(path.c_str(), user->pw_uid, users->gr_gid) == 0;
}

EnvChanges ProgramEnv(const TempFolder& home) {
    // The program gets an empty temporary HOME, no runtime folder, and SDL sound written to a file
    // instead of a device.
    return {{"HOME", home.Path()},
            {"XDG_RUNTIME_DIR", std::nullopt},
            // The user's music folder is under HOME, not wherever the
            // machine running the tests keeps its settings.
            {"XDG_CONFIG_HOME", std::nullopt},
            {"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", SoundFile(home)},
            // For a sanitized build: memory libraries keep for the process's
            // life is no leak, and the list of what was suppressed is not
            // printed. Any other leak is reported on stderr with a non-zero
            // exit status, which the tests see.
            {"LSAN_OPTIONS", "suppressions=" QUIRANDEL_LSAN_SUPPRESSIONS ":print_suppressions=0"}};
}

std::optional<std::string> WaitForProgramWindow(const XServer& server, ChildProcess& program,
                                                Milliseconds deadline) {
    std::optional<std::string> found;
    // WaitUntil's result is ignored: `found` is set only when a viewable window appears, and it
    // stays empty on timeout or when the program ends. Polling is every 50 ms, and the first
    // viewable match is taken.
    WaitUntil(
        [&] {
            if (!program.Running()) return true;
            for (const std::string& id : server.FindWindows(kWindowName)) {
                const std::optional<WindowGeometry> g = server.Geometry(id);
                if (g && g->viewable) {
                    found = id;
                    return true;
                }
            }
            return false;
        },
        deadline, 50ms);
    return found;
}

}  // namespace quirandel::desktop
