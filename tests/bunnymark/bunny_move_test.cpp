// The bunnymark's physics (examples/bunnies.h) frame by frame, no GL: gravity, the floor's
// bounce and its kick, the ceiling and both walls, each case worked out by hand. The run-to-run
// comparison of the bunnymark's pixels passes for any deterministic physics; this does not.
#include "bunnies.h"

#include <gtest/gtest.h>

namespace {

struct MoveCase {
    const char *name;
    bunnies::Bunny before;
    uint32_t random_state; // xorshift32: state 1 draws an odd number first, state 2 an even one
    float x, y, speed_x, speed_y; // after one frame
    bool kicked;                  // the floor drew the coin and the kick from the random source
};

void PrintTo(const MoveCase &c, std::ostream *out) {
    *out << c.name;
}

// With the world 800x600 and a bunny 32 pixels, x stays in [0, 768] and y in [0, 568].
const MoveCase move_cases[] = {
    {"FallsUnderGravity", {100, 100, 2, 3, {}}, 1, 102, 103, 2, 3.75f, false},
    {"FloorStopsItAndBouncesItBackAt85Percent",
     {50, 560, 0, 10, {}},
     2,
     50,
     568,
     0,
     -9.1375f,
     true},
    {"CeilingStopsItDead", {50, 2, 0, -5, {}}, 1, 50, 0, 0, 0, false},
    {"RightWallTurnsItBack", {765, 100, 5, 0, {}}, 1, 768, 100, -5, 0.75f, false},
    {"LeftWallTurnsItBack", {2, 100, -5, 0, {}}, 1, 0, 100, 5, 0.75f, false},
    {"CornerTurnsBothWays", {767, 567, 4, 4, {}}, 2, 768, 568, -4, -4.0375f, true},
};

class BunnyMove : public testing::TestWithParam<MoveCase> {};

// Faults: a floor that keeps all the speed or none, a ceiling that bounces, a wall that does not
// clamp or does not reverse, gravity applied before the move, and a kick drawn off the floor or
// never drawn.
TEST_P(BunnyMove, OneFrameGivesTheWorkedOutPositionAndSpeed) {
    const MoveCase &c = GetParam();
    bunnies::Bunny bunny = c.before;
    bunnies::Random random{c.random_state};
    bunnies::move(&bunny, 1, &random);
    EXPECT_FLOAT_EQ(bunny.x, c.x);
    EXPECT_FLOAT_EQ(bunny.y, c.y);
    EXPECT_FLOAT_EQ(bunny.speed_x, c.speed_x);
    // The floor draws a coin; an odd one kicks the bunny up by a further draw scaled to [0, 6).
    bunnies::Random expected{c.random_state};
    float kick = 0.0f;
    if (c.kicked && (expected.next() & 1u) != 0) {
        kick = expected.unit() * 6.0f;
        EXPECT_GT(kick, 0.0f);
    }
    EXPECT_FLOAT_EQ(bunny.speed_y, c.speed_y - kick);
    EXPECT_EQ(random.state, expected.state) << "the random source drew a different number of times";
}

INSTANTIATE_TEST_SUITE_P(Frame, BunnyMove, testing::ValuesIn(move_cases),
                         [](const testing::TestParamInfo<MoveCase> &param) {
                             return param.param.name;
                         });

// Fault: the kick lost. State 1's coin is odd, so a bunny on the floor is kicked by the second
// draw's share of 6.
TEST(BunnyMoveKick, AnOddCoinOnTheFloorKicksTheBunnyUpByUpToSix) {
    bunnies::Bunny bunny = {50, 560, 0, 10, {}};
    bunnies::Random random{1};
    bunnies::move(&bunny, 1, &random);
    EXPECT_LT(bunny.speed_y, -9.1375f);
    EXPECT_GE(bunny.speed_y, -9.1375f - 6.0f);
    EXPECT_FLOAT_EQ(bunny.y, 568);
}

} // namespace
