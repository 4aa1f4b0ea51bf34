/*
 * Turns quirandel's arguments, together with the value of XSCREENSAVER_WINDOW, into a CommandLine.
 * No arguments means the full-desktop show. Otherwise getopt_long_only reads every option into
 * local flags and fields, collects notes for what it ignores, and stops at the first error. After
 * the loop, --saver turns the result into saver mode with the display-program options dropped.
 * Without --saver, the window id, --root and the host's window decide the drawing target.
 */
#include "apps/quirandel/command_line.h"

#include <getopt.h>

#include <charconv>
#include <cstdint>

#include "apps/argument_copies.h"

namespace quirandel {
namespace {

// None of these codes equals ':' or '?', which getopt_long_only returns for a missing value and
// for an unknown option.
enum OptionCode {
    kRoot = 1,
    kWindow,
    kWindowId,
    kMusic,
    kDisplay,
    kHelp,
    kVersion,
    kSaver,
    kHostOption,  // an option hosts pass that means nothing here
};

// getopt_long_only: `-root` and `--root` alike, as hosts write both.
const option kOptions[] = {
    {"root", no_argument, nullptr, kRoot},
    {"window", no_argument, nullptr, kWindow},
    {"window-id", required_argument, nullptr, kWindowId},
    {"music", required_argument, nullptr, kMusic},
    {"display", required_argument, nullptr, kDisplay},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"saver", no_argument, nullptr, kSaver},
    // XScreenSaver's programs take these; drawing into a window that exists
    // leaves them nothing to do.
    {"install", no_argument, nullptr, kHostOption},
    {"noinstall", no_argument, nullptr, kHostOption},
    {"visual", required_argument, nullptr, kHostOption},
    {"mono", no_argument, nullptr, kHostOption},
    {"fps", no_argument, nullptr, kHostOption},
    {"no-fps", no_argument, nullptr, kHostOption},
    {nullptr, 0, nullptr, 0},
};

// Strips spaces, tabs and newlines at both ends; text that is empty or all blanks gives an empty
// view.
std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// For example, " 0x2a\n" trims to "0x2a", loses its prefix and reads as hexadecimal 42, while "42"
// reads as decimal 42.
std::optional<unsigned long> ParseWindowId(std::string_view text) {
    text = TrimBlanks(text);
    int base = 10;
    // The prefix counts only with at least one character after it. "0x" alone stays decimal, reads
    // as 0 with the 'x' left over, and is rejected.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // Parsing into 32 bits makes anything above 0xFFFFFFFF an out-of-range error rather than a
    // wrapped value.
    std::uint32_t value = 0;  // X ids are 32-bit
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // A sign, a second "0x" or any trailing character stops from_chars short of the end and fails
    // here, as does the id 0.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        value == 0) {
        return std::nullopt;
    }
    return value;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::optional<std::string>& screenSaverWindow) {
    CommandLine line;
    // With no arguments at all, the mode stays Show and nothing else is read.
    if (args.empty()) return line;
    line.mode = CommandLine::Mode::DisplayProgram;
    // --window-id names a window outright, wherever it stands; otherwise
    // the last of --root and --window counts.
    std::optional<unsigned long> windowId;
    bool root = false;
    bool saver = false;
    // The display program's options, which the show has no use for.
    std::vector<std::string> displayOptions;

    ArgumentCopies copies("quirandel", args);
    optind = 0;  // GNU getopt: start afresh
    opterr = 0;  // the messages are ours
    for (;;) {
        // With no "+" in the option string, GNU getopt steps over arguments that are not options
        // and leaves them from optind on, where they are noted after the loop.
        const int code =
            getopt_long_only(copies.Count(), copies.pointers.data(), ":", kOptions, nullptr);
        if (code == -1) break;
        // An option without its value, or not known, was the last one read.
        const std::string given = copies.pointers[optind - 1];
        // Each option except --saver, --help, --version and the unusable ones is remembered, so
        // that --saver can later name each display-program option it drops.
        if (code != kSaver && code != kHelp && code != kVersion && code != ':' && code != '?')
            displayOptions.push_back(given);
        switch (code) {
            case kRoot:
                root = true;
                break;
            case kWindow:
                root = false;
                break;
            case kWindowId:
                // A bad id sets error, which the check after the switch turns into an immediate
                // return.
                windowId = ParseWindowId(optarg);
                if (!windowId) line.error = std::string("not a window id: ") + optarg;
                break;
            case kMusic:
                line.options.music = optarg;
                break;
            case kDisplay:
                line.options.display = optarg;
                break;
            case kHelp:
                line.mode = CommandLine::Mode::Help;
                break;
            case kVersion:
                line.mode = CommandLine::Mode::Version;
                break;
            case kSaver:
                saver = true;
                break;
            case kHostOption:
                break;
            case ':':
                // Only a missing window id is an error, a value the program cannot go on without;
                // a missing --music, --display or --visual value only becomes a note.
                if (given.find("window-id") != std::string::npos) {
                    line.error = given + " needs a window id";
                } else {
                    line.notes.push_back("ignoring " + given + ": it needs a value");
                }
                break;
            default:
                line.notes.push_back("ignoring the unknown option " + given);
                break;
        }
        if (!line.error.empty()) return line;
    }
    // For example, "quirandel --root extra" notes "ignoring the argument extra" and goes on with
    // --root.
    for (int i = optind; i < copies.Count(); ++i) {
        line.notes.push_back(std::string("ignoring the argument ") + copies.pointers[i]);
    }
    // --saver counts only when neither --help nor --version changed the mode. It then resets
    // options, so "--saver --music f" discards the music with a note.
    if (saver && line.mode == CommandLine::Mode::DisplayProgram) {
        line.mode = CommandLine::Mode::Saver;
        line.options = {};
        for (const std::string& given : displayOptions)
            line.notes.push_back("ignoring " + given +
                                 ": --saver is the show on the whole desktop");
        return line;
    }

    DisplayProgramOptions& options = line.options;
    // Precedence: --window-id wins wherever it stands, then --root uses the host's window when
    // XSCREENSAVER_WINDOW parses, then the root window; otherwise the target stays OwnWindow.
    if (windowId) {
        options.target = DisplayProgramOptions::Target::Window;
        options.window = *windowId;
    } else if (root && screenSaverWindow) {
        // The host's window for this screen or monitor.
        if (const std::optional<unsigned long> host = ParseWindowId(*screenSaverWindow)) {
            options.target = DisplayProgramOptions::Target::Window;
            options.window = *host;
        } else {
            // An XSCREENSAVER_WINDOW that is set but not a window id falls back to the root window
            // with a note, not an error.
            options.target = DisplayProgramOptions::Target::Root;
            line.notes.push_back("XSCREENSAVER_WINDOW is not a window id (" + *screenSaverWindow +
                                 "): drawing on the root window");
        }
    } else if (root) {
        options.target = DisplayProgramOptions::Target::Root;
    }
    return line;
}

