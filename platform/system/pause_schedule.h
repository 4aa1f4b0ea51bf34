// Pauses counted from when the previous one was due to end, not from now:
// the drawing and presenting between two strokes and the scheduler's
// lateness would otherwise add up over a figure's 1201 strokes (the figures
// are in docs/performance.md, "Pacing"). After work that took longer than
// the pause itself the count starts afresh from now. Shared by the desktop
// backends.
#pragma once

#include <cstdint>

namespace quirandel {

class PauseSchedule {
  public:
    // The monotonic time at which a pause of `ms` milliseconds asked for at
    // `now` ends (both in nanoseconds).
    std::int64_t Due(std::int64_t now, int ms) {
        const std::int64_t length = std::int64_t(ms) * 1000000;
        std::int64_t due = due_ + length;
        if (due <= now) due = now + length;
        due_ = due;
        return due;
    }

  private:
    std::int64_t due_ = 0;
};

}  // namespace quirandel
