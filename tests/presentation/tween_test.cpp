// The tweening service frame by frame: timing, delay, clocks, loops, channels, spaces and targets.
#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "platform/sdk/tween.h"

using namespace platform;

namespace {

// A frame is taken as 1/60 s of real time, so half a second is 30 frames.
constexpr int kFps = 60;

// The default tolerance suits positions and scales; the checks of angles pass the wider 1e-3.
void expect_near(Vec3 got, Vec3 want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// Holds one box at the origin in an empty scene. A test starts tweens on it through tweens_ and
// then runs frames, since tweens advance with the frames and not during the call that starts them.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt_.register_scene("world", 0, code_scene([](Runtime&) {}));
    ASSERT_TRUE(rt_.load_scene_now("world"));
    box_ = rt_.create_object("Box");
  }

  // Options with a linear curve unless told otherwise, so that the expected values are plain
  // fractions of the way.
  TweenOptions over(double duration, Ease curve = Ease::linear) {
    TweenOptions o;
    o.duration = duration;
    o.ease = curve;
    return o;
  }
  void seconds(double s) { rt_.run_frames(static_cast<int>(s * kFps + 0.5)); }

  Runtime rt_;
  // Has to stay below rt_: members are initialised in the order of their declaration, and this one
  // asks rt_ for the service.
  Tweening& tweens_ = rt_.service<Tweening>();
  ObjectRef box_;
};

// Half of the time on quad_in is 0.5 * 0.5 = 0.25 of the way, so x is 2.5. After 59 frames the
// tween still runs; the 60th lands on the target, compared exactly and not within a tolerance, and
// ends the tween.
TEST_F(TweenTest, MovesAlongItsCurveAndLandsExactlyOnTheTarget) {
  box_->set_position({0, 0, 0});
  tweens_.move_to(box_, Vec3{10, 0, 0}, over(1, Ease::quad_in));
  seconds(0.5);
  expect_near(box_->position(), {2.5f, 0, 0});
  rt_.run_frames(kFps / 2 - 1);
  EXPECT_TRUE(tweens_.running(box_));
  rt_.frame();
  EXPECT_EQ(box_->position(), (Vec3{10, 0, 0}));
  EXPECT_FALSE(tweens_.running(box_));
}

// The start is read when the delay ends, at (0, 4, 0). One second into the two, the box is halfway
// from there to (8, 0, 0), at (4, 2, 0). A start read at the call would have given y = 0.
TEST_F(TweenTest, ADelayedMoveStartsFromWhereTheObjectIsWhenTheDelayEnds) {
  TweenOptions o = over(2);
  o.delay = 1;
  tweens_.move_to(box_, Vec3{8, 0, 0}, o);
  seconds(0.5);
  EXPECT_EQ(box_->position(), (Vec3{0, 0, 0}));
  box_->set_position({0, 4, 0});  // moved by something else while the tween waits
  seconds(0.5);
  seconds(1);
  expect_near(box_->position(), {4, 2, 0});
  seconds(1);
  EXPECT_EQ(box_->position(), (Vec3{8, 0, 0}));
}

// The same move runs on both clocks. Half a second at scale 0 brings the real-time one to 5 and
// leaves the other at 0; the next half second at scale 1 takes them to 10 and 5.
TEST_F(TweenTest, GameTimeTweensStopAtTimeScaleZeroAndRealTimeTweensRunOn) {
  ObjectRef real = rt_.create_object("Real");
  TweenOptions o = over(1);
  tweens_.move_to(box_, Vec3{10, 0, 0}, o);
  o.real_time = true;
  tweens_.move_to(real, Vec3{10, 0, 0}, o);
  rt_.time().set_time_scale(0);
  seconds(0.5);
  EXPECT_EQ(box_->position(), (Vec3{0, 0, 0}));
  expect_near(real->position(), {5, 0, 0});
  rt_.time().set_time_scale(1);
  seconds(0.5);
  expect_near(box_->position(), {5, 0, 0});
  EXPECT_EQ(real->position(), (Vec3{10, 0, 0}));
}

