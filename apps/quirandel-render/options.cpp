/*
 * Parses quirandel-render's arguments with getopt_long into RenderOptions, and can print options
 * back as a command line. A table pairs each value option's long name with a parser that checks
 * the text and sets the matching field. An option's index in that table is also the code
 * getopt_long returns for it, so LongOptions and ParseRenderOptions agree without a second list,
 * and the flags take the codes after the table. The first bad argument ends parsing with a message
 * in place of options.
 */
#include "apps/quirandel-render/options.h"

#include <getopt.h>

#include <charconv>
#include <chrono>
#include <iterator>
#include <limits>
#include <ostream>
#include <string_view>

#include "apps/argument_copies.h"

namespace quirandel {

namespace {

// Two canvases of 8192 x 8192 already take half a gigabyte.
constexpr int kMaxScreenSide = 8192;

// Accepts only decimal text that from_chars reads to its last character, with a value in [min,
// max]. "12a", "" and a value outside T's range all give nothing, and a leading minus fails every
// min used here, which are 0 or 1.
template <typename T>
std::optional<T> ParseWhole(std::string_view text, T min, T max) {
    T value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

// Splits at the first 'x', so "800x600" gives 800 and 600, each from 1 to kMaxScreenSide. "800"
// with no 'x', "x600" with an empty width, or "800x600x2", whose height text "600x2" is not whole,
// all fail and leave options untouched.
bool ParseSize(std::string_view text, RenderOptions& options) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const auto width = ParseWhole(text.substr(0, x), 1, kMaxScreenSide);
    const auto height = ParseWhole(text.substr(x + 1), 1, kMaxScreenSide);
    if (!width || !height) return false;
    options.width = *width;
    options.height = *height;
    return true;
}

// Exactly YYYY-MM-DDTHH:MM:SS, a real calendar date and time of day.
std::optional<LocalTime> ParseStart(std::string_view text) {
    // The separators are checked at fixed offsets first, so each slice below is exactly one field:
    // year 0-3, month 5-6, day 8-9, hour 11-12, minute 14-15, second 17-18.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto digits = [&](std::size_t at, std::size_t count, int min, int max) {
        return ParseWhole(text.substr(at, count), min, max);
    };
    const auto year = digits(0, 4, 1, 9999);
    const auto month = digits(5, 2, 1, 12);
    const auto day = digits(8, 2, 1, 31);
    const auto hour = digits(11, 2, 0, 23);
    const auto minute = digits(14, 2, 0, 59);
    const auto second = digits(17, 2, 0, 59);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(unsigned(*month)),
                                           std::chrono::day(unsigned(*day))};
    // Each field was only range-checked alone, so a 31st in a 30-day month gets this far;
    // year_month_day::ok() rejects the days a month or year does not have.
    if (!date.ok()) return std::nullopt;
    return LocalTime{*year, *month, *day, *hour, *minute, double(*second)};
}

using ValueParser = bool (*)(std::string_view, RenderOptions&);

// The options that take a value, each with what makes it a setting.
struct ValueOption {
    const char* name;
    ValueParser parse;
};

