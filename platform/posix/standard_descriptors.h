// A program started with standard input, output or error closed (`<&-`)
// would hand those numbers to the first files and connections it opens: the
// X connections and the lock file would become its "standard" streams, and a
// line meant for stderr would land in one of them.
#pragma once

namespace quirandel {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call it
// first thing in main, before anything else opens a descriptor.
void OpenClosedStandardDescriptors();

}  // namespace quirandel