TEST_F(TweenTest, RestartLoopsJumpBackAndPingPongLoopsComeBack) {
  ObjectRef pong = rt_.create_object("Pong");
  TweenOptions o = over(1);
  o.loop = Loop::restart;
  tweens_.move_to(box_, Vec3{10, 0, 0}, o);
  o.loop = Loop::ping_pong;
  tweens_.move_to(pong, Vec3{10, 0, 0}, o);
  seconds(1.25);
  expect_near(box_->position(), {2.5f, 0, 0});
  expect_near(pong->position(), {7.5f, 0, 0});
  seconds(1);
  expect_near(box_->position(), {2.5f, 0, 0});
  expect_near(pong->position(), {2.5f, 0, 0});
  seconds(10);  // loops never end by themselves
  EXPECT_TRUE(tweens_.running(box_));
  // Cancelling leaves the box where it is, neither at the start nor at the target, and does not
  // touch the other object's loop.
  tweens_.cancel(box_);
  const Vec3 left = box_->position();
  seconds(0.5);
  EXPECT_EQ(box_->position(), left);
  EXPECT_FALSE(tweens_.running(box_));
  EXPECT_TRUE(tweens_.running(pong));
}

// Halfway, y has gone from 2 to 6 on its way to 10, and the z scale from 1 to 2 on its way to 3.
// An unknown axis name yields no target, so the result may be dereferenced for a known name only.
TEST_F(TweenTest, OneAxisTargetsLeaveTheOtherAxesAsTheyAre) {
  box_->set_position({1, 2, 3});
  box_->set_local_scale({1, 1, 1});
  tweens_.move_to(box_, *TweenTarget::axis("y", 10), over(1));
  tweens_.scale_to(box_, *TweenTarget::axis("z", 3), over(1));
  seconds(0.5);
  expect_near(box_->position(), {1, 6, 3});
  expect_near(box_->local_scale(), {1, 1, 2});
  EXPECT_FALSE(TweenTarget::axis("w", 1));
  EXPECT_FALSE(TweenTarget::axis("", 1));
}

// rotate_by takes turns and keeps whole ones: 2.25 turns are 810 degrees. rotate_to takes degrees
// and goes at most half a turn.
TEST_F(TweenTest, RotateByCountsFullTurnsAndRotateToTakesTheShortWayRound) {
  tweens_.rotate_by(box_, {0, 0.5f, 0}, over(1));
  seconds(0.5);
  expect_near(box_->euler_angles(), {0, 90, 0}, 1e-3f);
  seconds(0.5);
  expect_near(box_->euler_angles(), {0, 180, 0}, 1e-3f);

  // Two and a quarter turns: a quarter turn in the end, 405 degrees at the halfway point.
  ObjectRef spinner = rt_.create_object("Spinner");
  tweens_.rotate_by(spinner, {0, 2.25f, 0}, over(1));
  seconds(0.5);
  expect_near(spinner->euler_angles(), {0, 45, 0}, 1e-3f);
  seconds(0.5);
  expect_near(spinner->euler_angles(), {0, 90, 0}, 1e-3f);

  // From 350 to 50 the halfway point is 350 + 30 = 380, which reads as 20. The long way round
  // would show 200 there.
  ObjectRef dial = rt_.create_object("Dial");
  dial->set_euler_angles({0, 350, 0});
  tweens_.rotate_to(dial, *TweenTarget::axis("y", 50), over(1));  // 60 degrees on through 0
  seconds(0.5);
  expect_near(dial->euler_angles(), {0, 20, 0}, 1e-3f);
  seconds(0.5);
  expect_near(dial->euler_angles(), {0, 50, 0}, 1e-3f);

  // From 10 to 300 the short way is 70 degrees back through 0.
  dial->set_euler_angles({0, 10, 0});
  // Halfway is 10 - 35 = -25, which reads as 335; the long way would show 155.
  tweens_.rotate_to(dial, *TweenTarget::axis("y", 300), over(1));
  seconds(0.5);
  expect_near(dial->euler_angles(), {0, 335, 0}, 1e-3f);
  seconds(0.5);
  expect_near(dial->euler_angles(), {0, 300, 0}, 1e-3f);
}

