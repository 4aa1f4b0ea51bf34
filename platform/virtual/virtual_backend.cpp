#include "platform/virtual/virtual_backend.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/system/system.h"
#include "platform/virtual/calendar.h"

namespace quirandel {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

int KindRank(InputEvent::Kind kind) {
    switch (kind) {
        case InputEvent::Kind::Click:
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

void VirtualBackend::ClickAt(std::int64_t ms) {
    script_.push_back({ms, InputEvent{InputEvent::Kind::Click, 0, false}});
}

void VirtualBackend::KeyAt(std::int64_t ms, int character) {
    script_.push_back({ms, InputEvent{InputEvent::Kind::Key, character, false}});
}

void VirtualBackend::CloseAt(std::int64_t ms) {
    script_.push_back({ms, InputEvent{InputEvent::Kind::Close, 0, false}});
}

void VirtualBackend::StopAt(std::int64_t ms) {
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
    script_.erase(due, script_.end());
}

void VirtualBackend::Wait(int ms) {
    const std::int64_t before = nowMs_;
    nowMs_ += std::max(ms, 0);
    if (stopAtMs_ && nowMs_ >= *stopAtMs_) {
        // The clock stops at the stop time, and never goes back.
        nowMs_ = std::max(before, *stopAtMs_);
        throw VirtualStop{};
    }
}

LocalTime VirtualBackend::Now() {
    const LocalTime& start = screen_.start;
    const double wholeStartSecond = std::floor(start.second);
    double fraction = (start.second - wholeStartSecond) + double(nowMs_ % 1000) / 1000.0;
    std::int64_t seconds = DaysFromCivil(start.year, start.month, start.day) * kSecondsPerDay +
                           start.hour * 3600 + start.minute * 60 + std::int64_t(wholeStartSecond) +
                           nowMs_ / 1000;
    if (fraction >= 1) {
        fraction -= 1;
        ++seconds;
    }
    const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const std::int64_t secondOfDay = seconds - days * kSecondsPerDay;
    const CivilDate date = CivilFromDays(days);
    LocalTime now;
    now.year = date.year;
    now.month = date.month;
    now.day = date.day;
    now.hour = int(secondOfDay / 3600);
    now.minute = int(secondOfDay / 60 % 60);
    now.second = double(secondOfDay % 60) + fraction;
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
    return screen_.lookUp ? screen_.lookUp(path) : LookUpPath(path);
}

void VirtualBackend::EndProcess() {
    ended_ = true;
}

}  // namespace quirandel
