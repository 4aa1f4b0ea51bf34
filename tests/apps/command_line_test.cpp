/*
 * Table tests for ParseCommandLine. Each row gives the arguments and the optional host window
 * string, then checks the mode, the target, the window id, the music file and how many notes came
 * out. A second table checks that unusable window options give an error of one line. A plain test
 * checks ParseWindowId on hex and decimal input with blanks around it.
 */
#include "apps/quirandel/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

using Target = DisplayProgramOptions::Target;
using Mode = CommandLine::Mode;

// One row: screenSaverWindow is passed as ParseCommandLine's second argument (kNone for no host
// window). window is the expected id, 0 whenever the target is not Window. notes counts the lines
// meant for stderr, not their wording.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> screenSaverWindow;
    Mode mode;
    Target target;
    unsigned long window;
    std::optional<std::string> music;
    int notes;  // lines for stderr
};

// Found by argument-dependent lookup, so gtest labels a parameter with the row's name rather than
// dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class QuirandelCommandLine : public ::testing::TestWithParam<Case> {};

// Every row here must parse without an error. On a wrong note count the notes themselves are
// printed, so the failure shows which lines came out.
TEST_P(QuirandelCommandLine, ChoosesTheModeAndTheWindow) {
    const Case& c = GetParam();
    const CommandLine line = ParseCommandLine(c.args, c.screenSaverWindow);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.options.target, c.target);
    EXPECT_EQ(line.options.window, c.window);
    EXPECT_EQ(line.options.music, c.music);
    EXPECT_EQ(int(line.notes.size()), c.notes) << ::testing::PrintToString(line.notes);
}

// An empty optional: no host window string, and no music expected.
const std::optional<std::string> kNone;

// Traced: with a host window string, --root draws into it, and a leading blank or a decimal id
// still parses, while "garbage" falls back to the root with one note. -window-id wins over --root
// and the host window wherever it stands. Between --root and --window, the last one given counts.
// "-speed 3 --colour=red" make three notes, one for each of -speed, 3 and --colour=red. --saver
// keeps OwnWindow, drops the music and gives three notes. --help wins over --saver.
INSTANTIATE_TEST_SUITE_P(
    Table, QuirandelCommandLine,
    ::testing::Values(
        Case{"NoArgumentsIsTheShow",
             {},
             std::string("0x400001"),
             Mode::Show,
             Target::OwnWindow,
             0,
             kNone,
             0},
        Case{"RootAlone", {"--root"}, kNone, Mode::DisplayProgram, Target::Root, 0, kNone, 0},
        Case{"RootWithOneDash", {"-root"}, kNone, Mode::DisplayProgram, Target::Root, 0, kNone, 0},
        Case{"RootIntoTheHostsWindow",
             {"-root"},
             std::string(" 0x1a00008"),
             Mode::DisplayProgram,
             Target::Window,
             0x1a00008,
             kNone,
             0},
        Case{"RootIntoADecimalHostWindow",
             {"--root"},
             std::string("27262984"),
             Mode::DisplayProgram,
             Target::Window,
             27262984,
             kNone,
             0},
        Case{"RootWithAHostWindowThatIsNoId",
             {"--root"},
             std::string("garbage"),
             Mode::DisplayProgram,
             Target::Root,
             0,
             kNone,
             1},
        Case{"WindowIdInHex",
             {"-window-id", "0x2E00003"},
             kNone,
             Mode::DisplayProgram,
             Target::Window,
             0x2e00003,
             kNone,
             0},
        Case{"WindowIdInDecimalAfterEquals",
             {"--window-id=48234499"},
             kNone,
             Mode::DisplayProgram,
             Target::Window,
             48234499,
             kNone,
             0},
        Case{"WindowIdWinsOverRootWhereverItStands",
             {"-window-id", "0x2e00003", "--root"},
             std::string("0x1a00008"),
             Mode::DisplayProgram,
             Target::Window,
             0x2e00003,
             kNone,
             0},
        Case{"OwnWindow",
             {"--window"},
             std::string("0x1a00008"),
             Mode::DisplayProgram,
             Target::OwnWindow,
             0,
             kNone,
             0},
        Case{"TheLastOfRootAndWindowCounts",
             {"--window", "-root"},
             kNone,
             Mode::DisplayProgram,
             Target::Root,
             0,
             kNone,
             0},
        Case{"OptionsWithoutAWindowOpenOne",
             {"--music", "/tmp/a b.wav"},
             kNone,
             Mode::DisplayProgram,
             Target::OwnWindow,
             0,
             std::string("/tmp/a b.wav"),
             0},
        Case{"HostOptionsAreTakenQuietly",
             {"-install", "-visual", "default", "-fps", "-no-fps", "-mono", "-noinstall", "-root"},
             kNone,
             Mode::DisplayProgram,
             Target::Root,
             0,
             kNone,
             0},
        Case{"UnknownOptionsAndArgumentsAreNotedOnceEach",
             {"-speed", "3", "--root", "--colour=red"},
             kNone,
             Mode::DisplayProgram,
             Target::Root,
             0,
             kNone,
             3},
        Case{"MusicWithoutAFileIsNoted",
             {"--root", "--music"},
             kNone,
             Mode::DisplayProgram,
             Target::Root,
             0,
             kNone,
             1},
        Case{"Help", {"-help"}, kNone, Mode::Help, Target::OwnWindow, 0, kNone, 0},
        Case{"Version", {"--version"}, kNone, Mode::Version, Target::OwnWindow, 0, kNone, 0},
        Case{"SaverIsAShowMode", {"--saver"}, kNone, Mode::Saver, Target::OwnWindow, 0, kNone, 0},
        Case{"SaverWithOneDash", {"-saver"}, kNone, Mode::Saver, Target::OwnWindow, 0, kNone, 0},
        Case{"SaverLeavesTheDisplayProgramsOptions",
             {"--root", "--saver", "--music", "/tmp/a.wav", "extra"},
             std::string("0x400001"),
             Mode::Saver,
             Target::OwnWindow,
             0,
             kNone,
             3},
        Case{"HelpWinsOverSaver",
             {"--saver", "--help"},
             kNone,
             Mode::Help,
             Target::OwnWindow,
             0,
             kNone,
             0}),
    CaseName());

