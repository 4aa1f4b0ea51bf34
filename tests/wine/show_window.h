// The show's own window, made in a test's process by the program's backend.
#pragma once

#include <windows.h>

namespace quirandel::wine {

// The show's window among this thread's: of the show's class and titled
// (the black covers of other monitors have no title); null when there is
// none.
HWND ShowWindowOfThisThread();

}  // namespace quirandel::wine
