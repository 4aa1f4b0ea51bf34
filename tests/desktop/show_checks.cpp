/*
 * Implements the desktop checks by reading screenshots and the output of ordinary X clients.
 * RowGradientBlues gives the expected blue for each row, and the mismatch, share and off-gradient
 * counts all compare pixels against it. WaitForGrowingFigure counts off-gradient pixels across
 * screenshots in a row to see that strokes are being added. ShowOnDesktop::Start launches the
 * program and waits for its window, retrying only when the program left quietly as a second copy;
 * Problem then reads that same state to say which step failed. ShowDrawingAFigure::SetUp chains
 * Start and WaitForGrowingFigure, so its tests begin with a figure already growing.
 */
#include "tests/desktop/show_checks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

// Just past the title card: its clear and the first strokes follow at once.
constexpr Milliseconds kPastTitleCard = kTitleCard + 300ms;

// Turns the running test's name into a file name: every character other than letters, digits, '.'
// and '-' becomes '_', so "Suite/Case.Name/0" becomes "Suite_Case.Name_0".
std::string CurrentTestName() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test == nullptr ? std::string("outside-a-test")
                                       : std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    }
    return name;
}

// Builds a binary PPM: the P6 header with width, height and a maximum of 255, followed by the
// image's rgb bytes as they stand, which P6 reads as three bytes per pixel row by row.
std::string EncodePpm(const Image& image) {
    std::string data =
        "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    data.append(image.rgb.begin(), image.rgb.end());
    return data;
}

// `y` must index into `blues`; callers pass vectors made by RowGradientBlues for the same image
// height.
Rgb RowGradientColour(const std::vector<int>& blues, int y) {
    return Rgb{0, 0, blues[y]};
}

// The instance lock is per user, across X servers and build folders: a copy
// run by another test run on the same machine (CTest's resource lock only
// orders the tests of one run) makes ours leave at once as a second copy.
// Such a start is tried again for a while.
constexpr Milliseconds kOtherCopyPatience = 45s;

// WaitForExit(0ms) does not wait, so this is true only if the program has already ended, with
// status 0, and wrote nothing to stderr.
bool LeftAsASecondCopy(ChildProcess& program) {
    return program.WaitForExit(0ms) == std::optional<int>(0) && program.Stderr().empty();
}

}  // namespace

void PrintTo(const Rgb& colour, std::ostream* out) {
    *out << "rgb(" << colour.red << ", " << colour.green << ", " << colour.blue << ")";
}

void PrintTo(const Point& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ")";
}

// An error from create_directories is ignored here; a missing folder surfaces as the stream
// failing, which the returned line then reports.
std::string KeepScreenshot(const Image& image, const std::string& what) {
    if (image.Empty()) return "\n  (no screenshot could be taken)";
    const fs::path folder = QUIRANDEL_ARTIFACT_DIR;
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path file = folder / (CurrentTestName() + "-" + what + ".ppm");
    std::ofstream out(file, std::ios::binary);
    out << EncodePpm(image);
    if (!out) return "\n  (the screenshot could not be kept at " + file.string() + ")";
    return "\n  screenshot kept at " + file.string();
}

// Inverts WaitUntil: polling stops at the first false result, and `held` keeps the last result, so
// the answer is true only if every poll up to the end of `period` held.
bool HoldsFor(const std::function<bool()>& condition, Milliseconds period, Milliseconds interval) {
    bool held = true;
    WaitUntil(
        [&] {
            held = condition();
            return !held;
        },
        period, interval);
    return held;
}

// Integer division makes the bands uneven: for height 768, band 0 covers rows 0 to 2 and band 1
// covers rows 3 to 6. Band 200 starts at row `height`, so the y < height guard leaves it with no
// rows.
std::vector<int> RowGradientBlues(int height) {
    std::vector<int> blues(height, 0);
    for (int band = 0; band <= 200; ++band) {
        const int blue = band <= 100 ? band : 200 - band;
        const int top = height * band / 200;
        const int bottom = height * (band + 1) / 200;  // first row of the next band
        for (int y = top; y < bottom && y < height; ++y)
            blues[y] = blue;
    }
    return blues;
}

