/*
 * Checks ParseRenderOptions against whole command lines. Each good line must yield the default
 * RenderOptions as changed by that case's lambda. Help and version come back as a Request in place
 * of a render. Each bad line must give no options and a non-empty, one-line problem. The good
 * cases compare whole structs, so a field the parser sets by mistake also fails the case.
 */
#include "apps/quirandel-render/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

// One accepted command line: the arguments as the parser receives them, and a lambda that turns
// the default options into the expected ones.
struct GoodLine {
    const char* name;
    std::vector<std::string> args;
    std::function<void(RenderOptions&)> expected;  // applied to the defaults
};

class GoodCommandLine : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodCommandLine, ParsesToTheValues) {
    // The expected value is built by applying the case's lambda to a default-constructed
    // RenderOptions, so each case names only the fields it changes.
    const ParsedOptions parsed = ParseRenderOptions(GetParam().args);
    // ASSERT rather than EXPECT, because with no options there is nothing to dereference below;
    // the parser's problem text is printed to show why the line was refused.
    ASSERT_TRUE(parsed.options.has_value()) << parsed.problem;
    RenderOptions expected;
    GetParam().expected(expected);
    EXPECT_EQ(*parsed.options, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, GoodCommandLine,
    ::testing::Values(
        GoodLine{"Defaults", {}, [](RenderOptions&) {}},
        GoodLine{"Size",
                 {"--size", "640x480"},
                 [](RenderOptions& o) {
                     o.width = 640;
                     o.height = 480;
                 }},
        GoodLine{"ValueAfterEquals",
                 {"--size=800x600", "--passes=6"},
                 [](RenderOptions& o) {
                     // The --name=value form is accepted beside the separate-word form, and both
                     // may appear in one line.
                     o.width = 800;
                     o.height = 600;
                     o.passes = 6;
                 }},
        GoodLine{"Depth", {"--bits-per-pixel", "8"}, [](RenderOptions& o) { o.bitsPerPixel = 8; }},
        GoodLine{
            "Twips", {"--twips-per-pixel", "12"}, [](RenderOptions& o) { o.twipsPerPixel = 12; }},
        GoodLine{"Start",
                 {"--start", "2003-03-14T09:58:00"},
                 [](RenderOptions& o) { o.start = LocalTime{2003, 3, 14, 9, 58, 0}; }},
        GoodLine{"StartOnLeapDay",
                 {"--start", "2004-02-29T23:59:59"},
                 [](RenderOptions& o) { o.start = LocalTime{2004, 2, 29, 23, 59, 59}; }},
        GoodLine{"LargestSeed",
                 {"--seed", "18446744073709551615"},
                 [](RenderOptions& o) { o.seed = 18446744073709551615u; }},
        GoodLine{"ProgramDirAsGiven",
                 {"--program-dir", "music/../here"},
                 [](RenderOptions& o) { o.programDir = "music/../here"; }},
        GoodLine{"AnotherInstance",
                 {"--another-instance"},
                 [](RenderOptions& o) { o.anotherInstance = true; }},
        GoodLine{"Input",
                 {"--click-at", "0", "--key-at", "4500"},
                 [](RenderOptions& o) {
                     // Zero is a valid time for the click, while --click-at -5 is among the
                     // rejected lines below.
                     o.clickAtMs = 0;
                     o.keyAtMs = 4500;
                 }},
        GoodLine{"Outputs",
                 {"--png", "out/", "--trace", "-", "--trace-ops", "call:SweepDown,text,Sleep"},
                 [](RenderOptions& o) {
                     // Output paths are kept exactly as given, including a trailing slash and "-".
                     o.pngDir = "out/";
                     o.tracePath = "-";
                     // Listing ops turns off tracing everything. "call:SweepDown" goes into procs
                     // without its prefix, and the other names go into ops.
                     o.traceFilter.everything = false;
                     o.traceFilter.ops = {"text", "Sleep"};
                     o.traceFilter.procs = {"SweepDown"};
                 }},
        GoodLine{"LastRepeatWins",
                 {"--passes", "2", "--passes", "3"},
                 [](RenderOptions& o) { o.passes = 3; }}),
    CaseName());

TEST(RenderRequests, HelpAndVersionAreAnsweredInPlaceOfFrames) {
    using Request = ParsedOptions::Request;
    // With no arguments the request is a render, and --version is still answered after other valid
    // options.
    EXPECT_EQ(ParseRenderOptions({}).request, Request::Render);
    EXPECT_EQ(ParseRenderOptions({"--help"}).request, Request::Help);
    EXPECT_EQ(ParseRenderOptions({"--seed", "7", "--version"}).request, Request::Version);
    // A bad option is still a usage error, whatever else was asked.
    EXPECT_FALSE(ParseRenderOptions({"--help", "--bogus"}).options.has_value());
}

class BadCommandLine : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadCommandLine, IsRejectedWithAReason) {
    const ParsedOptions parsed = ParseRenderOptions(GetParam());
    EXPECT_FALSE(parsed.options.has_value());
    // Every rejection must explain itself in a single non-empty line with no newline, matching the
    // one line of usage the renderer prints on a bad command line.
    EXPECT_NE(parsed.problem, "");
    EXPECT_EQ(parsed.problem.find('\n'), std::string::npos);
}

