// DelayTriggerEvent counts its delay in game time: while the time scale is 0 (a secondary-network
// video is playing) the wait stands still, and each call waits on its own.
#include <gtest/gtest.h>

#include "ads/DelayTriggerEvent.h"
#include "platform/reflect.h"
#include "platform/runtime.h"

namespace {

class DelayTriggerEventTest : public ::testing::Test {
 protected:
  DelayTriggerEventTest() {
    rt_.time().set_step(0.25);  // exact in binary: the frame a wait ends on is plain
    platform::ObjectRef object = rt_.create_object("Notice");
    trigger_ = object->add_component<DelayTriggerEvent>();
    trigger_->delayEvent.add_listener([this] { ++raised_; });
  }

  platform::Runtime rt_;
  DelayTriggerEvent* trigger_ = nullptr;
  int raised_ = 0;
};

TEST_F(DelayTriggerEventTest, WaitStandsStillWhileTheTimeScaleIsZero) {
  rt_.time().set_time_scale(0);
  trigger_->CallAfterDelay(1.5f);
  EXPECT_TRUE(rt_.log().contains(platform::LogLevel::info, "Delay Event Triggered"));
  rt_.run_frames(20);  // 5 s of real time
  EXPECT_EQ(raised_, 0);
  rt_.time().set_time_scale(1);
  rt_.run_frames(5);
  EXPECT_EQ(raised_, 0);
  rt_.run_frames(1);
  EXPECT_EQ(raised_, 1);
  rt_.run_frames(20);
  EXPECT_EQ(raised_, 1);
}

TEST_F(DelayTriggerEventTest, EachCallRaisesTheListOnce) {
  trigger_->CallAfterDelay(1);
  rt_.run_frames(2);
  trigger_->CallAfterDelay(1);
  rt_.run_frames(2);
  EXPECT_EQ(raised_, 1);
  rt_.run_frames(2);
  EXPECT_EQ(raised_, 2);
  rt_.run_frames(20);
  EXPECT_EQ(raised_, 2);
}

TEST_F(DelayTriggerEventTest, WaitEndsWithItsObject) {
  trigger_->CallAfterDelay(1);
  trigger_->object().set_active(false);
  rt_.run_frames(20);
  EXPECT_EQ(raised_, 0);
}

}  // namespace