// Order matters only through LongOptions, which gives each entry its index as its code. Each
// parser returns false to reject the value.
const ValueOption kValueOptions[] = {
    {"size", ParseSize},
    {"bits-per-pixel",
     [](std::string_view v, RenderOptions& o) {
         const auto bits = ParseWhole(v, 1, 32);
         if (bits) o.bitsPerPixel = *bits;
         return bits.has_value();
     }},
    {"twips-per-pixel",
     [](std::string_view v, RenderOptions& o) {
         const auto twips = ParseWhole(v, 1, 1440);
         if (twips) o.twipsPerPixel = *twips;
         return twips.has_value();
     }},
    {"start",
     [](std::string_view v, RenderOptions& o) {
         o.start = ParseStart(v);
         return o.start.has_value();
     }},
    {"seed",
     [](std::string_view v, RenderOptions& o) {
         o.seed = ParseWhole<std::uint64_t>(v, 0, std::numeric_limits<std::uint64_t>::max());
         return o.seed.has_value();
     }},
    {"program-dir",
     [](std::string_view v, RenderOptions& o) {
         // An empty folder is rejected, as with --png and --trace. The field is set before the
         // check, but a rejection ends parsing anyway.
         o.programDir = std::string(v);
         return !v.empty();
     }},
    {"passes",
     [](std::string_view v, RenderOptions& o) {
         const auto passes = ParseWhole(v, 1, std::numeric_limits<int>::max());
         if (passes) o.passes = *passes;
         return passes.has_value();
     }},
    {"click-at",
     [](std::string_view v, RenderOptions& o) {
         // A negative virtual time fails the lower bound of 0; the upper bound is 2 to the 52nd.
         o.clickAtMs = ParseWhole<std::int64_t>(v, 0, std::int64_t{1} << 52);
         return o.clickAtMs.has_value();
     }},
    {"key-at",
     [](std::string_view v, RenderOptions& o) {
         o.keyAtMs = ParseWhole<std::int64_t>(v, 0, std::int64_t{1} << 52);
         return o.keyAtMs.has_value();
     }},
    {"png",
     [](std::string_view v, RenderOptions& o) {
         o.pngDir = std::string(v);
         return !v.empty();
     }},
    {"trace",
     [](std::string_view v, RenderOptions& o) {
         o.tracePath = std::string(v);
         return !v.empty();
     }},
    {"trace-ops",
     [](std::string_view v, RenderOptions& o) {
         auto filter = ParseTraceOps(v);
         if (filter) o.traceFilter = std::move(*filter);
         return filter.has_value();
     }},
};
constexpr int kValueOptionCount = int(std::size(kValueOptions));

// getopt_long's codes: a value option is its index in kValueOptions, the
// others follow.
enum FlagCode {
    // Flag codes start right after the last value-option index (12 entries give 12, 13 and 14), so
    // the two ranges never overlap and the value-option test stays a plain range check.
    kAnotherInstance = kValueOptionCount,
    kHelp,
    kVersion,
};

// Builds the table getopt_long reads: every value option with required_argument and its index as
// the value returned, then the flags, then the all-null entry that ends the table.
std::vector<option> LongOptions() {
    std::vector<option> options;
    for (int code = 0; code < kValueOptionCount; ++code)
        options.push_back({kValueOptions[code].name, required_argument, nullptr, code});
    options.push_back({"another-instance", no_argument, nullptr, kAnotherInstance});
    options.push_back({"help", no_argument, nullptr, kHelp});
    options.push_back({"version", no_argument, nullptr, kVersion});
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

ParsedOptions Problem(std::string problem) {
    return ParsedOptions{std::nullopt, std::move(problem)};
}

// "--size" of "--size=800x600".
std::string OptionName(const std::string& given) {
    return given.substr(0, given.find('='));
}

}  // namespace

// Handles getopt_long's results in order: value codes go through their parser, flags set a field
// or the request, and ':' or any other code ends parsing with a message.
ParsedOptions ParseRenderOptions(const std::vector<std::string>& args) {
    RenderOptions options;
    ParsedOptions::Request request = ParsedOptions::Request::Render;
    const std::vector<option> longOptions = LongOptions();
    ArgumentCopies copies("quirandel-render", args);
    optind = 0;  // start afresh
    opterr = 0;  // the messages are ours
    for (;;) {
        // "+": the first argument that is not an option ends them, so that
        // it is reported rather than moved aside. ":": a missing value is
        // told apart from an unknown option.
        const int code =
            getopt_long(copies.Count(), copies.pointers.data(), "+:", longOptions.data(), nullptr);
        // -1 means the options are over, either at the end of args or at the first argument that
        // is not an option.
        if (code == -1) break;
        // The option just read, as given.
        const std::string given = copies.pointers[optind - 1];
        if (code >= 0 && code < kValueOptionCount) {
            if (!kValueOptions[code].parse(optarg, options)) {
                return Problem("bad value for " + OptionName(given) + ": \"" + optarg + "\"");
            }
            continue;
        }
        switch (code) {
            case kAnotherInstance:
                options.anotherInstance = true;
                break;
            case kHelp:
                // The last of --help and --version given wins, because each one overwrites
                // request.
                request = ParsedOptions::Request::Help;
                break;
            case kVersion:
                request = ParsedOptions::Request::Version;
                break;
            case ':':
                // BSD's getopt (mingw-w64) says this also of a value given
                // to an option that takes none.
                if (given.find('=') != std::string::npos)
                    return Problem(OptionName(given) + " takes no value");
                return Problem(given + " needs a value");
            default:
                // A long option known to getopt (optopt) was given a value
                // it does not take.
                if (optopt != 0 && given.starts_with("--"))
                    return Problem(OptionName(given) + " takes no value");
                // Anything else, such as "--frobnicate" or a single-dash option like "-x", is
                // reported as unknown.
                return Problem("unknown option " + given);
        }
    }
    // The "+" stops the loop at the first argument that is not an option, so anything left from
    // optind is an error: "--passes 2 extra" gives "unexpected argument extra".
    if (optind < copies.Count())
        return Problem(std::string("unexpected argument ") + copies.pointers[optind]);
    // problem is empty on success, and request stays Render unless --help or --version was given.
    return ParsedOptions{std::move(options), "", request};
}

