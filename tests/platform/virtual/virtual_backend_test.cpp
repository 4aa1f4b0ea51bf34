/*
 * Checks VirtualBackend, whose clock moves only when Wait is called, with no real delay. Now() is
 * the screen's start time plus the elapsed virtual time, carried through seconds, days, months and
 * years. StopAt makes a wait throw VirtualStop at its mark, and PollInput delivers scheduled input
 * once it is due. The backend keeps sound and pointer requests for checking, and file look-ups go
 * to the disk unless the screen supplies its own function.
 */
#include "platform/virtual/virtual_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

namespace quirandel {
namespace {

namespace fs = std::filesystem;

// A calendar start, a wait in milliseconds and the local time expected after it; seconds may be
// fractional.
struct RolloverCase {
    const char* name;
    LocalTime start;
    int elapsedMs;
    LocalTime expected;
};

class CalendarRollover : public ::testing::TestWithParam<RolloverCase> {};

TEST_P(CalendarRollover, NowIsStartPlusVirtualTime) {
    VirtualScreen screen;
    screen.start = GetParam().start;
    VirtualBackend backend(screen);
    backend.Wait(GetParam().elapsedMs);

    EXPECT_EQ(backend.Now(), GetParam().expected);
}

// 59.75 s + 0.25 s makes a whole minute that carries into the next day. 1900, a century not
// divisible by 400, has no 29 February, while 2000 has one. Three days after 30 March 22:30:15 is
// 2 April, and 1.5 hours more is 3 April 0:00:15.
INSTANTIATE_TEST_SUITE_P(
    Dates, CalendarRollover,
    ::testing::Values(
        RolloverCase{"Unmoved", {2003, 3, 14, 9, 58, 0}, 0, {2003, 3, 14, 9, 58, 0}},
        RolloverCase{"WithinMinute", {2003, 3, 14, 9, 58, 0}, 37250, {2003, 3, 14, 9, 58, 37.25}},
        RolloverCase{
            "HalfSecondPastMidnight", {2003, 3, 14, 23, 59, 59.5}, 1000, {2003, 3, 15, 0, 0, 0.5}},
        RolloverCase{"FractionsCarry", {2003, 3, 14, 23, 59, 59.75}, 250, {2003, 3, 15, 0, 0, 0}},
        RolloverCase{"NewYear", {2003, 12, 31, 23, 59, 59}, 1000, {2004, 1, 1, 0, 0, 0}},
        RolloverCase{"LeapDay", {2004, 2, 28, 23, 59, 59}, 1000, {2004, 2, 29, 0, 0, 0}},
        RolloverCase{"NoLeapDay", {2003, 2, 28, 23, 59, 59}, 1000, {2003, 3, 1, 0, 0, 0}},
        RolloverCase{
            "CenturyWithoutLeapDay", {1900, 2, 28, 23, 0, 0}, 3600000, {1900, 3, 1, 0, 0, 0}},
        RolloverCase{
            "FourHundredYearLeapDay", {2000, 2, 28, 23, 0, 0}, 3600000, {2000, 2, 29, 0, 0, 0}},
        RolloverCase{
            "ThirtyDayMonth", {2003, 4, 30, 12, 0, 0}, 12 * 3600000, {2003, 5, 1, 0, 0, 0}},
        RolloverCase{"SeveralDays",
                     {2003, 3, 30, 22, 30, 15},
                     3 * 86400000 + 5400000,
                     {2003, 4, 3, 0, 0, 15}}),
    CaseName());

TEST(VirtualClock, WaitMovesTheClockAtOnce) {
    VirtualBackend backend(VirtualScreen{});
    backend.Wait(3000);
    backend.Wait(70);
    EXPECT_EQ(backend.NowMs(), 3070);
    // 3070 ms is 3.07 s.
    EXPECT_DOUBLE_EQ(backend.MonotonicSeconds(), 3.07);
}

TEST(VirtualClock, StopAtThrowsOnceTheClockReachesIt) {
    VirtualBackend backend(VirtualScreen{});
    backend.StopAt(1000);
    backend.Wait(999);
    // 999 + 50 would pass the mark, so the clock stops at 1000, not 1049, before the throw.
    EXPECT_THROW(backend.Wait(50), VirtualStop);
    EXPECT_EQ(backend.NowMs(), 1000);
    backend.StopAt(500);  // already past: the next wait stops without moving the clock
    EXPECT_THROW(backend.Wait(30), VirtualStop);
    EXPECT_EQ(backend.NowMs(), 1000);
}

TEST(VirtualClock, RandomSeedIsTheScreens) {
    VirtualScreen screen;
    screen.seed = 987654321;
    VirtualBackend backend(screen);
    EXPECT_EQ(backend.RandomSeed(), 987654321u);
}

// Reduces the due events to their kinds; PollInput hands each event over once.
std::vector<InputEvent::Kind> Poll(VirtualBackend& backend) {
    std::vector<InputEvent> events;
    backend.PollInput(events);
    std::vector<InputEvent::Kind> kinds;
    for (const auto& e : events)
        kinds.push_back(e.kind);
    return kinds;
}

using Kind = InputEvent::Kind;

TEST(VirtualInput, EventsArriveWhenDueAndOnlyOnce) {
    VirtualBackend backend(VirtualScreen{});
    backend.ClickAt(100);
    EXPECT_TRUE(Poll(backend).empty());
    // An event at 100 is not due at 99 ms but is due at exactly 100.
    backend.Wait(99);
    EXPECT_TRUE(Poll(backend).empty());
    backend.Wait(1);
    EXPECT_EQ(Poll(backend), std::vector<Kind>{Kind::Click});
    EXPECT_TRUE(Poll(backend).empty());
}

TEST(VirtualInput, DueEventsComeClicksThenKeysThenCloses) {
    VirtualBackend backend(VirtualScreen{});
    backend.CloseAt(10);
    backend.KeyAt(20, 'q');
    backend.ClickAt(30);
    backend.KeyAt(500);
    // At 40 ms three events are due; they arrive grouped as clicks, keys, then closes, not in time
    // order, and the key at 500 waits.
    backend.Wait(40);

    std::vector<InputEvent> events;
    backend.PollInput(events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::Click);
    EXPECT_EQ(events[1].kind, Kind::Key);
    EXPECT_EQ(events[1].character, 'q');
    EXPECT_EQ(events[2].kind, Kind::Close);

    backend.Wait(460);
    events.clear();
    backend.PollInput(events);
    ASSERT_EQ(events.size(), 1u);
    // A key scheduled without a character arrives as 'a'.
    EXPECT_EQ(events[0].character, 'a');
}

TEST(VirtualDesktop, RecordsWhatTheRunTimeAsked) {
    VirtualBackend backend(VirtualScreen{});
    backend.ShowPointer(false);
    backend.PlaySound("/opt/q/qr-bgm.wav", true);
    backend.StopSound();
    backend.MovePointer(512, 384);
    backend.ShowPointer(true);
    backend.EndProcess();
    // A looping sound is logged as "loop " plus its path, and the pointer keeps only the last
    // position and visibility set.
    EXPECT_EQ(backend.SoundLog(), (std::vector<std::string>{"loop /opt/q/qr-bgm.wav", "stop"}));
    EXPECT_TRUE(backend.PointerVisible());
    EXPECT_EQ(backend.PointerX(), 512);
    EXPECT_EQ(backend.PointerY(), 384);
    EXPECT_TRUE(backend.Ended());
}

TEST(VirtualLookUp, DefaultIsTheDisk) {
    const TempFolder temp;
    const fs::path folder = temp.Path();
    std::ofstream(folder / "qr-bgm.wav") << "RIFF";
    VirtualBackend backend(VirtualScreen{});
    EXPECT_EQ(backend.LookUp((folder / "qr-bgm.wav").string()), FileLookup::RegularFile);
    // A folder and a missing path both give NoFile; only a regular file counts.
    EXPECT_EQ(backend.LookUp(folder.string()), FileLookup::NoFile);
    EXPECT_EQ(backend.LookUp((folder / "missing.wav").string()), FileLookup::NoFile);
}

TEST(VirtualLookUp, ScreenLookUpReplacesTheDisk) {
    VirtualScreen screen;
    // The screen's function answers every look-up in place of the disk, so any path it does not
    // know gives Failed.
    screen.lookUp = [](const std::string& path) {
        return path == "/music/qr-bgm.wav" ? FileLookup::RegularFile : FileLookup::Failed;
    };
    VirtualBackend backend(screen);
    EXPECT_EQ(backend.LookUp("/music/qr-bgm.wav"), FileLookup::RegularFile);
    EXPECT_EQ(backend.LookUp("/etc/passwd"), FileLookup::Failed);
}

}  // namespace
}  // namespace quirandel
