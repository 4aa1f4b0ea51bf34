// Runs the real quirandel-render binary and looks at what it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "show/form1.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/png_reader.h"
#include "tests/support/temp_folder.h"

namespace quirandel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, which
// callers see as missing or differing output.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the renderer in `dir` to its end.
CommandResult RunRender(const fs::path& dir, const std::vector<std::string>& args) {
    // The renderer's path comes first as argv[0], then the arguments. The child gets an empty set
    // of environment changes and `dir` as its working directory, so relative output paths land in
    // the test's folder.
    std::vector<std::string> argv{QUIRANDEL_RENDER};
    argv.insert(argv.end(), args.begin(), args.end());
    // Generous: a sanitized build renders the larger screens slowly.
    return RunCommand(argv, {}, Milliseconds(600000), dir.string());
}

// One JSON record per line. json::parse throws on a line that is not JSON, including an empty one,
// which ends the test with an error.
std::vector<json> ParseJsonLines(const std::string& text) {
    std::vector<json> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        records.push_back(json::parse(line));
    return records;
}

// "call:NAME" for call records, else the op.
std::string Label(const json& record) {
    // Call records differ by proc, so calls of different procedures get different labels, in the
    // same "call:NAME" form that --trace-ops takes.
    return record["op"] == "call" ? "call:" + record["proc"].get<std::string>()
                                  : record["op"].get<std::string>();
}

testing::DecodedPng ReadPng(const fs::path& path) {
    return testing::ReadPng(path.string());
}

// Only .png names are collected, sorted by the set. A missing folder gives an empty set instead of
// an exception from directory_iterator.
std::set<std::string> PngNames(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
    }
    return names;
}

// Each test gets its own temporary folder as the renderer's working directory, so outputs named by
// relative paths never clash between tests.
class RenderTest : public ::testing::Test {
  protected:
    // An empty path means there is no folder to run in, so the test stops before any run.
    void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

    // A small screen, a fixed start and seed, and no music beside the program.
    std::vector<std::string> Base(const std::string& seed = "7") const {
        // The no-music folder is never created, so no music is found beside the program. The fixed
        // start and seed make every run repeatable.
        return {"--size", "320x240", "--start",       "2003-03-14T09:58:00",
                "--seed", seed,      "--program-dir", (dir_ / "no-music").string()};
    }
    CommandResult Run(std::vector<std::string> extra, const std::string& seed = "7") const {
        std::vector<std::string> args = Base(seed);
        // Extra arguments follow the base ones, and the last repeat of an option wins, so `extra`
        // can override any base value.
        args.insert(args.end(), extra.begin(), extra.end());
        return RunRender(dir_, args);
    }
    std::vector<json> RunTrace(std::vector<std::string> extra) const {
        // The trace goes to a file in the folder, not stdout. A failed run is reported, but the
        // file is still read, so a missing trace shows up as an empty record list.
        extra.insert(extra.end(), {"--trace", "trace.jsonl"});
        const CommandResult run = Run(extra);
        EXPECT_EQ(run.status, 0) << run.err;
        return ParseJsonLines(ReadFile(dir_ / "trace.jsonl"));
    }

    // Declared before dir_ so it is constructed first, because members initialise in declaration
    // order and dir_ takes its path from it.
    const TempFolder folder_;
    const fs::path dir_ = folder_.Path();
};