// Scans column `x` from the top and reports only the first pixel that differs exactly; `x` must
// lie inside the image.
std::optional<std::string> FirstRowGradientMismatch(const Image& image, int x) {
    const std::vector<int> blues = RowGradientBlues(image.height);
    for (int y = 0; y < image.height; ++y) {
        const Rgb seen = image.At(x, y);
        const Rgb expected = RowGradientColour(blues, y);
        if (seen == expected) continue;
        std::ostringstream text;
        text << "pixel (" << x << ", " << y << ") of " << image.width << "x" << image.height
             << ": saw (" << seen.red << ", " << seen.green << ", " << seen.blue << "), expected ("
             << expected.red << ", " << expected.green << ", " << expected.blue << ")";
        return text.str();
    }
    return std::nullopt;
}

namespace {

// More than the title card and the strokes of a figure ever cover.
constexpr double kMostly = 0.6;

// A pixel counts when red and green are exactly 0 and blue is within the tolerance of its row's
// level. An empty image returns 0 before the division by its zero area.
double RowGradientShare(const Image& image, int blueTolerance) {
    if (image.Empty()) return 0;
    const std::vector<int> blues = RowGradientBlues(image.height);
    long matching = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb seen = image.At(x, y);
            matching +=
                seen.red == 0 && seen.green == 0 && std::abs(seen.blue - blues[y]) <= blueTolerance;
        }
    }
    return double(matching) / (double(image.width) * image.height);
}

}  // namespace

// With kMostly at 0.6, a share of 0.6 or more counts as mostly.
bool MostlyRowGradient(const Image& image, int blueTolerance) {
    return RowGradientShare(image, blueTolerance) >= kMostly;
}

// The int cast truncates, so a share of 0.599 is printed as 59 %.
std::string RowGradientShareText(const Image& image, int blueTolerance) {
    std::ostringstream text;
    text << int(RowGradientShare(image, blueTolerance) * 100) << " % of the " << image.width << "x"
         << image.height << " pixels show the row gradient";
    return text.str();
}

// Compares exactly, with no tolerance, so even a slightly stretched backdrop counts every pixel.
int CountOffRowGradient(const Image& image) {
    const std::vector<int> blues = RowGradientBlues(image.height);
    int count = 0;
    for (int y = 0; y < image.height; ++y) {
        const Rgb backdrop = RowGradientColour(blues, y);
        for (int x = 0; x < image.width; ++x) {
            if (!(image.At(x, y) == backdrop)) ++count;
        }
    }
    return count;
}

// Accepts red 200 and above, green from 150 to 215, and blue up to 40, which leaves room for
// anti-aliased glyph edges.
bool IsGold(const Rgb& colour) {
    return colour.red >= 200 && colour.green >= 150 && colour.green <= 215 && colour.blue <= 40;
}

std::vector<Point> GoldPixels(const Image& image) {
    std::vector<Point> gold;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (IsGold(image.At(x, y))) gold.push_back(Point{x, y});
        }
    }
    return gold;
}

// Points beyond the image's width or height are skipped rather than counted, for example when the
// screen is smaller than the one the points came from.
int CountBackOnRowGradient(const Image& image, const std::vector<Point>& points) {
    const std::vector<int> blues = RowGradientBlues(image.height);
    int count = 0;
    for (const Point& p : points) {
        if (p.x < image.width && p.y < image.height &&
            image.At(p.x, p.y) == RowGradientColour(blues, p.y)) {
            ++count;
        }
    }
    return count;
}

// Takes the text after '#' in xprop's output and splits it on commas, trimming leading spaces and
// newlines from each id. With no '#' (property unset or xprop failed), the list is empty.
std::vector<unsigned long> StackingOrder(const XServer& server) {
    const std::string line = server.Run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}).out;
    std::vector<unsigned long> windows;
    const std::size_t hash = line.find('#');
    if (hash == std::string::npos) return windows;
    std::istringstream ids(line.substr(hash + 1));
    for (std::string id; std::getline(ids, id, ',');) {
        const std::size_t start = id.find_first_not_of(" \n");
        if (start != std::string::npos) windows.push_back(WindowNumber(id.substr(start)));
    }
    return windows;
}

