// The switches Windows gives a screen saver (a .scr file is the program
// renamed): /s to run it, /p <window> to draw the preview inside the
// settings dialog's little screen, /c or /c:<window> for its settings. The
// letter in either case after '/' or '-'; a window's handle as an unsigned
// decimal number after a colon, a blank, or as the next argument. Without
// any switch the program is the show itself, as when double-clicked, not
// the settings that the convention would open. Pure, so the spellings are
// tested without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quirandel {

struct ScreenSaverSwitch {
    enum class Mode {
        Show,         // no switch
        ScreenSaver,  // /s
        Preview,      // /p <window>
        Settings,     // /c, /c:<window>
        Unknown,      // anything else: the switches are explained, nothing runs
    };
    Mode mode = Mode::Show;
    // Preview: the window to draw in (never 0). Settings: the window that
    // owns the dialog, 0 when none was named.
    std::uint64_t window = 0;
    // Unknown: the arguments as given, for the explanation.
    std::string given;
};

// `args` without the program's name.
ScreenSaverSwitch ParseScreenSaverSwitches(const std::vector<std::string>& args);

// What the program says when `given` means nothing to it: the switches it
// takes, quoting at most the first 40 characters of `given` on one line.
std::string SwitchesExplained(const std::string& given);

}  // namespace quirandel
