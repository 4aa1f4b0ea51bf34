#include "apps/quirandel-render/options.h"

#include <charconv>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string_view>

namespace quirandel {

namespace {

// Two canvases of 8192 x 8192 already take half a gigabyte.
constexpr int kMaxScreenSide = 8192;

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
    if (!date.ok()) return std::nullopt;
    return LocalTime{*year, *month, *day, *hour, *minute, double(*second)};
}

using ValueParser = std::function<bool(std::string_view, RenderOptions&)>;

const std::map<std::string, ValueParser, std::less<>>& ValueOptions() {
    static const std::map<std::string, ValueParser, std::less<>> kOptions = {
        {"--size", ParseSize},
        {"--bits-per-pixel",
         [](std::string_view v, RenderOptions& o) {
             const auto bits = ParseWhole(v, 1, 32);
             if (bits) o.bitsPerPixel = *bits;
             return bits.has_value();
         }},
        {"--twips-per-pixel",
         [](std::string_view v, RenderOptions& o) {
             const auto twips = ParseWhole(v, 1, 1440);
             if (twips) o.twipsPerPixel = *twips;
             return twips.has_value();
         }},
        {"--start",
         [](std::string_view v, RenderOptions& o) {
             o.start = ParseStart(v);
             return o.start.has_value();
         }},
        {"--seed",
         [](std::string_view v, RenderOptions& o) {
             o.seed = ParseWhole<std::uint64_t>(v, 0, std::numeric_limits<std::uint64_t>::max());
             return o.seed.has_value();
         }},
        {"--program-dir",
         [](std::string_view v, RenderOptions& o) {
             o.programDir = std::string(v);
             return !v.empty();
         }},
        {"--passes",
         [](std::string_view v, RenderOptions& o) {
             const auto passes = ParseWhole(v, 1, std::numeric_limits<int>::max());
             if (passes) o.passes = *passes;
             return passes.has_value();
         }},
        {"--click-at",
         [](std::string_view v, RenderOptions& o) {
             o.clickAtMs = ParseWhole<std::int64_t>(v, 0, std::int64_t{1} << 52);
             return o.clickAtMs.has_value();
         }},
        {"--key-at",
         [](std::string_view v, RenderOptions& o) {
             o.keyAtMs = ParseWhole<std::int64_t>(v, 0, std::int64_t{1} << 52);
             return o.keyAtMs.has_value();
         }},
        {"--png",
         [](std::string_view v, RenderOptions& o) {
             o.pngDir = std::string(v);
             return !v.empty();
         }},
        {"--trace",
         [](std::string_view v, RenderOptions& o) {
             o.tracePath = std::string(v);
             return !v.empty();
         }},
        {"--trace-ops",
         [](std::string_view v, RenderOptions& o) {
             auto filter = ParseTraceOps(v);
             if (filter) o.traceFilter = std::move(*filter);
             return filter.has_value();
         }},
    };
    return kOptions;
}

ParsedOptions Problem(std::string problem) {
    return ParsedOptions{std::nullopt, std::move(problem)};
}

}  // namespace

ParsedOptions ParseRenderOptions(const std::vector<std::string>& args) {
    RenderOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> value;
        if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        if (arg == "--another-instance") {
            if (value) return Problem("--another-instance takes no value");
            options.anotherInstance = true;
            continue;
        }
        const auto option = ValueOptions().find(arg);
        if (option == ValueOptions().end()) return Problem("unknown option " + std::string(arg));
        if (!value) {
            if (i + 1 == args.size()) return Problem(std::string(arg) + " needs a value");
            value = args[++i];
        }
        if (!option->second(*value, options)) {
            return Problem("bad value for " + std::string(arg) + ": \"" + std::string(*value) +
                           "\"");
        }
    }
    return ParsedOptions{std::move(options), ""};
}

std::string RenderUsage() {
    return "usage: quirandel-render [--size WxH] [--bits-per-pixel N] [--twips-per-pixel N] "
           "[--start YYYY-MM-DDTHH:MM:SS] [--seed N] [--program-dir DIR] [--another-instance] "
           "[--passes N] [--click-at MS] [--key-at MS] [--png DIR] [--trace FILE|-] "
           "[--trace-ops LIST]";
}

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