// Base 0 lets stoul read a "0x" prefix as hex and anything else as decimal; text that is not a
// number throws.
unsigned long WindowNumber(const std::string& id) {
    return std::stoul(id, nullptr, 0);
}

Image WaitForGrowingFigure(const XServer& server, Clock::time_point windowShown,
                           Milliseconds deadline) {
    return WaitForGrowingFigure([&] { return server.Screenshot(); }, windowShown, deadline);
}

// The first count, taken just past the title card, is the baseline. Each poll compares against the
// previous shot and then replaces the baseline, so growth has to show between two shots in a row.
// An empty shot neither counts nor moves the baseline.
Image WaitForGrowingFigure(const std::function<Image()>& shoot, Clock::time_point windowShown,
                           Milliseconds deadline) {
    std::this_thread::sleep_until(windowShown + kPastTitleCard);
    int figurePixels = CountOffRowGradient(shoot());
    Image after;
    const bool grew = WaitUntil(
        [&] {
            after = shoot();
            if (after.Empty()) return false;
            const int now = CountOffRowGradient(after);
            const bool more = now > figurePixels;
            figurePixels = now;
            return more;
        },
        deadline, 10ms);
    return grew ? after : Image{};
}

// Gives parameter names such as "1024x768".
std::string SizeName(const testing::TestParamInfo<ScreenSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

void PrintTo(const ScreenSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

XServer::Options ScreenOf(const ScreenSize& size) {
    XServer::Options options;
    options.width = size.width;
    options.height = size.height;
    return options;
}

// Returns false without starting anything if the server is not ready or there is no home folder.
// Each attempt replaces `program`. windowShown is taken once the window has been found, and later
// waits for the title card count from it.
bool ShowOnDesktop::Start(const EnvChanges& extra, const std::string& path) {
    if (!server.Ready() || home.Path().empty()) return false;
    EnvChanges env = ProgramEnv(home);
    env.insert(env.end(), extra.begin(), extra.end());
    const Clock::time_point giveUp = Clock::now() + kOtherCopyPatience;
    for (;;) {
        program = server.Start(Command(path), env);
        const std::optional<std::string> shown = WaitForProgramWindow(server, program);
        if (shown) {
            window = *shown;
            windowShown = Clock::now();
            return true;
        }
        // Retries only a quiet exit with status 0 and keeps doing so until kOtherCopyPatience (45
        // s) has passed, sleeping 500 ms between attempts; any other failure ends the loop at
        // once.
        if (!LeftAsASecondCopy(program) || Clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(500ms);
    }
}

// Builds the order launcher, then path, then the program's own arguments, so a launcher such as a
// user switch wraps the whole command.
std::vector<std::string> ShowOnDesktop::Command(const std::string& path) const {
    std::vector<std::string> argv = launcher;
    argv.push_back(path);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// Checks follow Start's own steps, so the first one that fails names the cause; a recorded window
// yields an empty string.
std::string ShowOnDesktop::Problem() {
    if (!server.Ready()) return server.Error();
    if (home.Path().empty()) return "no home folder for the program";
    if (!program.Started()) return "the program did not start";
    if (window.empty() && program.Running()) {
        return "no window showed; stderr: " + program.Stderr();
    }
    if (window.empty()) {
        // Status 0 at once is what a second copy does: one already runs for
        // this user, perhaps from another test run.
        const int status = program.WaitForExit(0ms).value_or(-1);
        return "the program ended with status " + std::to_string(status) +
               " without a window; stderr: " + program.Stderr();
    }
    return "";
}

// An ASSERT failure in SetUp stops the test before its body runs, so every test body can rely on a
// figure already growing.
void ShowDrawingAFigure::SetUp() {
    ASSERT_TRUE(show_.Start()) << show_.Problem();
    ASSERT_FALSE(WaitForGrowingFigure(show_.server, show_.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show_.server.Screenshot(), "no-figure");
}

}  // namespace quirandel::desktop
