/*
 * A scripted, in-memory backend for offline runs. Virtual time moves only through Wait, input
 * comes from events queued for chosen milliseconds, and the window, pointer and sound calls only
 * record what was asked. PollInput hands over the events whose time has come. Wait moves the clock
 * forward and throws VirtualStop once the stop time is reached. Now works out the calendar time
 * from the configured start plus the virtual milliseconds that have passed.
 */
#include "platform/virtual/virtual_backend.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/system/system.h"

namespace quirandel {

namespace {

// Sets the order of events within one poll: pointer events first, then keys, then close, so a
// close due together with a key is delivered after it.
int KindRank(InputEvent::Kind kind) {
    switch (kind) {
        case InputEvent::Kind::Click:
        case InputEvent::Kind::PointerMoved:
            return 0;
        case InputEvent::Kind::Key:
            return 1;
        case InputEvent::Kind::Close:
            return 2;
    }
    return 3;
}

}  // namespace

VirtualBackend::VirtualBackend(VirtualScreen screen) : screen_(std::move(screen)) {}

// Events are appended in any order; PollInput puts them in order when they fall due.
void VirtualBackend::ClickAt(std::int64_t ms) {
    script_.push_back({ms, InputEvent{InputEvent::Kind::Click, 0, false}});
}

void VirtualBackend::KeyAt(std::int64_t ms, int character) {
    script_.push_back({ms, InputEvent{InputEvent::Kind::Key, character, false}});
}

void VirtualBackend::CloseAt(std::int64_t ms) {
    script_.push_back({ms, InputEvent{InputEvent::Kind::Close, 0, false}});
}

void VirtualBackend::PointerMovedAt(std::int64_t ms) {
    script_.push_back({ms, InputEvent{InputEvent::Kind::PointerMoved, 0, false}});
}

void VirtualBackend::StopAt(std::int64_t ms) {
    // A later call replaces the earlier stop time.
    stopAtMs_ = ms;
}

ScreenInfo VirtualBackend::Screen() {
    return ScreenInfo{screen_.width, screen_.height, screen_.bitsPerPixel, screen_.twipsPerPixel,
                      screen_.twipsPerPixel};
}

void VirtualBackend::MaximizeWindow() {}

void VirtualBackend::ShowWindow() {
    shown_ = true;
}

void VirtualBackend::KeepOnTop() {
    onTop_ = true;
}

void VirtualBackend::Present(const Canvas&, const PixelRect&) {
    ++presents_;
}

void VirtualBackend::PollInput(std::vector<InputEvent>& events) {
    // Events not yet due (ms greater than now) move to the front and due ones to the back, each
    // group keeping its order. Events timed exactly now count as due. With now = 100 and a key at
    // 50, a click at 100 and a close at 150, the key and click are due; the sort below delivers
    // the click before the key, because the kind is compared before the time.
    auto due = std::stable_partition(script_.begin(), script_.end(),
                                     [this](const Scripted& s) { return s.ms > nowMs_; });
    std::stable_sort(due, script_.end(), [](const Scripted& a, const Scripted& b) {
        if (KindRank(a.event.kind) != KindRank(b.event.kind)) {
            return KindRank(a.event.kind) < KindRank(b.event.kind);
        }
        return a.ms < b.ms;
    });
    for (auto it = due; it != script_.end(); ++it)
        events.push_back(it->event);
    // Delivered events are removed, so each is handed over only once.
    script_.erase(due, script_.end());
}

void VirtualBackend::Wait(int ms) {
    const std::int64_t before = nowMs_;
    // A negative wait leaves the clock where it is.
    nowMs_ += std::max(ms, 0);
    if (stopAtMs_ && nowMs_ >= *stopAtMs_) {
        // The clock stops at the stop time, and never goes back.
        nowMs_ = std::max(before, *stopAtMs_);
        throw VirtualStop{};
    }
}

// The start's calendar time plus the virtual time, on the proleptic
// Gregorian calendar and free of any time zone, so midnights, month ends and
// leap days roll over without asking the C library.
LocalTime VirtualBackend::Now() {
    using namespace std::chrono;
    const LocalTime& start = screen_.start;
    const double wholeStartSecond = std::floor(start.second);
    // Sub-second parts are summed separately and carried into whole seconds. For example, a start
    // second of 12.7 and nowMs 1500 give a fraction of 0.7 + 0.5 = 1.2, which carries one second
    // and leaves 0.2, so the result's second is 14.2.
    double fraction = (start.second - wholeStartSecond) + double(nowMs_ % 1000) / 1000.0;
    const sys_days startDay =
        year(start.year) / month(unsigned(start.month)) / day(unsigned(start.day));
    sys_seconds at = startDay + hours(start.hour) + minutes(start.minute) +
                     seconds(std::int64_t(wholeStartSecond)) + seconds(nowMs_ / 1000);
    if (fraction >= 1) {
        fraction -= 1;
        at += seconds(1);
    }
    // floor, rather than truncation, keeps the day right for moments before 1970.
    const sys_days today = floor<days>(at);
    const year_month_day date(today);
    const hh_mm_ss<seconds> time(at - today);
    LocalTime now;
    now.year = int(date.year());
    now.month = int(unsigned(date.month()));
    now.day = int(unsigned(date.day()));
    now.hour = int(time.hours().count());
    now.minute = int(time.minutes().count());
    now.second = double(time.seconds().count()) + fraction;
    return now;
}

double VirtualBackend::MonotonicSeconds() {
    return double(nowMs_) / 1000.0;
}

std::uint64_t VirtualBackend::RandomSeed() {
    return screen_.seed;
}

void VirtualBackend::ShowPointer(bool visible) {
    pointerVisible_ = visible;
}

void VirtualBackend::MovePointer(int x, int y) {
    pointerX_ = x;
    pointerY_ = y;
}

void VirtualBackend::PlaySound(const std::string& path, bool loop) {
    // Each request becomes one log line: "loop " or "play " followed by the path, or "stop".
    soundLog_.push_back((loop ? "loop " : "play ") + path);
}

void VirtualBackend::StopSound() {
    soundLog_.push_back("stop");
}

bool VirtualBackend::AnotherInstanceRuns() {
    return screen_.anotherInstance;
}

std::optional<std::string> VirtualBackend::ProgramFolder() {
    return screen_.programFolder;
}

FileLookup VirtualBackend::LookUp(const std::string& path) {
    // A lookup supplied in the VirtualScreen takes precedence; otherwise the system's LookUpPath
    // is used.
    return screen_.lookUp ? screen_.lookUp(path) : LookUpPath(path);
}

void VirtualBackend::EndProcess() {
    // Only sets the flag; nothing is thrown here.
    ended_ = true;
}

}  // namespace quirandel
