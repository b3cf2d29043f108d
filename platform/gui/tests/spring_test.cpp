/*
 * Checks the motion of a two-axis spring by feeding it time points by hand, so no test sleeps or
 * depends on the real clock. Each test sets a target at a given time, ticks to later times and
 * inspects value, velocity and whether it still animates. Copies of a spring serve as controls
 * that take another route to the same moment.
 */
#include "platform/gui/src/spring.h"

#include <gtest/gtest.h>

namespace {

using gui::Spring;
using gui::Vec2;
using namespace std::chrono_literals;

const Spring::Clock::time_point t0{};

TEST(Spring, GlidesToItsTargetWithoutOvershootAndComesToRest) {
    Spring spring({1, 1}, 200ms, t0);
    EXPECT_FALSE(spring.is_animating());
    // The axes move in opposite directions, x up from 1 to 11 and y down from 1 to -3, so both
    // signs are covered.
    spring.set_target({11, -3}, t0);
    ASSERT_TRUE(spring.is_animating());

    Vec2 previous = spring.value();
    auto now = t0;
    // The frame cap, 200 × 16 ms = 3.2 s, ends the loop even if the spring never rests.
    for (int frame = 0; frame < 200 && spring.is_animating(); ++frame) {
        now += 16ms;
        spring.tick(now);
        Vec2 v = spring.value();
        // Each axis moves monotonically toward the target and never passes it.
        EXPECT_GE(v.x, previous.x);
        EXPECT_LE(v.x, 11);
        EXPECT_LE(v.y, previous.y);
        EXPECT_GE(v.y, -3);
        previous = v;
    }
    EXPECT_FALSE(spring.is_animating());
    EXPECT_EQ(spring.value(), (Vec2{11, -3}));
    EXPECT_EQ(spring.velocity(), (Vec2{0, 0}));
    // A few tenths of a second, not seconds.
    EXPECT_LT(now - t0, 600ms);
    EXPECT_GT(now - t0, 200ms);
}

TEST(Spring, PathDependsOnElapsedTimeNotOnTheFrameRate) {
    Spring fine({0, 0}, 200ms, t0);
    Spring coarse = fine;
    fine.set_target({5, 5}, t0);
    coarse.set_target({5, 5}, t0);
    // Six ticks of 10 ms must land where the single 60 ms tick below does.
    for (int i = 1; i <= 6; ++i) fine.tick(t0 + i * 10ms);
    coarse.tick(t0 + 60ms);
    EXPECT_NEAR(fine.value().x, coarse.value().x, 1e-4);
    EXPECT_NEAR(fine.velocity().y, coarse.velocity().y, 1e-3);
    // Proves both are still in mid-glide; two springs already at rest would agree trivially.
    EXPECT_GT(fine.value().x, 0.5);
    EXPECT_LT(fine.value().x, 4.5);
}

TEST(Spring, AGlideStartsWhenItsTargetIsSetNotAtTheLastTick) {
    Spring spring({0, 0}, 200ms, t0);
    // Long at rest, then a new target: the first frame moves it a frame's worth.
    spring.set_target({10, 0}, t0 + 10s);
    // Timed from t0, this tick would cover ten seconds and the value would already be at the
    // target.
    spring.tick(t0 + 10s + 16ms);
    EXPECT_GT(spring.value().x, 0);
    EXPECT_LT(spring.value().x, 2);
}

TEST(Spring, RetargetingMidGlideContinuesFromWhereTheValueIsThen) {
    Spring spring({0, 0}, 200ms, t0);
    spring.set_target({10, 0}, t0);
    spring.tick(t0 + 50ms);
    Spring redirected = spring;
    // The copy was last ticked at 50 ms, so set_target() must itself advance it to 100 ms before
    // turning.
    redirected.set_target({0, 10}, t0 + 100ms);
    spring.tick(t0 + 100ms);
    EXPECT_EQ(redirected.value(), spring.value());
    EXPECT_EQ(redirected.target(), (Vec2{0, 10}));

    // The same target again changes nothing.
    Spring same = spring;
    same.set_target({10, 0}, t0 + 400ms);
    same.tick(t0 + 400ms);
    spring.tick(t0 + 400ms);
    EXPECT_EQ(same.value(), spring.value());
}

TEST(Spring, SettleAndSettleAtJumpAndStop) {
    struct Case {
        Spring::Event event;
        Vec2 value;
    };
    const Case cases[] = {
        {Spring::Settle{}, {4, 2}},
        {Spring::SettleAt{{-1, 7}}, {-1, 7}},
    };
    for (const auto& c : cases) {
        Spring spring({0, 0}, 200ms, t0);
        spring.set_target({4, 2}, t0);
        spring.tick(t0 + 30ms);
        // Settle stops at the current target, while SettleAt also replaces the target; the tick at
        // one second shows that no motion is left over.
        spring.apply(c.event, t0 + 40ms);
        EXPECT_FALSE(spring.is_animating());
        EXPECT_EQ(spring.value(), c.value);
        EXPECT_EQ(spring.target(), c.value);
        EXPECT_EQ(spring.velocity(), (Vec2{0, 0}));
        spring.tick(t0 + 1s);
        EXPECT_EQ(spring.value(), c.value);
    }
}

}  // namespace