// With the parent at x = 100, the local target (0, 10, 0) is (100, 10, 0) in the world.
TEST_F(TweenTest, LocalTweensWorkInTheParentsSpace) {
  ObjectRef parent = rt_.create_object("Parent");
  parent->set_position({100, 0, 0});
  box_->set_parent(parent.get(), false);
  TweenOptions o = over(1);
  o.local = true;
  tweens_.move_to(box_, Vec3{0, 10, 0}, o);
  seconds(1);
  EXPECT_EQ(box_->local_position(), (Vec3{0, 10, 0}));
  expect_near(box_->position(), {100, 10, 0});
}

// Position, scale and rotation run side by side here, all aimed at the same mark. Moving the mark
// after the start must not change the target, so the box still ends at x = 6.
TEST_F(TweenTest, AReferenceObjectIsReadOnceWhenTheTweenStarts) {
  ObjectRef mark = rt_.create_object("Mark");
  mark->set_position({6, 0, 0});
  mark->set_local_scale({2, 2, 2});
  mark->set_euler_angles({0, 90, 0});
  tweens_.move_to(box_, mark, over(1));
  tweens_.scale_to(box_, mark, over(1));
  tweens_.rotate_to(box_, mark, over(1));
  mark->set_position({-50, 0, 0});
  seconds(1);
  EXPECT_EQ(box_->position(), (Vec3{6, 0, 0}));
  EXPECT_EQ(box_->local_scale(), (Vec3{2, 2, 2}));
  expect_near(box_->euler_angles(), {0, 90, 0}, 1e-3f);
  // No reference: nothing starts.
  tweens_.move_to(box_, ObjectRef(), over(1));
  EXPECT_FALSE(tweens_.running(box_));
}

// The second move replaces the first at x = 5 and heads for (5, 10, 0), so x has to stay at 5; a
// first move still running would push it on towards 10. The scale keeps its own timing and is done
// after 1 s. At the end the count shows that the replaced tween is gone as well.
TEST_F(TweenTest, ANewTweenTakesItsChannelOverAndLeavesTheOthersRunning) {
  tweens_.move_to(box_, Vec3{10, 0, 0}, over(1));
  tweens_.scale_to(box_, Vec3{3, 3, 3}, over(1));
  seconds(0.5);
  tweens_.move_to(box_, Vec3{5, 10, 0}, over(1));  // from (5, 0, 0)
  seconds(0.5);
  expect_near(box_->position(), {5, 5, 0});
  EXPECT_EQ(box_->local_scale(), (Vec3{3, 3, 3}));
  seconds(0.5);
  EXPECT_EQ(box_->position(), (Vec3{5, 10, 0}));
  EXPECT_EQ(tweens_.count(), 0u);
}

// A ping-pong loop does not end by itself, so a count of 0 can only come from the destroyed
// object.
TEST_F(TweenTest, ADestroyedObjectEndsItsTweens) {
  TweenOptions o = over(1);
  o.loop = Loop::ping_pong;
  tweens_.move_to(box_, Vec3{10, 0, 0}, o);
  rt_.frame();
  rt_.destroy(box_);
  rt_.run_frames(2);
  EXPECT_FALSE(box_);
  EXPECT_FALSE(tweens_.running(box_));
  EXPECT_EQ(tweens_.count(), 0u);
  tweens_.move_to(box_, Vec3{1, 0, 0}, o);  // a gone object starts nothing
  EXPECT_EQ(tweens_.count(), 0u);
}

// The call itself changes nothing; the next frame sets the target. A loop without a duration holds
// its target and stays running, and in ping-pong it does not flip back to the start.
TEST_F(TweenTest, AZeroDurationLandsOnTheNextFrameAndALoopOfNoDurationStaysThere) {
  tweens_.scale_to(box_, Vec3{4, 4, 4}, over(0));
  EXPECT_EQ(box_->local_scale(), (Vec3{1, 1, 1}));
  rt_.frame();
  EXPECT_EQ(box_->local_scale(), (Vec3{4, 4, 4}));

  for (Loop loop : {Loop::restart, Loop::ping_pong}) {
    ObjectRef looped = rt_.create_object("Looped");
    TweenOptions o = over(0);
    o.loop = loop;
    tweens_.move_to(looped, Vec3{3, 0, 0}, o);
    rt_.run_frames(3);
    EXPECT_EQ(looped->position(), (Vec3{3, 0, 0}));
    EXPECT_TRUE(tweens_.running(looped));
  }
}

}  // namespace
