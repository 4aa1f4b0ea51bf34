// The command line of quirandel. Without arguments it is the show, taking
// the whole desktop; with --saver the same show, which a move of the
// pointer ends too (for idle daemons that start a program). With any other,
// it is a display program for screen-saver hosts: it draws into a window it is given (or one of its
// own), handles no input, takes no lock, and plays music only when asked. In that mode an option it
// does not know is noted in one line and left alone, as hosts expect of their programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quirandel {

struct DisplayProgramOptions {
    enum class Target {
        OwnWindow,  // --window, or no window named
        Root,       // --root without XSCREENSAVER_WINDOW
        Window,     // --window-id, or --root with XSCREENSAVER_WINDOW
    };
    Target target = Target::OwnWindow;
    unsigned long window = 0;  // Target::Window
    std::string display;       // --display; empty: $DISPLAY
    std::optional<std::string> music;
};

struct CommandLine {
    enum class Mode { Show, Saver, DisplayProgram, Help, Version };
    Mode mode = Mode::Show;
    DisplayProgramOptions options;
    // What was left alone, a line each for stderr; the program goes on.
    std::vector<std::string> notes;
    // A value the program cannot go on without: a line for stderr, status 1.
    std::string error;
};

// `args` without the program's name; `screenSaverWindow` is the value of
// XSCREENSAVER_WINDOW, if set. Options may start with one dash or two;
// values follow as the next argument or after "=".
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::optional<std::string>& screenSaverWindow);

// An X window id as hosts write it: hexadecimal with 0x, or decimal, with
// blanks around it allowed; nothing for anything else or 0.
std::optional<unsigned long> ParseWindowId(std::string_view text);

// What --help prints.
std::string Usage();

}  // namespace quirandel
