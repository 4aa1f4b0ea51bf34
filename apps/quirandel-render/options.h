// The command line of quirandel-render.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster/backend.h"
#include "platform/virtual/trace_writer.h"

namespace quirandel {

struct RenderOptions {
    int width = 1024;
    int height = 768;
    int bitsPerPixel = 32;
    int twipsPerPixel = 15;
    std::optional<LocalTime> start;         // default: now
    std::optional<std::uint64_t> seed;      // default: from the clock
    std::optional<std::string> programDir;  // default: the executable's folder
    bool anotherInstance = false;
    int passes = 1;
    std::optional<std::int64_t> clickAtMs;
    std::optional<std::int64_t> keyAtMs;
    std::optional<std::string> pngDir;
    std::optional<std::string> tracePath;  // "-": standard output
    TraceFilter traceFilter;               // everything unless --trace-ops is given

    // Every field takes part, so a new one cannot be left out.
    bool operator==(const RenderOptions&) const = default;
};

// The options as the command line that gives them, defaults included, for
// messages and test failures.
std::ostream& operator<<(std::ostream& out, const RenderOptions& options);

struct ParsedOptions {
    enum class Request { Render, Help, Version };
    std::optional<RenderOptions> options;
    std::string problem;  // what was wrong when options is empty
    Request request = Request::Render;
};

// `args` without the program name. Options take their value as the next
// argument or after "=". --help and --version ask for a text in place of
// frames.
ParsedOptions ParseRenderOptions(const std::vector<std::string>& args);

// The one-line usage message.
std::string RenderUsage();

// What --help prints.
std::string RenderHelp();

}  // namespace quirandel
