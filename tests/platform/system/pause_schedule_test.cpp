#include "platform/system/pause_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

constexpr std::int64_t kMs = 1000000;

struct Pause {
    std::int64_t askedAtMs;
    int ms;
    std::int64_t dueMs;
};

struct ScheduleCase {
    const char* name;
    std::vector<Pause> pauses;
};

class PauseScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(PauseScheduleTest, EachPauseEndsWhereItShould) {
    PauseSchedule schedule;
    for (const Pause& pause : GetParam().pauses) {
        EXPECT_EQ(schedule.Due(pause.askedAtMs * kMs, pause.ms), pause.dueMs * kMs)
            << "pause of " << pause.ms << " ms asked at " << pause.askedAtMs << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, PauseScheduleTest,
    ::testing::Values(
        // Work between the pauses does not stretch them: each counts from
        // when the previous one was due.
        ScheduleCase{"WorkBetweenPausesIsAbsorbed",
                     {{1000, 30, 1030}, {1034, 30, 1060}, {1065, 50, 1110}, {1111, 70, 1180}}},
        // Work longer than the pause starts the count afresh, so a late
        // stroke is not followed by a burst of pauses of nothing.
        ScheduleCase{"LateWorkStartsAfresh",
                     {{1000, 30, 1030}, {1200, 30, 1230}, {1231, 30, 1260}}},
        // A long pause after a run of short ones.
        ScheduleCase{"OneSecondRestAfterStrokes", {{0, 30, 30}, {31, 30, 60}, {61, 1000, 1060}}},
        // A pause asked exactly when the previous one was due.
        ScheduleCase{"NoWorkAtAll", {{500, 70, 570}, {570, 70, 640}}}),
    CaseName());

}  // namespace
}  // namespace quirandel
