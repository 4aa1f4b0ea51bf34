// What a person sees of the show on a desktop, read from screenshots and
// ordinary X clients: the row gradient of the first backdrop, the gold of
// the title card, figure strokes, the stacking of windows. Failed checks keep
// their screenshot as a test artifact.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/desktop/desktop_helpers.h"

namespace quirandel::desktop {

// How GoogleTest shows colours and positions in failure messages.
void PrintTo(const Rgb& colour, std::ostream* out);
void PrintTo(const Point& point, std::ostream* out);

// The title card's first three seconds; input given during them is handled
// only at their end.
inline constexpr Milliseconds kTitleCard = 3000ms;
// A click or key press while a figure is drawn ends the show within one
// stroke delay (at most 70 ms); the rest is room for a busy machine.
inline constexpr Milliseconds kEndDeadline = 2s;

// Writes `image` under the build's Testing/artifacts folder, named after the
// running test and `what`, and returns a line saying where (for a failure
// message). Called only when a check fails.
std::string KeepScreenshot(const Image& image, const std::string& what);

// Holds `condition` at every poll for the whole `period`? False at the first
// poll where it does not.
bool HoldsFor(const std::function<bool()>& condition, Milliseconds period,
              Milliseconds interval = 100ms);

// The blue level of every pixel row of the start-up backdrop on a screen
// `height` rows high: 201 bands, band n covering rows (height * n) / 200 to
// (height * (n + 1)) / 200 - 1 with blue n up to the middle band and 200 - n
// after it; red and green are 0.
std::vector<int> RowGradientBlues(int height);

// A description of the first pixel in column `x` that is not the row
// gradient's colour (where, what was seen, what was expected), or nothing.
std::optional<std::string> FirstRowGradientMismatch(const Image& image, int x);

// Whether most of `image` shows the row gradient, whatever text and strokes
// lie on it; `blueTolerance` lets the blue differ by that much (a picture
// stretched to a new size). A part of the screen not drawn on is far from
// it.
bool MostlyRowGradient(const Image& image, int blueTolerance = 0);
// The same as a sentence for a failure message.
std::string RowGradientShareText(const Image& image, int blueTolerance = 0);

// Pixels that differ from the row gradient anywhere on the screen: the title
// card's text, or the strokes of a figure drawn over that backdrop.
int CountOffRowGradient(const Image& image);

// Full-strength gold of the title card (red 255, green 200, blue 0, give or
// take the edge of a glyph).
bool IsGold(const Rgb& colour);
std::vector<Point> GoldPixels(const Image& image);

// How many of `points` show the row gradient's own colour again.
int CountBackOnRowGradient(const Image& image, const std::vector<Point>& points);

// The managed windows from bottom to top, as the window manager stacks them
// (_NET_CLIENT_LIST_STACKING), as window numbers.
std::vector<unsigned long> StackingOrder(const XServer& server);
// A window id as xdotool prints it (decimal) or xprop does (0x...).
unsigned long WindowNumber(const std::string& id);

// Waits until the program is past the title card and a figure grows: from
// the end of the title card counted from `windowShown` (plus a little), two
// screenshots in a row with more figure pixels in the second. Returns the
// later screenshot, or an empty image once `deadline` has passed.
Image WaitForGrowingFigure(const XServer& server, Clock::time_point windowShown,
                           Milliseconds deadline = 15s);
// The same, on what `shoot` returns (a part of the screen, say).
Image WaitForGrowingFigure(const std::function<Image()>& shoot, Clock::time_point windowShown,
                           Milliseconds deadline = 15s);

// The two screens the acceptance tests run on.
struct ScreenSize {
    int width;
    int height;
};
inline const std::vector<ScreenSize> kScreenSizes{{1024, 768}, {1920, 1080}};
std::string SizeName(const testing::TestParamInfo<ScreenSize>& info);
void PrintTo(const ScreenSize& size, std::ostream* out);
XServer::Options ScreenOf(const ScreenSize& size);

// The program on a private X server with a home folder of its own, the
// way a test meets it: started, its window waited for, ended or killed.
class ShowOnDesktop {
  public:
    ShowOnDesktop() : ShowOnDesktop(XServer::Options{}) {}
    explicit ShowOnDesktop(const XServer::Options& screen) : server(screen) {}

    // Starts `program` (the built one unless told) through `launcher` with
    // the test environment plus `extra` and waits for its window; starts it
    // again for a while if it left quietly because another copy of this
    // user's runs. False, with Problem() saying why, when no window showed.
    bool Start(const EnvChanges& extra = {}, const std::string& program = ProgramPath());
    // `launcher` followed by `path`.
    std::vector<std::string> Command(const std::string& path = ProgramPath()) const;
    std::string Problem();

    Point Centre() const { return {server.Screen().width / 2, server.Screen().height / 2}; }
    // The program's exit status once it has ended, nothing while it runs.
    std::optional<int> EndsWithin(Milliseconds deadline) { return program.WaitForExit(deadline); }

    XServer server;
    // What the program is started through, e.g. to run it as another user
    // or with other descriptors; nothing by default.
    std::vector<std::string> launcher;
    // The program's own arguments; none by default.
    std::vector<std::string> arguments;
    TempFolder home;
    ChildProcess program;
    std::string window;
    Clock::time_point windowShown;
};

// The show started on a desktop of its own and past its title card, a
// figure growing.
class ShowDrawingAFigure : public testing::Test {
  protected:
    void SetUp() override;

    ShowOnDesktop show_;
};

}  // namespace quirandel::desktop
