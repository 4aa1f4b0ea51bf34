// Mapping fresh shared memory for writing in one call.
#pragma once

#include <sys/mman.h>

#include <cstddef>

namespace quirandel {

// For a screen's pixels that are all written before the first frame shows
// (the backdrop covers the screen). Mapping them in one call costs far less
// than faulting them in a page at a time as the drawing goes: in this
// virtual machine 2-3 ms for 8 MB of shared memory, then 10-12 ms for the
// first write, against 24 ms for the first write alone. Kernels before 5.14
// refuse, and the drawing then faults as before.
inline void PrefaultForWriting(void* memory, std::size_t size) {
    madvise(memory, size, MADV_POPULATE_WRITE);
}

}  // namespace quirandel