// Covers malformed sizes (missing part, zero, sign, third factor, leading space, capital X),
// non-positive or non-integer numbers, and impossible dates such as 29 February 2003 or 31 April.
// Also covers dates not in zero-padded YYYY-MM-DDTHH:MM:SS form, a seed of 2^64 (one past the
// largest accepted), empty paths, unknown or empty trace-ops, values given to flags, the short -h,
// and stray positional words.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLine,
    ::testing::Values(
        std::vector<std::string>{"--bogus"}, std::vector<std::string>{"out"},
        std::vector<std::string>{"-h"}, std::vector<std::string>{"--size"},
        std::vector<std::string>{"--size", "640"}, std::vector<std::string>{"--size", "640x"},
        std::vector<std::string>{"--size", "x480"}, std::vector<std::string>{"--size", "0x480"},
        std::vector<std::string>{"--size", "-640x480"},
        std::vector<std::string>{"--size", "640x480x2"},
        std::vector<std::string>{"--size", " 640x480"},
        std::vector<std::string>{"--size", "640X480"},
        std::vector<std::string>{"--bits-per-pixel", "0"},
        std::vector<std::string>{"--bits-per-pixel", "eight"},
        std::vector<std::string>{"--twips-per-pixel", "0"},
        std::vector<std::string>{"--twips-per-pixel", "15.5"},
        std::vector<std::string>{"--start", "2003-02-29T00:00:00"},
        std::vector<std::string>{"--start", "2003-04-31T00:00:00"},
        std::vector<std::string>{"--start", "2003-3-14T09:58:00"},
        std::vector<std::string>{"--start", "2003-03-14 09:58:00"},
        std::vector<std::string>{"--start", "2003-03-14T24:00:00"},
        std::vector<std::string>{"--start", "2003-03-14T09:60:00"},
        std::vector<std::string>{"--start", "2003-03-14T09:58"},
        std::vector<std::string>{"--seed", "-1"},
        std::vector<std::string>{"--seed", "18446744073709551616"},
        std::vector<std::string>{"--seed", "0x10"}, std::vector<std::string>{"--passes", "0"},
        std::vector<std::string>{"--passes", "1.5"}, std::vector<std::string>{"--passes", "+2"},
        std::vector<std::string>{"--click-at", "-5"}, std::vector<std::string>{"--key-at", "soon"},
        std::vector<std::string>{"--png="}, std::vector<std::string>{"--trace", ""},
        std::vector<std::string>{"--program-dir="},
        std::vector<std::string>{"--trace-ops", "lines"},
        std::vector<std::string>{"--trace-ops", ""},
        std::vector<std::string>{"--another-instance=yes"}, std::vector<std::string>{"--help=me"},
        std::vector<std::string>{"--passes", "2", "extra"}),
    ArgumentsName());

}  // namespace
}  // namespace quirandel
