/*
 * Table-driven checks of ParseScreenSaverSwitches and SwitchesExplained. Each SpellingCase gives
 * argument words and the mode and window they must parse to. For a case that parses as Unknown,
 * the test also joins the words with single blanks, expects the parse to keep that text, and
 * expects the explanation to quote it and name all three switches. QuotedExcerpt cases call
 * SwitchesExplained directly and check how long input is cut and how line breaks are flattened.
 */
#include "apps/quirandel/screen_saver_switches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

using Mode = ScreenSaverSwitch::Mode;

struct SpellingCase {
    const char* name;
    std::vector<std::string> args;
    Mode mode;
    // Defaults to 0, so cases without a Preview or Settings window expect none.
    std::uint64_t window = 0;
};

// Lets failure messages name a case by its name rather than by its bytes.
void PrintTo(const SpellingCase& spelling, std::ostream* out) {
    *out << spelling.name;
}

class SwitchSpellings : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(SwitchSpellings, GiveTheirMode) {
    const ScreenSaverSwitch parsed = ParseScreenSaverSwitches(GetParam().args);
    EXPECT_EQ(parsed.mode, GetParam().mode);
    EXPECT_EQ(parsed.window, GetParam().window);
    if (parsed.mode == Mode::Unknown) {
        // The explanation quotes what was given and lists every switch.
        std::string given;
        // Example: {"/p", "12", "34"} joins to "/p 12 34". The empty list would join to "", but
        // that case parses as Show, so this branch never sees it.
        for (const std::string& arg : GetParam().args)
            given += (given.empty() ? "" : " ") + arg;
        EXPECT_EQ(parsed.given, given);
        const std::string text = SwitchesExplained(parsed.given);
        // The quote marks check that the whole text is quoted, not just that its words appear
        // somewhere.
        for (const std::string& part : {"\"" + given + "\"", std::string("/s"),
                                        std::string("/p <window>"), std::string("/c")}) {
            EXPECT_NE(text.find(part), std::string::npos) << part << " missing from:\n" << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchSpellings,
    ::testing::Values(
        SpellingCase{"Nothing", {}, Mode::Show},
        SpellingCase{"RunSlash", {"/s"}, Mode::ScreenSaver},
        SpellingCase{"RunCapital", {"/S"}, Mode::ScreenSaver},
        SpellingCase{"RunDash", {"-s"}, Mode::ScreenSaver},
        SpellingCase{"RunDashCapital", {"-S"}, Mode::ScreenSaver},
        SpellingCase{"PreviewNextArgument", {"/p", "1234"}, Mode::Preview, 1234},
        SpellingCase{"PreviewColon", {"/p:1234"}, Mode::Preview, 1234},
        SpellingCase{"PreviewQuotedWithBlank", {"/P 66052"}, Mode::Preview, 66052},
        SpellingCase{"PreviewColonAndBlank", {"-p: 1234"}, Mode::Preview, 1234},
        SpellingCase{"PreviewRightAfterLetter", {"/p1234"}, Mode::Preview, 1234},
        // Handles are 32 bits wide, written unsigned: the top bit may be set.
        SpellingCase{"PreviewLargeHandle", {"/p", "4294967294"}, Mode::Preview, 4294967294u},
        SpellingCase{"SettingsAlone", {"/c"}, Mode::Settings, 0},
        SpellingCase{"SettingsColon", {"/c:1234"}, Mode::Settings, 1234},
        SpellingCase{"SettingsCapitalDash", {"-C:987"}, Mode::Settings, 987},
        SpellingCase{"SettingsNextArgument", {"/c", "1234"}, Mode::Settings, 1234},
        SpellingCase{"UnknownLetter", {"/x"}, Mode::Unknown},
        SpellingCase{"PasswordOfOldWindows", {"/a"}, Mode::Unknown},
        SpellingCase{"NoSlash", {"s"}, Mode::Unknown},
        SpellingCase{"SlashAlone", {"/"}, Mode::Unknown},
        SpellingCase{"TwoDashes", {"--s"}, Mode::Unknown},
        SpellingCase{"WordAfterLetter", {"/start"}, Mode::Unknown},
        SpellingCase{"RunWithMore", {"/s", "1234"}, Mode::Unknown},
        SpellingCase{"PreviewWithoutWindow", {"/p"}, Mode::Unknown},
        SpellingCase{"PreviewOfWindowZero", {"/p", "0"}, Mode::Unknown},
        SpellingCase{"PreviewNegative", {"/p:-5"}, Mode::Unknown},
        SpellingCase{"PreviewHexadecimal", {"/p", "0x1234"}, Mode::Unknown},
        SpellingCase{"PreviewTooLarge", {"/p", "99999999999999999999999"}, Mode::Unknown},
        SpellingCase{"PreviewTwoWindows", {"/p", "12", "34"}, Mode::Unknown},
        SpellingCase{"SettingsBadWindow", {"/c:12x"}, Mode::Unknown},
        SpellingCase{"PathInstead", {"C:\\show.scr"}, Mode::Unknown},
        // Look-alikes of the switches' characters are not them.
        SpellingCase{"FullwidthLetter", {"/\xEF\xBD\x93"}, Mode::Unknown},
        SpellingCase{"PreviewOfFullwidthDigits",
                     {"/p", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93"},
                     Mode::Unknown}),
    CaseName());

struct ExcerptCase {
    const char* name;
    std::string given;
    std::string quoted;
};

void PrintTo(const ExcerptCase& excerpt, std::ostream* out) {
    *out << excerpt.name;
}

// Repeated("x", 3) is "xxx"; a times of zero or less gives an empty string.
std::string Repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

const std::string kEllipsis = "\xE2\x80\xA6";
// Each kKanji is several bytes long, so 41 of them cut to 40 plus the ellipsis shows that the cut
// counts characters and never splits one.
const std::string kKanji = "\xE9\x9F\xB3";

class QuotedExcerpt : public ::testing::TestWithParam<ExcerptCase> {};

// The message box grows with its text: what was given is quoted short and
// on one line.
TEST_P(QuotedExcerpt, IsShortAndOnOneLine) {
    const std::string text = SwitchesExplained(GetParam().given);
    // The closing quote must be followed by ".\n", so the excerpt ends its sentence. In
    // "LineBreaks", each of \r, \n and \t becomes one blank.
    EXPECT_NE(text.find("\"" + GetParam().quoted + "\".\n"), std::string::npos) << text;
    // Holds even for the 30000-character input, because only the cut excerpt is quoted.
    EXPECT_LT(text.size(), 600u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuotedExcerpt,
    ::testing::Values(ExcerptCase{"Short", "/x", "/x"},
                      ExcerptCase{"FortyCharacters", Repeated("x", 40), Repeated("x", 40)},
                      ExcerptCase{"ThirtyThousandCharacters", Repeated("x", 30000),
                                  Repeated("x", 40) + kEllipsis},
                      ExcerptCase{"CutBetweenCharactersOfSeveralBytes", Repeated(kKanji, 41),
                                  Repeated(kKanji, 40) + kEllipsis},
                      ExcerptCase{"LineBreaks", "/x\r\n/y\t", "/x  /y "}),
    CaseName());

}  // namespace
}  // namespace quirandel
