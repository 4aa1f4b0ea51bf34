#include "platform/virtual/virtual_backend.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quirandel {
namespace {

namespace fs = std::filesystem;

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

    const LocalTime now = backend.Now();
    const LocalTime& expected = GetParam().expected;
    EXPECT_EQ(now.year, expected.year);
    EXPECT_EQ(now.month, expected.month);
    EXPECT_EQ(now.day, expected.day);
    EXPECT_EQ(now.hour, expected.hour);
    EXPECT_EQ(now.minute, expected.minute);
    EXPECT_DOUBLE_EQ(now.second, expected.second);
}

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
    [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualClock, WaitMovesTheClockAtOnce) {
    VirtualBackend backend(VirtualScreen{});
    backend.Wait(3000);
    backend.Wait(70);
    EXPECT_EQ(backend.NowMs(), 3070);
    EXPECT_DOUBLE_EQ(backend.MonotonicSeconds(), 3.07);
}

TEST(VirtualClock, StopAtThrowsOnceTheClockReachesIt) {
    VirtualBackend backend(VirtualScreen{});
    backend.StopAt(1000);
    backend.Wait(999);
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
    EXPECT_EQ(backend.SoundLog(), (std::vector<std::string>{"loop /opt/q/qr-bgm.wav", "stop"}));
    EXPECT_TRUE(backend.PointerVisible());
    EXPECT_EQ(backend.PointerX(), 512);
    EXPECT_EQ(backend.PointerY(), 384);
    EXPECT_TRUE(backend.Ended());
}

// A fresh folder holding every kind of path the lookup can meet.
class LookUpOnDiskTest : public ::testing::TestWithParam<std::pair<const char*, FileLookup>> {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/quirandel-lookup-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ / "regular.wav") << "RIFF";
        fs::create_directory(dir_ / "folder");
        ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        fs::create_symlink(dir_ / "gone", dir_ / "dangling");
        fs::create_symlink(dir_ / "regular.wav", dir_ / "link-to-regular");
        fs::create_symlink(dir_ / "loop-a", dir_ / "loop-b");
        fs::create_symlink(dir_ / "loop-b", dir_ / "loop-a");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static fs::path dir_;
};

fs::path LookUpOnDiskTest::dir_;

TEST_P(LookUpOnDiskTest, SaysWhatThePathIs) {
    VirtualBackend backend(VirtualScreen{});
    EXPECT_EQ(backend.LookUp((dir_ / GetParam().first).string()), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Paths, LookUpOnDiskTest,
                         ::testing::Values(std::pair{"regular.wav", FileLookup::RegularFile},
                                           std::pair{"missing.wav", FileLookup::NoFile},
                                           std::pair{"folder", FileLookup::NoFile},
                                           std::pair{"fifo", FileLookup::NoFile},
                                           std::pair{"dangling", FileLookup::NoFile},
                                           std::pair{"link-to-regular", FileLookup::RegularFile},
                                           std::pair{"regular.wav/inside", FileLookup::NoFile},
                                           std::pair{"loop-a", FileLookup::Failed},
                                           std::pair{"", FileLookup::NoFile}),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.first)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name.empty() ? std::string("EmptyPath") : name;
                         });

TEST(LookUpOnDisk, NameTooLongFails) {
    EXPECT_EQ(LookUpOnDisk("/tmp/" + std::string(PATH_MAX + 10, 'x')), FileLookup::Failed);
}

TEST(LookUpOnDisk, ScreenLookUpReplacesTheDisk) {
    VirtualScreen screen;
    screen.lookUp = [](const std::string& path) {
        return path == "/music/qr-bgm.wav" ? FileLookup::RegularFile : FileLookup::Failed;
    };
    VirtualBackend backend(screen);
    EXPECT_EQ(backend.LookUp("/music/qr-bgm.wav"), FileLookup::RegularFile);
    EXPECT_EQ(backend.LookUp("/etc/passwd"), FileLookup::Failed);
}

}  // namespace
}  // namespace quirandel
