// Backing up in a time trial gives up the attempt when the setting says so.
#include <algorithm>

#include "core/settings.h"
#include "game_fixture.h"
#include "race/race.h"
#include "session/session.h"
#include "sim/bike.h"
#include "track/gates.h"

namespace
{
using namespace game_test;

struct AbortCase {
    const char *setting;
    bool aborts;
};

class TimeTrialAbort : public ::testing::TestWithParam<AbortCase>
{
};

TEST_P(TimeTrialAbort, BackingUpRestartsTheAttemptOnlyWhenOn)
{
    AbortCase c = GetParam();
    // Both cases can run in one process and so share the pid in the folder name; the name given
    // here keeps them apart.
    fs::path dir = case_dir(c.aborts ? "abort_on" : "abort_off");
    run_game_case(dir, {"--track", "zaroviruru"}, [&](Driver &d) {
        ASSERT_TRUE(select_choice(settings.time_trial_abort, c.setting));
        ASSERT_TRUE(reset_race(nullptr, false, false, 0, 1, 0));
        d.key("esc");
        d.frames(8);
        // Clamped at 0: a first_count of 2 gives 0, not -1.
        int restart = std::max(track_gates.first_count - 3, 0);
        ASSERT_EQ(race.slots[race.local_slot].gates.position, restart);
        // Two past the restart position, so the two outcomes differ: with a first_count of 5 an
        // abort goes from 4 back to 2.
        set_slot_gate_position(race.local_slot, restart + 2); // ridden on a little
        // Held across two frames; key() would queue the release right behind the press.
        d.press("b");
        d.frames(2);
        d.release("b");
        d.frames(2);
        int position = race.slots[race.local_slot].gates.position;
        if (c.aborts)
            EXPECT_EQ(position, restart);
        else
            EXPECT_EQ(position, restart + 2);
    });
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Setting, TimeTrialAbort, ::testing::Values(AbortCase{"Yes", true}, AbortCase{"No", false}));
} // namespace