// A row that must fail, carrying only its label and the arguments.
struct BadLine {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const BadLine& line, std::ostream* out) {
    *out << line.name;
}

class QuirandelBadCommandLine : public ::testing::TestWithParam<BadLine> {};

// Without a window it can use, the display program cannot start.
TEST_P(QuirandelBadCommandLine, IsAnErrorInOneLine) {
    // No host window is passed, so only the arguments can name one. The error must be non-empty
    // and contain no newline.
    const CommandLine line = ParseCommandLine(GetParam().args, std::nullopt);
    EXPECT_NE(line.error, "");
    EXPECT_EQ(line.error.find('\n'), std::string::npos);
}

// Each row names a window that cannot be used: not a number, zero, 0x100000000 (one past
// 0xffffffff), negative, or --window-id with nothing after it even though --root is present.
INSTANTIATE_TEST_SUITE_P(Table, QuirandelBadCommandLine,
                         ::testing::Values(BadLine{"WindowIdNotANumber", {"-window-id", "window"}},
                                           BadLine{"WindowIdZero", {"-window-id", "0"}},
                                           BadLine{"WindowIdTooLarge",
                                                   {"-window-id", "0x100000000"}},
                                           BadLine{"WindowIdNegative", {"-window-id", "-5"}},
                                           BadLine{"WindowIdMissing", {"--root", "--window-id"}}),
                         CaseName());

// Blanks before the id and a trailing newline are accepted, and 0x or 0X both mean hex. A bare 0x,
// letters after decimal digits, or an empty string give nothing.
TEST(QuirandelWindowId, ReadsHexAndDecimalWithBlanksAround) {
    EXPECT_EQ(ParseWindowId(" 0x600008"), 0x600008u);
    EXPECT_EQ(ParseWindowId("0X60000a\n"), 0x60000au);
    EXPECT_EQ(ParseWindowId("6291464"), 6291464u);
    EXPECT_EQ(ParseWindowId("0x"), std::nullopt);
    EXPECT_EQ(ParseWindowId("12ab"), std::nullopt);
    EXPECT_EQ(ParseWindowId(""), std::nullopt);
}

}  // namespace
}  // namespace quirandel
