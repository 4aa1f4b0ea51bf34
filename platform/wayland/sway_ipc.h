// Sway's IPC, for the one thing a Wayland client cannot do itself: putting
// the pointer somewhere.
#pragma once

#include <string>

namespace quirandel {

// The IPC message that runs `command`: "i3-ipc", the payload's length and
// the message type (0, run a command) in the machine's byte order, then the
// payload.
std::string SwayCommandMessage(const std::string& command);

// Puts the pointer at (x, y) of sway's layout through the socket named by
// SWAYSOCK and waits for the answer. False (and nothing done) without
// SWAYSOCK or when sway does not answer.
bool CentrePointerThroughSway(int x, int y);

}  // namespace quirandel