TEST_F(RenderTest, SameSeedGivesByteIdenticalTracesAndFrames) {
    // Two runs with the same seed write into folders a and b; every frame and the trace must then
    // match byte for byte.
    for (const char* name : {"a", "b"}) {
        const std::string out = (dir_ / name).string();
        const CommandResult run =
            Run({"--passes", "2", "--png", out, "--trace", out + "/trace.jsonl"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Two passes give one title frame plus one frame per pass, numbered with four digits.
    const std::set<std::string> frames{"title.png", "pass-0001.png", "pass-0002.png"};
    EXPECT_EQ(PngNames(dir_ / "a"), frames);
    EXPECT_EQ(PngNames(dir_ / "b"), frames);
    for (const std::string name : {"title.png", "pass-0001.png", "pass-0002.png", "trace.jsonl"}) {
        const std::string a = ReadFile(dir_ / "a" / name);
        EXPECT_FALSE(a.empty()) << name;
        // Comparing with == inside EXPECT_TRUE reports only the file name on a mismatch, not both
        // contents.
        EXPECT_TRUE(a == ReadFile(dir_ / "b" / name)) << name << " differs between runs";
    }

    // A different seed must change the trace, so the seed really reaches the show.
    const CommandResult other = Run({"--trace", "other.jsonl"}, "8");
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(ReadFile(dir_ / "other.jsonl"), ReadFile(dir_ / "a" / "trace.jsonl"));
}

TEST_F(RenderTest, PrintedSeedRepeatsTheRun) {
    // Without --seed the renderer picks one and prints it as the first stderr line "seed N".
    // Passing N back must reproduce the trace exactly.
    const CommandResult first = RunRender(
        dir_, {"--size", "320x240", "--start", "2003-03-14T09:58:00", "--trace", "first.jsonl"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(first.err.starts_with("seed ")) << first.err;
    // For "seed 123\n" the newline is at 8, so substr(5, 3) gives "123".
    const std::string seed = first.err.substr(5, first.err.find('\n') - 5);
    ASSERT_FALSE(seed.empty());
    ASSERT_TRUE(std::all_of(seed.begin(), seed.end(), ::isdigit)) << seed;

    const CommandResult again =
        RunRender(dir_, {"--size", "320x240", "--start", "2003-03-14T09:58:00", "--seed", seed,
                         "--trace", "again.jsonl"});
    ASSERT_EQ(again.status, 0) << again.err;
    // With a seed given, the same single line is still printed, and nothing else.
    EXPECT_EQ(again.err, "seed " + seed + "\n");
    EXPECT_TRUE(ReadFile(dir_ / "first.jsonl") == ReadFile(dir_ / "again.jsonl"));
}

// Finds `label` at or after `from`; fails the test when it is missing.
std::size_t Find(const std::vector<json>& trace, std::size_t from, const std::string& label) {
    // Scans forward only, so starting just after the previous hit checks order. On a miss it
    // returns trace.size().
    for (std::size_t i = from; i < trace.size(); ++i) {
        if (Label(trace[i]) == label) return i;
    }
    ADD_FAILURE() << label << " not found after record " << from;
    return trace.size();
}

// Checks one pass with default options record by record: start-up calls in order, the backdrop
// bands, the title card, the first figure, and the click that ends the show.
TEST_F(RenderTest, TraceOfOnePassHoldsTheCallsInTheirOrder) {
    const std::vector<json> trace = RunTrace({});
    ASSERT_GT(trace.size(), 1000u);

    // Every record needs an integer t and a string op, and t must never fall from one record to
    // the next.
    std::int64_t last = 0;
    for (const json& record : trace) {
        ASSERT_TRUE(record["t"].is_number_integer()) << record;
        ASSERT_TRUE(record["op"].is_string()) << record;
        EXPECT_GE(record["t"].get<std::int64_t>(), last) << record;
        last = record["t"];
    }
    EXPECT_EQ(Label(trace.front()), "call:Form_Load");
    EXPECT_EQ(Label(trace.back()), "end");

    // Start-up, in order.
    std::size_t at = 0;
    for (const char* label :
         {"GetDeviceCaps", "maximize", "pixelmode", "backcolor", "ShowCursor", "SetWindowPos",
          "call:StartMusic", "show", "call:PaintRowBackdrop", "autoredraw"}) {
        // Each label is searched from just after the previous hit, so the labels must appear in
        // this order, though other records may lie between. Afterwards `at` is the record after
        // autoredraw.
        at = Find(trace, at, label) + 1;
    }
    EXPECT_EQ(trace[Find(trace, 0, "GetDeviceCaps")]["result"], 32);
    // This hidden cursor is shown again by ShowCursor with show 1 after the click, checked at the
    // end of this test.
    EXPECT_EQ(trace[Find(trace, 0, "ShowCursor")]["show"], 0);
    // The 201 bands, each a brush created, used once and deleted.
    for (int band = 0; band <= 200; ++band, at += 3) {
        ASSERT_EQ(Label(trace[at]), "CreateSolidBrush") << "band " << band;
        // The color is 65536 times the distance to the nearer end band. Band 0 gives 0, band 50
        // gives 3276800, band 100 peaks at 6553600, and band 150 gives 3276800 again.
        EXPECT_EQ(trace[at]["color"], 65536 * std::min(band, 200 - band));
        ASSERT_EQ(Label(trace[at + 1]), "FillRect") << "band " << band;
        // The handle CreateSolidBrush returns must be the one filled with and then deleted.
        EXPECT_EQ(trace[at + 1]["brush"], trace[at]["result"]);
        ASSERT_EQ(Label(trace[at + 2]), "DeleteObject") << "band " << band;
        EXPECT_EQ(trace[at + 2]["handle"], trace[at]["result"]);
    }
    // After 201 bands of three records, `at` is 603 records past the autoredraw found above.
    EXPECT_EQ(Label(trace[at]), "refresh");
    // Autoredraw goes off at t 0, since nothing has slept yet.
    EXPECT_EQ(trace[at + 1], json::parse(R"({"t":0,"op":"autoredraw","on":false})"));
    EXPECT_EQ(Label(trace[at + 2]), "call:ShowTitleCard");
    // The three caption lines share face, color and style; only the first line's text is checked.
    for (std::size_t line = 0; line < 3; ++line) {
        const json& text = trace[at + 3 + line];
        ASSERT_EQ(Label(text), "text");
        EXPECT_EQ(text["face"], "ＭＳ 明朝");
        EXPECT_EQ(text["color"], 255 + 256 * 200);
        EXPECT_EQ(text["bold"], true);
        EXPECT_EQ(text["italic"], true);
    }
    EXPECT_EQ(trace[at + 3]["text"], "QUIRANDEL");
    EXPECT_EQ(trace[at + 6], json::parse(R"({"t":0,"op":"Sleep","ms":3000})"));
    // The Sleep keeps the time it started, and the pump after it carries t 3000, the clock moved
    // on by the sleep's ms.
    EXPECT_EQ(trace[at + 7], json::parse(R"({"t":3000,"op":"pump"})"));
    EXPECT_EQ(Label(trace[at + 8]), "clear");
    at = Find(trace, at + 8, "call:Form_Activate");
    // The scale call, made after Form_Activate, still falls at t 3000.
    at = Find(trace, at, "scale");
    EXPECT_EQ(trace[at], json::parse(R"({"t":3000,"op":"scale","x1":-200,"y1":220,"x2":200,)"
                                     R"("y2":-180})"));
    at = Find(trace, at, "call:SweepDown");

    // One stroke per RotatePoint: 360 / step + 1 of them.
    const auto count = [&](const std::string& label) {
        return std::count_if(trace.begin(), trace.end(),
                             [&](const json& r) { return Label(r) == label; });
    };
    const json& sweep = trace[at]["fields"];
    // For example, a SweepStep of 7.5 gives 48 + 1 = 49 strokes. Each RotatePoint is matched by
    // one line record, and a single pass never reaches SweepUp.
    const int strokes = int(std::lround(360 / sweep["SweepStep"].get<double>())) + 1;
    EXPECT_EQ(count("call:RotatePoint"), strokes);
    EXPECT_EQ(count("line"), strokes);
    EXPECT_EQ(count("call:SweepUp"), 0);

    // The rest and the click that ends the show during it.
    at = Find(trace, at, "Sleep");
    // Searching starts at the first Sleep after SweepDown and takes the first one lasting
    // kPassRestMs. `rest` is an index into the whole trace.
    const std::size_t rest =
        std::find_if(trace.begin() + at, trace.end(),
                     [](const json& r) { return r["op"] == "Sleep" && r["ms"] == kPassRestMs; }) -
        trace.begin();
    ASSERT_EQ(rest + 8, trace.size());  // the end is the last record
    const std::int64_t restT = trace[rest]["t"];
    // The pump after the rest is stamped kPassRestMs later. The click handled there ends the show:
    // unload, QueryUnload, then the cursor is shown and moved.
    EXPECT_EQ(trace[rest + 1], json({{"t", restT + kPassRestMs}, {"op", "pump"}}));
    EXPECT_EQ(Label(trace[rest + 2]), "call:Form_Click");
    EXPECT_EQ(Label(trace[rest + 3]), "unload");
    EXPECT_EQ(Label(trace[rest + 4]), "call:Form_QueryUnload");
    EXPECT_EQ(trace[rest + 5]["op"], "ShowCursor");
    EXPECT_EQ(trace[rest + 5]["show"], 1);
    // One second after the rest began, the cursor is put at the middle of the 320x240 screen.
    EXPECT_EQ(trace[rest + 6],
              json({{"t", restT + 1000}, {"op", "SetCursorPos"}, {"x", 160}, {"y", 120}}));
    EXPECT_EQ(Label(trace[rest + 7]), "end");
}

TEST_F(RenderTest, CallRecordsCarryEveryFieldOfTheForm) {
    // With only this proc listed, the trace holds just the one PaintRowBackdrop call of a pass.
    const std::vector<json> trace = RunTrace({"--trace-ops", "call:PaintRowBackdrop"});
    ASSERT_EQ(trace.size(), 1u);
    const json& fields = trace[0]["fields"];
    EXPECT_EQ(fields.size(), 52u);  // all of Form1's fields
    // BandRect is still all zeros when PaintRowBackdrop is called, and CenterY is half of the
    // 240-pixel height.
    EXPECT_EQ(fields["BandRect"], json::parse(R"({"Left":0,"Top":0,"Right":0,"Bottom":0})"));
    EXPECT_EQ(fields["ScreenW"], 320);
    EXPECT_EQ(fields["CenterY"], 120);
    EXPECT_EQ(fields["TextScale"], 1);
    // 09:58:00 is 9 * 3600 + 58 * 60 = 35880 seconds after midnight; the day of the month is kept
    // separately.
    EXPECT_EQ(fields["StartSeconds"], 9 * 3600 + 58 * 60);
    EXPECT_EQ(fields["StartDay"], 14);
    EXPECT_EQ(fields["CycleNo"], 0);
}

TEST_F(RenderTest, TraceOpsKeepOnlyWhatIsListed) {
    // With "-" the trace goes to stdout, so stderr must hold only the seed line.
    const CommandResult run = Run({"--trace", "-", "--trace-ops", "call:SweepDown,text,Sleep"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "seed 7\n");
    std::map<std::string, int> counts;
    for (const json& record : ParseJsonLines(run.out))
        ++counts[Label(record)];
    EXPECT_EQ(counts["call:SweepDown"], 1);
    EXPECT_EQ(counts["text"], 3);
    EXPECT_GT(counts["Sleep"], 500);
    // The lookups above add any of the three keys that were missing, so a size of 3 means no other
    // label appeared.
    EXPECT_EQ(counts.size(), 3u);
}

// One option case: arguments added after the base ones, and a check run on the resulting trace.
struct OptionEffect {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const std::vector<json>&)> check;
};

class RenderOptionEffect : public RenderTest, public ::testing::WithParamInterface<OptionEffect> {};

const json& FirstCall(const std::vector<json>& trace, const std::string& proc) {
    // The record of the first call to `proc`, located by Find, which reports a failure when there
    // is none.
    return trace[Find(trace, 0, "call:" + proc)];
}

TEST_P(RenderOptionEffect, ReachesTheShow) {
    // Every case gets a music folder holding qr-bgm.wav with just the bytes "RIFF". Only a case
    // that points --program-dir there should find it, since the base line names the absent
    // no-music folder.
    fs::create_directories(dir_ / "music");
    std::ofstream(dir_ / "music" / "qr-bgm.wav") << "RIFF";
    // The case's args come after the base ones, so --size 640x480, for example, replaces the base
    // 320x240.
    GetParam().check(RunTrace(GetParam().args));
}

INSTANTIATE_TEST_SUITE_P(
    Options, RenderOptionEffect,
    ::testing::Values(
        OptionEffect{"Size",
                     {"--size", "640x480"},
                     [](const std::vector<json>& trace) {
                         const json& f = FirstCall(trace, "StartMusic")["fields"];
                         // At 640x480 TextScale is 0.75, against 1 at the base 320x240.
                         EXPECT_EQ(f["ScreenW"], 640);
                         EXPECT_EQ(f["ScreenH"], 480);
                         EXPECT_EQ(f["TextScale"], 0.75);
                     }},
        OptionEffect{"EightBitsPerPixel",
                     {"--bits-per-pixel", "8"},
                     [](const std::vector<json>& trace) {
                         // With 8 bits per pixel PaletteMode is 1 and no brush is created at all,
                         // unlike the 201 brushes of the default run.
                         EXPECT_EQ(FirstCall(trace, "PaintRowBackdrop")["fields"]["PaletteMode"],
                                   1);
                         EXPECT_EQ(std::count_if(
                                       trace.begin(), trace.end(),
                                       [](const json& r) { return r["op"] == "CreateSolidBrush"; }),
                                   0);
                     }},
        OptionEffect{"TwipsPerPixel",
                     {"--twips-per-pixel", "12"},
                     [](const std::vector<json>& trace) {
                         EXPECT_EQ(FirstCall(trace, "StartMusic")["fields"]["TwipsPerPixel"], 12);
                     }},
        OptionEffect{"StartJustBeforeMidnight",
                     {"--start", "2003-12-31T23:59:59"},
                     [](const std::vector<json>& trace) {
                         const json& f = FirstCall(trace, "StartMusic")["fields"];
                         // 23:59:59 is 86399 seconds after midnight, the last second of the day,
                         // and the day stays 31.
                         EXPECT_EQ(f["StartSeconds"], 86399);
                         EXPECT_EQ(f["StartDay"], 31);
                     }},
        OptionEffect{"RelativeProgramDirWithMusic",
                     {"--program-dir", "music"},
                     [](const std::vector<json>& trace) {
                         // The relative "music" resolves against the working directory, so the
                         // played name is an absolute path into the folder made above. The first
                         // sndPlaySoundA after unload passes an empty name.
                         const json& play = trace[Find(trace, 0, "sndPlaySoundA")];
                         const std::string name = play["name"];
                         EXPECT_TRUE(name.starts_with("/")) << name;
                         EXPECT_TRUE(name.ends_with("/music/qr-bgm.wav")) << name;
                         EXPECT_EQ(play["flags"], 0x20009);
                         const json& stop =
                             trace[Find(trace, Find(trace, 0, "unload"), "sndPlaySoundA")];
                         EXPECT_EQ(stop["name"], "");
                         EXPECT_EQ(stop["flags"], 0x20003);
                     }},
        OptionEffect{"KeyDuringTheTitleCard",
                     {"--key-at", "100"},
                     [](const std::vector<json>& trace) {
                         // A key at 100 ms, inside the title card's 3000 ms sleep, is handled
                         // right after the pump at t 3000, and Form_Activate never runs.
                         const std::size_t key = Find(trace, 0, "call:Form_KeyPress");
                         EXPECT_EQ(trace[key - 1], json::parse(R"({"t":3000,"op":"pump"})"));
                         EXPECT_EQ(Find(trace, 0, "call:Form_KeyPress"), key);
                         for (const json& r : trace)
                             EXPECT_NE(Label(r), "call:Form_Activate");
                     }},
        OptionEffect{"ClickDuringTheFirstFigure",
                     {"--click-at", "5000", "--key-at", "5000"},
                     [](const std::vector<json>& trace) {
                         // Both inputs fall at 5000 ms. The click is handled after a pump within
                         // 70 ms of that time, and no key press is handled at all.
                         const std::size_t click = Find(trace, 0, "call:Form_Click");
                         EXPECT_EQ(trace[click - 1]["op"], "pump");
                         EXPECT_GE(trace[click]["t"].get<int>(), 5000);
                         EXPECT_LT(trace[click]["t"].get<int>(), 5000 + 70);
                         for (const json& r : trace)
                             EXPECT_NE(Label(r), "call:Form_KeyPress");
                     }}),
    CaseName());

// The band of a row backdrop that covers row `y`: rows round(n H) / 200 on,
// truncated.
int RowBand(int y, int height) {
    // Worked example for height 240: y = 50 gives 42, since 42 * 240 / 200 = 50 <= 50 but 43 * 240
    // / 200 = 51 > 50. Likewise y = 0 gives 0 and y = 239 gives 199.
    int band = 0;
    while ((band + 1) * height / 200 <= y)
        ++band;
    return band;
}

TEST_F(RenderTest, FramesDecodeWithTheScreenSizeAndShowTheBackdrop) {
    const CommandResult run = Run({"--png", "frames"});
    ASSERT_EQ(run.status, 0) << run.err;
    // With the default single pass, only the title frame and one pass frame are written.
    EXPECT_EQ(PngNames(dir_ / "frames"), (std::set<std::string>{"title.png", "pass-0001.png"}));

    const testing::DecodedPng title = ReadPng(dir_ / "frames" / "title.png");
    ASSERT_EQ(title.width, 320);
    ASSERT_EQ(title.height, 240);
    // Left of the captions and above the middle one: the bands alone.
    for (const int y : {0, 20, 40, 50}) {
        // Up to row 50 the bands stay below 100, where the band color's level min(band, 200 -
        // band) is the band itself, so the pixel equals RowBand.
        EXPECT_EQ(title.At(5, y), std::uint32_t(RowBand(y, 240))) << "row " << y;
    }
    // Row 239 lies in band 199, whose level min(199, 1) is 1, so the expected value is 1 and not
    // RowBand.
    EXPECT_EQ(title.At(5, 239), std::uint32_t(1));
    // Gold captions somewhere.
    EXPECT_TRUE(std::any_of(title.pixels.begin(), title.pixels.end(),
                            [](std::uint32_t p) { return (p >> 16) == 255; }));

    const testing::DecodedPng pass = ReadPng(dir_ / "frames" / "pass-0001.png");
    ASSERT_EQ(pass.width, 320);
    ASSERT_EQ(pass.height, 240);
    // The figure's strokes have red or green in them; the backdrop has not.
    int stroked = 0;
    for (int y = 0; y < pass.height; ++y) {
        for (int x = 0; x < pass.width; ++x)
            stroked += (pass.At(x, y) & 0xffff00) != 0;
    }
    EXPECT_GT(stroked, 1000);
}

TEST_F(RenderTest, AnotherInstanceEndsAtOnceWithoutFrames) {
    // With --another-instance the run still exits 0. It writes no frame, and its trace holds only
    // the Form_Load call and the end.
    const CommandResult run =
        Run({"--another-instance", "--png", "frames", "--trace", "trace.jsonl"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(PngNames(dir_ / "frames").empty());
    const std::vector<json> trace = ParseJsonLines(ReadFile(dir_ / "trace.jsonl"));
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(Label(trace[0]), "call:Form_Load");
    EXPECT_EQ(Label(trace[1]), "end");
}

class RenderUsageError : public RenderTest,
                         public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(RenderUsageError, ExitsTwoWithOneLineOfUsage) {
    // Run without the base arguments, so the usage error comes from these arguments alone: status
    // 2, empty stdout, and exactly one stderr line naming quirandel-render.
    const CommandResult run = RunRender(dir_, GetParam());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("usage: quirandel-render"), std::string::npos) << run.err;
}

// An unknown option, zero passes, a size without a height, and an unknown trace op.
INSTANTIATE_TEST_SUITE_P(Lines, RenderUsageError,
                         ::testing::Values(std::vector<std::string>{"--bogus"},
                                           std::vector<std::string>{"--passes", "0"},
                                           std::vector<std::string>{"--size", "1024"},
                                           std::vector<std::string>{"--trace-ops", "nothing"}),
                         ArgumentsName());

}  // namespace
}  // namespace quirandel