std::string Usage() {
    return "Usage: quirandel                      the show, on the whole desktop\n"
           "       quirandel --saver              the show, ended also by moving the pointer\n"
           "       quirandel [OPTION]...          a display program for screen-saver hosts\n"
           "\n"
           "  --saver           the show as a screen saver started when the desktop is\n"
           "                    idle: a move of the pointer by more than 4 pixels\n"
           "                    ends it, as a click or a character key does\n"
           "  --root            draw into the window named by XSCREENSAVER_WINDOW,\n"
           "                    or into the root window\n"
           "  --window-id ID    draw into window ID (0x... or decimal)\n"
           "  --window          draw into a window of its own (the default)\n"
           "  --music FILE      play FILE in a loop (otherwise silence)\n"
           "  --display DPY     the X display to use\n"
           "  --help            this text\n"
           "  --version         the program's name and version\n"
           "\n"
           "The show ends on a click or a character key. Its music is qr-bgm.wav\n"
           "beside the program or, where there is none, in the user's folder\n"
           "$XDG_CONFIG_HOME/quirandel/ (~/.config/quirandel/ when unset).\n"
           "\n"
           "Options may start with one dash or two. The display program ends on\n"
           "SIGTERM, SIGINT or SIGHUP, or when its window goes; clicks and keys\n"
           "are left to the host.\n";
}

}  // namespace quirandel