std::string RenderUsage() {
    return "usage: quirandel-render [--size WxH] [--bits-per-pixel N] [--twips-per-pixel N] "
           "[--start YYYY-MM-DDTHH:MM:SS] [--seed N] [--program-dir DIR] [--another-instance] "
           "[--passes N] [--click-at MS] [--key-at MS] [--png DIR] [--trace FILE|-] "
           "[--trace-ops LIST] [--help] [--version]";
}

std::string RenderHelp() {
    return "Usage: quirandel-render [OPTION]...\n"
           "Runs the show on a virtual screen with a virtual clock, as fast as the\n"
           "machine can, and writes what the screen would show as PNG frames and the\n"
           "show's calls as a trace.\n"
           "\n"
           "  --size WxH                  screen size in pixels (1024x768)\n"
           "  --bits-per-pixel N          colour depth the show is told (32)\n"
           "  --twips-per-pixel N         twips per pixel, both directions (15)\n"
           "  --start YYYY-MM-DDTHH:MM:SS local date and time at start-up (now)\n"
           "  --seed N                    random seed (from the clock; printed on stderr)\n"
           "  --program-dir DIR           the program's folder, where qr-bgm.wav is\n"
           "                              looked for (the executable's folder)\n"
           "  --another-instance          behave as if a copy already ran\n"
           "  --passes N                  a click ends the show in the rest of pass N (1)\n"
           "  --click-at MS, --key-at MS  a click, or the key \"a\", at that virtual time\n"
           "  --png DIR                   write the frames into DIR\n"
           "  --trace FILE                write the trace to FILE, - for standard output\n"
           "  --trace-ops LIST            keep only these ops; call:NAME keeps one\n"
           "                              procedure's calls\n"
           "  --help                      this text\n"
           "  --version                   the program's name and version\n"
           "\n"
           "A value follows as the next argument or after \"=\". A bad option: a line\n"
           "of usage on stderr, status 2.\n";
}

// Width, height, colour depth, twips and passes are always printed, and each optional setting only
// when present. A default RenderOptions prints "--size 1024x768 --bits-per-pixel 32
// --twips-per-pixel 15 --passes 1".
std::ostream& operator<<(std::ostream& out, const RenderOptions& options) {
    out << "--size " << options.width << 'x' << options.height << " --bits-per-pixel "
        << options.bitsPerPixel << " --twips-per-pixel " << options.twipsPerPixel;
    if (options.start) out << " --start " << *options.start;
    if (options.seed) out << " --seed " << *options.seed;
    if (options.programDir) out << " --program-dir \"" << *options.programDir << '"';
    if (options.anotherInstance) out << " --another-instance";
    out << " --passes " << options.passes;
    if (options.clickAtMs) out << " --click-at " << *options.clickAtMs;
    if (options.keyAtMs) out << " --key-at " << *options.keyAtMs;
    if (options.pngDir) out << " --png \"" << *options.pngDir << '"';
    if (options.tracePath) out << " --trace \"" << *options.tracePath << '"';
    // A restricted filter is written back as one comma list, the ops first and then each procedure
    // as call:NAME; ops A and B with procedure P give "--trace-ops A,B,call:P".
    if (!options.traceFilter.everything) {
        out << " --trace-ops ";
        const char* separator = "";
        for (const std::string& op : options.traceFilter.ops) {
            out << separator << op;
            separator = ",";
        }
        for (const std::string& proc : options.traceFilter.procs) {
            out << separator << "call:" << proc;
            separator = ",";
        }
    }
    return out;
}

}  // namespace quirandel
