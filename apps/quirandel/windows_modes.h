// What the Windows program does for each way it is started: the show on the
// desktop (no switch), the screen saver (/s), its preview inside a window of
// the settings dialog (/p), its settings (/c), or an explanation of the
// switches (anything else). screen_saver_switches.h reads the switches.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quirandel {

// The program's arguments, without its name, read from the wide command
// line, in UTF-8.
std::vector<std::string> ProgramArguments();

// Runs what `args` (without the program's name) ask for; returns the exit
// status.
int RunWindowsProgram(const std::vector<std::string>& args);

// The show over the whole screen until a click or a character key (or a
// close, or the end of the session); as a screen saver, moving the pointer
// away ends it too.
int RunShowOnScreen(bool asScreenSaver);

// The show in a child window covering the client area of `parent`, until
// `parent` goes.
int RunPreview(HWND parent);

// The settings dialog, owned by `owner` (none: the foreground window),
// until it is dismissed.
int RunSettingsDialog(HWND owner);

}  // namespace quirandel
