// Started with standard input, output and error closed (`<&- >&- 2>&-`), the
// show runs and ends as usual, and the line it has to say about missing
// fonts goes nowhere: not into the lock file or an X connection that would
// otherwise have taken the number of standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/posix/instance_lock.h"
#include "tests/desktop/show_checks.h"

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

std::optional<fs::file_time_type> ModifiedTime(const std::string& path) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    return time;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fontconfig set-up that knows no font folder: the program says in one
// line on stderr that it skips the captions.
EnvChanges WithoutFonts(const TempFolder& folder) {
    const std::string config = folder.Path() + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<cachedir>" << folder.Path()
                          << "</cachedir>\n</fontconfig>\n";
    return {{"FONTCONFIG_FILE", config}};
}

TEST(ClosedStandardStreams, ShowRunsAndWritesNothingIntoItsLockFile) {
    // The lock file of the user the program runs as, as the program finds it;
    // the file is shared with other runs, so what counts is whether this run
    // wrote to it.
    const std::string lockPath = UserLockPath();
    const std::optional<fs::file_time_type> before = ModifiedTime(lockPath);

    TempFolder fonts;
    ShowOnDesktop show;
    show.launcher = {"sh", "-c", "exec \"$0\" <&- >&- 2>&-"};
    ASSERT_TRUE(show.Start(WithoutFonts(fonts))) << show.Problem();
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show.server.Screenshot(), "no-figure");
    ASSERT_TRUE(show.server.Click(1));
    EXPECT_EQ(show.EndsWithin(kEndDeadline), std::optional<int>(0));

    const bool written =
        before ? ModifiedTime(lockPath) != before : !ReadWholeFile(lockPath).empty();
    EXPECT_FALSE(written) << lockPath << " now holds: " << ReadWholeFile(lockPath);
}

}  // namespace
}  // namespace quirandel::desktop
